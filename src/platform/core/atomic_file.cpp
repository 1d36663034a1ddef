/*
 * Writes a file through a uniquely named temporary beside it, created with O_EXCL, which Commit
 * fsyncs, closes and renames over the target; and reads files whole or at chosen offsets. Open
 * first sweeps away temporaries left by dead processes, any failure after the temporary exists
 * unlinks it, and an m_fd of -1 means there is no temporary to remove.
 */
#include "platform/core/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/paths.h"

namespace platform {
namespace {

// Always false, so a caller can return it; the message is what plus the system text of code.
bool Fail(std::string* error, const std::string& what, int code) {
    if (error)
        *error = what + ": " + std::strerror(code);
    return false;
}

// The folder of path, for the temporary file and the sync of the rename.
std::string FolderOf(const std::string& path) {
    // "a.txt" gives ".", "/a.txt" gives "/", "/x/a.txt" gives "/x".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Temporary files that a killed writer left beside target: exactly the names Open makes,
// "<target>.<pid>-<n>.tmp", of a process that no longer runs. Those of a live process (this
// one, or another copy of the program still writing) are left alone.
void RemoveLeftTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view rest = name.substr(prefix.size()); // "<pid>-<n>.tmp"
        const std::size_t dash = rest.find('-');
        // The shortest name is one digit, '-', one digit and ".tmp", so rest must hold at least
        // dash + 6 characters.
        if (dash == 0 || dash == std::string_view::npos || rest.size() < dash + 6 ||
            rest.substr(rest.size() - 4) != ".tmp")
            continue;
        const std::string_view pid = rest.substr(0, dash);
        // Between the dash and ".tmp": for "123-7.tmp", rest is 9 long and dash is 3, so count is
        // the one character "7".
        const std::string_view count = rest.substr(dash + 1, rest.size() - dash - 5);
        auto digits = [](std::string_view s) {
            return !s.empty() && s.size() <= 10 &&
                   std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (!digits(pid) || !digits(count))
            continue;
        const long owner = std::stol(std::string(pid));
        // Only ESRCH from a null signal proves there is no such process; success or any other
        // error, such as EPERM, means one may run, and its file is kept.
        if (owner <= 0 || owner == ::getpid() || ::kill(static_cast<pid_t>(owner), 0) == 0 ||
            errno != ESRCH)
            continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        // lstat rather than stat, so a symbolic link of that name is not followed and only regular
        // files are removed.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)::unlink(path.c_str());
    }
    ::closedir(dir);
}

} // namespace

CFileReplacement::~CFileReplacement() { Drop(); }

void CFileReplacement::Drop() {
    // Only an open temporary is removed; after Commit m_fd is already -1, so the renamed file
    // stays.
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.c_str());
    }
    m_fd = -1;
}

bool CFileReplacement::Failed(std::string* error, const std::string& what, int code) {
    m_errorCode = code;
    return Fail(error, what, code);
}

