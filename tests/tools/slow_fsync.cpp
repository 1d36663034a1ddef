// This test program's own fsync: the commands it runs in process call it instead of the C
// library's, so a slow disk costs their clock's time, not real time.
#include "slow_fsync.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/clock.h"

extern "C" int fsync(int fd) {
    struct stat st {};
    const int ms = g_slowFsyncMs;
    if (ms > 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ++g_slowFsyncsUnderWay;
        platform::Clock().Sleep(ms);
        --g_slowFsyncsUnderWay;
    }
    return ::fdatasync(fd);
}
