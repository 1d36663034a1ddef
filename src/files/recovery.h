// The copies of recordings that have no file (Start's Save As was cancelled), kept where office
// programs keep unsaved work: $XDG_DATA_HOME/qmx/unsaved (~/.local/share/qmx/unsaved). A copy is
// named after the time its recording began ("2026-12-13_15-33-37.qmx"); while a program writes
// it, a lock file beside it ("<copy>.lock") says so, and the system lets go of that lock however
// the program ends.
#pragma once

#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/file_lock.h"

std::string RecoveryFolder();

// The copies a next start finds, oldest first: every "*.qmx" of the folder that no running
// program still writes.
std::vector<std::string> FoundRecoveryCopies();

// The copy of one recording: named and locked when the recording begins, removed when it is
// saved to a file of the user's or let go.
class CRecoveryCopy {
public:
    // A new name for a recording begun at `started` ("_2", "_3"... when taken), the folder
    // made, the lock held. False when the folder cannot be made.
    bool Begin(const platform::LocalTime& started);
    // Takes charge of a copy found at start-up and opened: removed once saved elsewhere.
    void Adopt(const std::string& path);
    // The copy and its lock go: the recording is in a file of the user's, or was let go.
    void Remove();
    // Forgets the copy, which stays in the folder for the next start.
    void Forget();
    const std::string& Path() const { return m_path; }
    bool Active() const { return !m_path.empty(); }

private:
    std::string m_path;
    platform::CFileLock m_lock;
};

// A copy found at start-up removed on the user's word, with its lock file if one was left.
void DeleteRecoveryCopy(const std::string& path);
