// Auto-save's writes of a recording on a worker thread, so that a slow or failing disk never
// holds up sampling: the bytes are taken from the store at once, the worker writes them (a
// whole-file replacement), and the caller learns the result when it next looks.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "acquisition/store.h"
#include "files/file_io.h"
#include "rise/rise_setup.h"

class CBackgroundSave {
public:
    CBackgroundSave() = default;
    CBackgroundSave(const CBackgroundSave&) = delete;
    CBackgroundSave& operator=(const CBackgroundSave&) = delete;
    ~CBackgroundSave(); // waits for a write under way

    // Begins writing the store as it is now to path, with the test's block when there is one
    // (its bytes are taken here too). False, and nothing begun, while an earlier write is still
    // under way: a disk slower than the period skips periods instead of piling up writes of
    // older copies.
    bool Start(const std::string& path, const CRecordingStore& store, int instrumentType,
               const CRecordedTest* test = nullptr);
    bool Busy() const;
    // The result of the write that ended since the last look, once.
    std::optional<FileResult> TakeResult();
    // Waits until no write is under way (its result stays for TakeResult). Before a write of
    // the caller's own to the same file, so that an older copy never lands after it.
    void Wait();

private:
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_busy = false;
    std::optional<FileResult> m_result;
    std::thread m_worker;
};
