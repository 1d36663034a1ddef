/*
 * Polls a store on a worker thread. Run opens a CTestWatch whenever it holds none and hands it to
 * the derived Poll. It stores the failure text for Away, counts successes in m_generation, then
 * sleeps one period. Finish sets m_stop under the lock and notifies, so the sleep ends at once,
 * then joins. CRunningPoller replaces its row list under its own lock, and CTestFollower fills a
 * recording of its own and publishes its last index.
 */
#include "store/watch_poller.h"

#include <chrono>

CWatchPoller::CWatchPoller(std::string url, int periodMs)
    : m_url(std::move(url)), m_periodMs(periodMs) {}

CWatchPoller::~CWatchPoller() { Finish(); }

void CWatchPoller::Begin() {
    // The lambda captures this, so the object must outlive the thread; each derived destructor
    // calls Finish before its own members are destroyed.
    m_thread = std::thread([this] { Run(); });
}

void CWatchPoller::Finish() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::string CWatchPoller::Away() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_away;
}

void CWatchPoller::Run() {
    // The connection belongs to this thread: made, used and dropped here.
    std::unique_ptr<CTestWatch> watch;
    for (;;) {
        std::string error;
        if (!watch) {
            StoreFault fault = StoreFault::kNone;
            watch = CTestWatch::Open(m_url, &error, &fault);
        }
        const bool answered = watch && Poll(*watch, &error);
        if (!answered)
            watch.reset(); // a lost connection is made again at the next period
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // An empty error falls back to the url, so m_away is never empty while the store is
            // away and empty only after an answered poll.
            m_away = answered ? std::string() : (error.empty() ? m_url : error);
        }
        if (answered)
            ++m_generation;
        std::unique_lock<std::mutex> hold(m_lock);
        // Done is checked before the wait, so a follower whose test ended returns without sleeping
        // another period. wait_for returns true only when Finish has set m_stop.
        if (Done() ||
            m_wake.wait_for(hold, std::chrono::milliseconds(m_periodMs), [this] { return m_stop; }))
            return;
    }
}

CRunningPoller::CRunningPoller(const std::string& url, int periodMs,
                               std::function<std::int64_t()> nowUnix)
    : CWatchPoller(url, periodMs), m_now(std::move(nowUnix)) {
    Begin();
}

CRunningPoller::~CRunningPoller() { Finish(); }

std::vector<CRunningTest> CRunningPoller::Rows() const {
    std::lock_guard<std::mutex> hold(m_rowsLock);
    return m_rows;
}

bool CRunningPoller::Poll(CTestWatch& watch, std::string* error) {
    std::vector<CRunningTest> rows;
    if (!watch.Running(m_now(), &rows, error))
        return false;
    std::lock_guard<std::mutex> hold(m_rowsLock);
    m_rows = std::move(rows);
    return true;
}

CTestFollower::CTestFollower(const std::string& url, const std::string& id, int periodMs)
    : CWatchPoller(url, periodMs), m_id(id), m_rec(std::make_unique<CRecordingStore>()) {
    Begin();
}

CTestFollower::~CTestFollower() { Finish(); }

bool CTestFollower::Poll(CTestWatch& watch, std::string* error) {
    bool ended = false;
    if (!m_started) {
        int model = 0;
        bool running = false;
        if (!watch.Start(m_id, *m_rec, &model, &running, error))
            return false;
        m_started = true;
        ended = !running;
    } else {
        int added = 0;
        if (!watch.More(m_id, *m_rec, &added, &ended, error))
            return false;
    }
    // Release order makes every write to the recording visible to a window that reads Published
    // with acquire before it copies samples up to that index.
    m_published.store(m_rec->m_lastIndex, std::memory_order_release);
    m_ended = ended;
    return true;
}
