#include "platform/core/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_lock;
std::string g_override;

} // namespace

std::string GetModuleFileName() {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_override.empty())
            return g_override;
    }
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    return std::string(buffer, static_cast<std::size_t>(n));
}

void SetModuleFileNameOverride(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_override = path;
}

std::string ProgramDirectory() {
    std::string path = GetModuleFileName();
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string LocaleLanguageName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return (value[0] == 'z' && value[1] == 'h') ? "Chinese" : "English";
    }
    return "English";
}

std::string UserConfigDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

std::string NativePath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool ExistsButNotRegular(const std::string& path) {
    struct stat st {};
    return ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::string native = NativePath(path);
    if (mode[0] != 'r') {
        // Opening a pipe to write waits for a reader; a device is no place for a file.
        if (ExistsButNotRegular(native)) {
            errno = EINVAL;
            return nullptr;
        }
        return std::fopen(native.c_str(), mode);
    }
    // Without waiting for a writer: a pipe is refused as soon as it is seen.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = code;
        return nullptr;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode);
    if (!file)
        ::close(fd);
    return file;
}

} // namespace platform