bool CFileReplacement::Open(const std::string& path, std::string* error) {
    Drop();
    m_errorCode = 0;
    m_target = NativePath(path);
    RemoveLeftTemporaries(m_target);
    static std::atomic<unsigned> counter{0};
    // O_EXCL with a fresh name: the umask applies as for any new file.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        // The process id separates copies of the program and the shared counter separates
        // replacements within it; EEXIST retries with the next number, any other error stops at
        // once.
        m_temp =
            m_target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
        return Failed(error, "cannot create a file in " + FolderOf(m_target), errno);
    struct stat old {};
    // An existing regular target passes its permission bits to the temporary, so the rename keeps
    // them; a missing target leaves the mode of a new file.
    if (::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(m_fd, old.st_mode & 07777);
    return true;
}

bool CFileReplacement::Write(std::string_view bytes, std::string* error) {
    if (m_fd < 0)
        return Failed(error, "cannot write " + m_target, EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            const int code = n == 0 ? ENOSPC : errno;
            Drop();
            return Failed(error, "cannot write " + m_target, code);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool CFileReplacement::Commit(std::string* error) {
    if (m_fd < 0)
        return Failed(error, "cannot write " + m_target, EBADF);
    // The data must be on disk before the rename points the target name at it, or a crash could
    // leave an empty or partial file under that name.
    if (::fsync(m_fd) != 0) {
        const int code = errno;
        Drop();
        return Failed(error, "cannot write " + m_target, code);
    }
    const int fd = m_fd;
    // m_fd is cleared before close so that neither a later Drop nor the destructor closes the
    // descriptor again; the temporary is unlinked here instead.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(m_temp.c_str());
        return Failed(error, "cannot write " + m_target, code);
    }
    // rename replaces the target within its folder in one step, so a reader sees either the old
    // file or the new one.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int code = errno;
        ::unlink(m_temp.c_str());
        return Failed(error, "cannot replace " + m_target, code);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* error) {
    CFileReplacement file;
    // Each step runs only if the one before succeeded; a failed Write drops its temporary itself,
    // and the destructor drops one left after Open.
    return file.Open(path, error) && file.Write(bytes, error) && file.Commit(error);
}

bool CFileContents::Read(const std::string& path, std::size_t maxBytes, std::string* error) {
    m_data.reset();
    m_size = 0;
    CFileReader file;
    return file.Open(path, maxBytes, error) && Read(file, maxBytes, error);
}

bool CFileContents::Read(CFileReader& file, std::size_t maxBytes, std::string* error) {
    m_data.reset();
    m_size = 0;
    // The size is a hint: a file that changes while it is read is taken as far as it goes.
    std::size_t capacity = static_cast<std::size_t>(file.Size()) + 1;
    m_data.reset(new char[capacity]);
    int code = 0;
    for (;;) {
        const ssize_t n = ::read(file.m_fd, m_data.get() + m_size, capacity - m_size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = errno;
            break;
        }
        if (n == 0)
            break;
        m_size += static_cast<std::size_t>(n);
        if (m_size == capacity) {
            // A filled buffer larger than maxBytes means more than maxBytes bytes: with maxBytes
            // 10, filling a capacity of 11 gives EFBIG.
            if (capacity > maxBytes) {
                code = EFBIG;
                break;
            }
            // One byte past the limit is enough to know a file is too large.
            const std::size_t grown = std::min(capacity * 2, maxBytes + 1);
            std::unique_ptr<char[]> bigger(new char[grown]);
            std::memcpy(bigger.get(), m_data.get(), m_size);
            m_data = std::move(bigger);
            capacity = grown;
        }
    }
    if (code) {
        m_data.reset();
        m_size = 0;
        return Fail(error, "cannot read", code);
    }
    return true;
}

CFileReader::~CFileReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CFileReader::Open(const std::string& path, std::size_t maxBytes, std::string* error) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_size = 0;
    // A device never ends (/dev/zero) or blocks (a terminal): refused before it is opened. A
    // pipe (`qmx-cli report <(...)`) is read whole; the window program refuses pipes itself.
    struct stat named {};
    // A failed stat falls through to open, which reports the reason; a folder passes here and is
    // refused after fstat.
    if (::stat(NativePath(path).c_str(), &named) == 0 && !S_ISREG(named.st_mode) &&
        !S_ISFIFO(named.st_mode) && !S_ISDIR(named.st_mode))
        return Fail(error, "not a regular file", ENODEV);
    m_fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return Fail(error, "cannot open", errno);
    struct stat st {};
    int code = 0;
    if (::fstat(m_fd, &st) != 0)
        code = errno;
    else if (S_ISDIR(st.st_mode))
        code = EISDIR;
    else if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        code = EFBIG;
    if (code) {
        ::close(m_fd);
        m_fd = -1;
        return Fail(error, "cannot read", code);
    }
    m_regular = S_ISREG(st.st_mode);
    m_size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::int64_t CFileReader::ReadAt(std::uint64_t offset, char* to, std::size_t count,
                                 std::string* error) {
    std::size_t done = 0;
    while (done < count) {
        // pread reads at offset + done without moving the file position; a short read continues at
        // the next byte, and a read of 0 means the end of the file.
        const ssize_t n = ::pread(m_fd, to + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail(error, "cannot read", errno);
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

} // namespace platform
