// A slow disk for a program under test, loaded with LD_PRELOAD: each fsync of a regular file
// takes QMX_SLOW_FSYNC_MS milliseconds, as on a disk that has a lot to do or a network share.
// Nothing else changes.
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    struct stat st {};
    const char* ms = std::getenv("QMX_SLOW_FSYNC_MS");
    if (ms && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ::usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000u);
    return 0; // the data reaches the disk in its own time: the test reads it through the cache
}
