// A lock that says "this file is still being written by a running program": held on a file of
// its own beside the file it guards, and let go by the system when the process ends, however it
// ends (a crash or a kill included).
#pragma once

#include <string>

namespace platform {

class CFileLock {
public:
    CFileLock() = default;
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    ~CFileLock(); // lets go, and removes the lock file

    // Creates the lock file if needed and holds it; false when another holder has it.
    bool Lock(const std::string& path);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};

// Whether a lock file is held now, by this process or another.
bool FileLockHeld(const std::string& path);

} // namespace platform
