/*
 * Works out where the program, its language libraries, its settings and the user's folders live,
 * and opens files without blocking on pipes or devices. Most answers are recomputed on each call
 * from the environment, the file system and the program path, which a test may override through a
 * mutex-guarded global. Only the locale answer can be frozen, in a function-local static.
 * SettingsDirectory and LanguageLibraryDirectory both build on ProgramDirectory, so an override
 * moves them too.
 */
#include "platform/core/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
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
    // readlink does not end the text with a zero, so the string is built from the returned length;
    // a failed read gives an empty path.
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
    // "/opt/qmx/bin/qmx" gives "/opt/qmx/bin"; a name without any separator gives ".".
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

namespace {

std::string& KeptLocaleLanguage() {
    static std::string kept;
    return kept;
}

} // namespace

void KeepLocaleLanguageName(bool keep) {
    // Cleared first so the call below reads the environment rather than an answer kept earlier.
    KeptLocaleLanguage().clear();
    if (keep)
        KeptLocaleLanguage() = LocaleLanguageName();
}

std::string LocaleLanguageName() {
    if (!KeptLocaleLanguage().empty())
        return KeptLocaleLanguage();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // Only the first variable that is set and non-empty decides: LANG=zh_CN with LC_ALL=C
        // still answers English.
        if (value && *value)
            return (value[0] == 'z' && value[1] == 'h') ? "Chinese" : "English";
    }
    return "English";
}

std::string UserConfigDirectory() {
    // A relative XDG_CONFIG_HOME is invalid and ignored: nothing lands in the working folder.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    const passwd* user = ::getpwuid(::getuid());
    return std::string(user && user->pw_dir ? user->pw_dir : "") + "/.config";
}

std::string UserDataDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share";
    const passwd* user = ::getpwuid(::getuid());
    return std::string(user && user->pw_dir ? user->pw_dir : "") + "/.local/share";
}

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string LanguageLibraryDirectory(const std::string& fileName) {
    const std::string own = ProgramDirectory();
    if (IsRegularFile(own + "/" + fileName))
        return own;
    const std::string installed = own + "/" + kInstalledLibraryDir;
    return IsDirectory(installed) ? installed : own;
}

bool CanWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || ::access(path.c_str(), W_OK) != 0)
        return false;
    // access succeeds for root whatever the write bits say, so root also needs at least one write
    // bit: a 0555 folder is refused even to root.
    return ::geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string SettingsDirectory(const std::string& programDir) {
    const std::string config = programDir + "/config.ini";
    // A file is replaced through a temporary file beside it: the folder must take new files.
    if (CanWrite(programDir)) {
        // With config.ini present only its own writability counts; without it, a writable folder
        // with ../lib/qmx beside it is an installed tree and is passed over.
        if (IsRegularFile(config) ? CanWrite(config)
                                  : !IsDirectory(programDir + "/" + kInstalledLibraryDir))
            return programDir;
    }
    return UserConfigDirectory() + "/qmx";
}

std::string SettingsDirectory() { return SettingsDirectory(ProgramDirectory()); }

bool CreateDirectories(const std::string& dir) {
    // Each prefix ending before a '/' is made in turn, and the first search starts at 1 so a
    // leading '/' gives no empty part: "/a/b" makes "/a", then "/a/b".
    for (std::size_t cut = dir.find('/', 1);; cut = dir.find('/', cut + 1)) {
        const std::string part = dir.substr(0, cut);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (cut == std::string::npos)
            break;
    }
    // EEXIST is let pass above, so this catches a final path that exists as something other than a
    // folder.
    return IsDirectory(dir);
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
        // When fstat itself fails, st stays zeroed, which is no folder, so the error is EINVAL.
        const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = code;
        return nullptr;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode);
    // On failure the descriptor is closed here, since no FILE owns it yet.
    if (!file)
        ::close(fd);
    return file;
}

} // namespace platform
