// Polls of a store on a thread of their own, so that a window never waits for the store: a
// store that is away is said (Away) and opened again at every period until it answers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/test_watch.h"

class CWatchPoller {
public:
    virtual ~CWatchPoller();

    // The reason the last poll failed, or "" while the store answers.
    std::string Away() const;
    // Counts the polls that worked: a window redraws when it moves.
    std::uint64_t Generation() const { return m_generation.load(); }

protected:
    CWatchPoller(std::string url, int periodMs);
    // Runs the polls; called by the derived class once it is ready for them.
    void Begin();
    // Ends the thread; the derived class calls it first in its destructor.
    void Finish();
    // One poll on the poller's thread; false with the reason when the store did not answer.
    virtual bool Poll(CTestWatch& watch, std::string* error) = 0;
    // Whether the thread may stop polling (what it follows has ended).
    virtual bool Done() const { return false; }

private:
    void Run();

    const std::string m_url;
    const int m_periodMs;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_away;
    std::atomic<std::uint64_t> m_generation{0};
    std::thread m_thread;
};

// Every running test, read every period.
class CRunningPoller : public CWatchPoller {
public:
    // nowUnix gives the wall clock's seconds at each poll.
    CRunningPoller(const std::string& url, int periodMs, std::function<std::int64_t()> nowUnix);
    ~CRunningPoller() override;
    std::vector<CRunningTest> Rows() const;

private:
    bool Poll(CTestWatch& watch, std::string* error) override;
    std::function<std::int64_t()> m_now;
    mutable std::mutex m_rowsLock;
    std::vector<CRunningTest> m_rows;
};

// The samples of one test as they arrive. The thread appends to a recording of its own and
// then publishes how far it holds; samples up to Published() are complete and never written
// again, so a window copies them without a lock.
class CTestFollower : public CWatchPoller {
public:
    CTestFollower(const std::string& url, const std::string& id, int periodMs);
    ~CTestFollower() override;
    // The newest sample index the recording holds, -1 before the first read.
    int Published() const { return m_published.load(std::memory_order_acquire); }
    // The test has ended and every sample of it is published.
    bool Ended() const { return m_ended.load(); }
    const CRecordingStore& Recording() const { return *m_rec; }

private:
    bool Poll(CTestWatch& watch, std::string* error) override;
    bool Done() const override { return Ended(); }
    const std::string m_id;
    std::unique_ptr<CRecordingStore> m_rec;
    bool m_started = false;
    std::atomic<int> m_published{-1};
    std::atomic<bool> m_ended{false};
};
