/*
 * Keeps copies of unsaved recordings in one folder, each with a lock file beside it that marks a
 * copy a running program still writes. FoundRecoveryCopies lists the unlocked copies, oldest
 * first. CRecoveryCopy::Begin picks a free time-stamped name and holds its lock; Remove deletes
 * the copy and then calls Forget, which releases the lock and clears the path. DeleteRecoveryCopy
 * removes a found copy, and its lock file when no program holds it.
 */
#include "files/recovery.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/core/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockSuffix = ".lock";

std::string LockOf(const std::string& copy) { return copy + kLockSuffix; }

} // namespace

std::string RecoveryFolder() { return platform::UserDataDirectory() + "/qmx/unsaved"; }

std::vector<std::string> FoundRecoveryCopies() {
    std::vector<std::string> found;
    std::error_code error;
    // Any error stops the listing, so a folder that is missing or unreadable gives an empty or
    // shorter list.
    for (fs::directory_iterator it(RecoveryFolder(), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code kind;
        if (path.extension() != ".qmx" || !it->is_regular_file(kind))
            continue;
        if (platform::FileLockHeld(LockOf(path.string())))
            continue; // a running program writes it
        found.push_back(path.string());
    }
    // The names are times: in name order, oldest first.
    std::sort(found.begin(), found.end());
    return found;
}

bool CRecoveryCopy::Begin(const platform::LocalTime& started) {
    // Releasing any earlier copy first means a failed Begin leaves the object inactive, with no
    // lock held.
    Forget();
    const std::string folder = RecoveryFolder();
    if (!platform::CreateDirectories(folder))
        return false;
    char stamp[64];
    // Zero-padded fields make name order match time order, which FoundRecoveryCopies relies on
    // when it sorts.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", started.year, started.month,
                  started.day, started.hour, started.minute, started.second);
    // The first try has no suffix, then "_2" and on up to "_999"; when all are taken, Begin fails.
    for (int n = 1; n < 1000; ++n) {
        const std::string path =
            folder + "/" + stamp + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".qmx";
        std::error_code error;
        // A name another recording has (its copy or its lock) is not taken.
        if (fs::exists(path, error) || fs::exists(LockOf(path), error))
            continue;
        // If another program takes this lock between the check and Lock, the loop moves on to the
        // next name.
        if (!m_lock.Lock(LockOf(path)))
            continue;
        m_path = path;
        return true;
    }
    return false;
}

void CRecoveryCopy::Adopt(const std::string& path) {
    Forget();
    m_path = path;
}

void CRecoveryCopy::Remove() {
    if (!m_path.empty()) {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    Forget();
}

void CRecoveryCopy::Forget() {
    m_lock.Release();
    m_path.clear();
}

void DeleteRecoveryCopy(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    if (!platform::FileLockHeld(LockOf(path)))
        fs::remove(LockOf(path), ignored);
}
