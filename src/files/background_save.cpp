/*
 * Runs one recording write at a time on a worker thread. Start encodes the bytes on the caller's
 * thread and sets m_busy under m_lock. The worker then stores its FileResult, clears m_busy and
 * signals m_ended under the same lock. Busy, TakeResult and Wait read that shared state, and the
 * destructor's Wait joins the worker before the object goes.
 */
#include "files/background_save.h"

#include <memory>
#include <utility>

#include "files/recording_file.h"

CBackgroundSave::~CBackgroundSave() { Wait(); }

bool CBackgroundSave::Start(const std::string& path, const CRecordingStore& store,
                            int instrumentType, const CRecordedTest* test) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_busy)
            return false;
    }
    // Assigning to a std::thread that is still joinable calls std::terminate, so a finished worker
    // is joined here first.
    if (m_worker.joinable())
        m_worker.join(); // it has ended: only its join is left
    const auto bytes =
        std::make_shared<const std::string>(EncodeRecording(store, instrumentType, test));
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_busy = true;
    }
    try {
        m_worker = std::thread([this, path, bytes] {
            FileResult result = WriteFileBytes(path, *bytes);
            result.file = path;
            std::lock_guard<std::mutex> hold(m_lock);
            m_result = std::move(result);
            m_busy = false;
            m_ended.notify_all();
        });
    } catch (...) {
        // No thread to be had: written here, late rather than never.
        FileResult result = WriteFileBytes(path, *bytes);
        std::lock_guard<std::mutex> hold(m_lock);
        m_result = std::move(result);
        m_busy = false;
    }
    return true;
}

bool CBackgroundSave::Busy() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_busy;
}

std::optional<FileResult> CBackgroundSave::TakeResult() {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_result, std::nullopt);
}

void CBackgroundSave::Wait() {
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate returns at once when nothing is busy. It also covers the fallback write,
        // which clears m_busy without notifying.
        m_ended.wait(hold, [this] { return !m_busy; });
    }
    if (m_worker.joinable())
        m_worker.join();
}
