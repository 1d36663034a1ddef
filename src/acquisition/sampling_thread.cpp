#include "acquisition/sampling_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "acquisition/mailbox.h"
#include "acquisition/store.h"
#include "link/instrument_link.h"
#include "platform/core/clock.h"

namespace {

constexpr int kWaitPollMs = 450;
constexpr int kPauseStepMs = 1000;
constexpr int kRecoveryStepMs = 1000;
// Sleeps are taken in pieces this long, so a stop is seen within one piece.
constexpr int kStopCheckMs = 100;
constexpr int kLinkIdlePollMs = 10;

struct ThreadSlot {
    std::mutex lock;
    std::condition_variable ended;
    std::thread thread;
    bool alive = false;
};

// Never destroyed: a thread that outlived a bounded stop must not meet a destroyed slot while
// the process ends.
ThreadSlot& Slot() {
    static ThreadSlot* slot = new ThreadSlot;
    return *slot;
}

// 1 from the moment the thread decides to read until its exchange and any recovery are over.
std::atomic<std::int32_t> g_linkBusy{0};
// Pause cut the thread's exchange short; the thread lifts the cut as it gives up the link.
bool g_pauseCut = false; // under the thread slot's lock

// Elapsed seconds on the clock that only runs forward: a wall clock set back or forward (a
// time-sync correction, the change to or from summer time) would otherwise put a jump of that
// size, or of a whole day, into the sample times and could end the recording at once.
int SecondsBetween(std::int64_t from, std::int64_t to) {
    return static_cast<int>(std::max<std::int64_t>(to - from, 0));
}

std::int64_t ClockSeconds() { return platform::Clock().Seconds(); }

// StartSamplingThread's countFrom, for the thread it starts.
std::atomic<std::int64_t> g_countFrom{-1};
// The link of the thread alive, held under the thread slot's lock: a stop cuts its line short.
// The thread forgets it as it ends, so no call reaches a link that has gone since (a test's).
CInstrumentLink* g_link = nullptr;

void SleepWhileRunning(int milliseconds) {
    for (int left = milliseconds; left > 0 && g_samplingRunning; left -= kStopCheckMs)
        Sleep(std::min(left, kStopCheckMs));
}

// The thread gives up the link when it is stopped, and when it is paused, so that Resume can
// use the port even while the instrument does not answer.
bool LeaveLink() { return !g_samplingRunning || g_samplingPaused; }

// A line whose device has gone (a pulled adapter) is closed at once, which frees the name for
// the device when it comes back, and opened again by its name at every step.
void ReopenIfGone(ILine& line) {
    if (line.IsOpen() && !line.LineGone())
        return;
    line.Close();
    line.Reopen();
}

// 1 while Recover runs: the window shows it, so an instrument that went away is seen at once.
std::atomic<std::int32_t> g_recovering{0};

// Sleeps while the thread may keep the link: a Pause or a stop ends the sleep.
void SleepHoldingLink(int milliseconds) {
    for (int left = milliseconds; left > 0 && !LeaveLink(); left -= kStopCheckMs)
        Sleep(std::min(left, kStopCheckMs));
}

// Repeats the attempt once a second until the instrument answers; false when left because
// sampling was stopped or paused.
template <typename Attempt>
bool Recover(ILine& line, Attempt attempt) {
    struct Showing {
        Showing() { g_recovering = 1; }
        ~Showing() { g_recovering = 0; }
    } showing;
    for (;;) {
        if (LeaveLink())
            return false;
        ReopenIfGone(line);
        if (LeaveLink()) // Open clears an interrupt that came meanwhile
            return false;
        const int result = attempt();
        SleepHoldingLink(kRecoveryStepMs);
        if (result >= 0)
            return true;
    }
}

// One recording's pace and readings, as the thread goes through its steps: wait out
// the interval, claim the link, count the interval, read, publish.
class CSampler {
public:
    CSampler(CInstrumentLink& link, std::int64_t countFrom)
        : m_link(link), m_now(ClockSeconds()),
          m_t0(countFrom >= 0 ? std::min<std::int64_t>(countFrom, m_now) : m_now) {}

    void Run() {
        while (g_samplingRunning) {
            WaitOutInterval();
            ClaimLink();
            CountInterval();
            const bool publish = Read();
            ReleaseLink();
            if (publish)
                Publish();
            if (m_published >= kMaxPublishedSamples)
                break;
        }
    }

private:
    // Sleeps while paused; false when sampling was stopped meanwhile.
    static bool SleepWhilePaused() {
        while (g_samplingPaused) {
            if (!g_samplingRunning)
                return false;
            SleepWhileRunning(kPauseStepMs);
        }
        return true;
    }

    // Polls the clock until the interval has passed; a stop cuts it short, and the read that
    // follows is the final one.
    void WaitOutInterval() {
        while (m_interval < g_sampleInterval) {
            if (!SleepWhilePaused() || !g_samplingRunning)
                return;
            SleepWhileRunning(kWaitPollMs);
            m_now = ClockSeconds();
            m_interval = SecondsBetween(m_t0, m_now);
        }
    }

    // Claim the link, then look at the pause flag again: a Pause that came during the last poll
    // holds the read back, so Resume never finds the thread inside an exchange.
    void ClaimLink() {
        g_linkBusy = 1;
        bool held = false;
        while (g_samplingPaused && g_samplingRunning) {
            ReleaseLink();
            held = true;
            SleepWhileRunning(kPauseStepMs);
            g_linkBusy = 1;
        }
        if (held)
            CountPausedTime();
    }

    // Out of the link: a cut that Pause put on the line goes with it, so the user-interface
    // thread finds the line working (a stop's cut stays until the thread ends).
    void ReleaseLink() {
        ThreadSlot& slot = Slot();
        std::lock_guard<std::mutex> hold(slot.lock);
        if (g_pauseCut) {
            g_pauseCut = false;
            if (g_samplingRunning)
                m_link.Line().ClearInterrupt();
        }
        g_linkBusy = 0;
    }

    // The paused time counts, as it does for a pause inside the wait.
    void CountPausedTime() {
        m_now = ClockSeconds();
        if (m_intervalCounted) {
            m_total += SecondsBetween(m_t0, m_now);
            m_t0 = m_now;
        } else {
            m_interval = SecondsBetween(m_t0, m_now);
        }
    }

    // A dropped reply leaves the interval counted: the retry carries the same time.
    void CountInterval() {
        if (m_intervalCounted)
            return;
        m_t0 = m_now;
        m_total += m_interval;
        m_intervalCounted = true;
    }

    // One read through the link's reader. True when m_values are to go out. A QM-1/QM-2
    // reply whose sum is wrong is dropped, so the next read follows at once. A read the
    // instrument did not answer goes out at once as error readings, its own time, then the
    // instrument is called back (a handshake for a QM-X, Identify and the channel mask for a
    // QM-1/QM-2) once a second: the recording shows the outage as a gap, never as a copy of
    // the readings before it. A read cut short by Pause or a stop is no outage: nothing goes out.
    bool Read() {
        const int result = ReadSample(m_link, m_values);
        if (result == kLinkOk)
            return true;
        if (result == kLinkBadSum || LeaveLink())
            return false;
        Publish(); // m_values hold kReadingError
        if (g_instrumentType == kModelQMX)
            Recover(m_link.Line(), [this] { return m_link.Handshake(); });
        else
            RecoverByIdentify();
        return false;
    }

    bool RecoverByIdentify() {
        std::uint8_t id = 0;
        if (!Recover(m_link.Line(), [this, &id] { return m_link.Identify(&id); }))
            return false;
        m_link.SetChannelMask(static_cast<std::uint16_t>(g_channelMask.load()));
        return true;
    }

    void Publish() {
        g_sampleMailbox.Publish(m_total, m_values);
        ++m_published;
        m_interval = 0;
        m_intervalCounted = false;
    }

    CInstrumentLink& m_link;
    std::int64_t m_now;
    std::int64_t m_t0;
    std::int32_t m_total = 0; // T: elapsed seconds of the recording
    int m_interval = 0;       // s: seconds measured in the current interval
    bool m_intervalCounted = false;
    int m_published = 0;
    float m_values[kMaxChannels] = {};
};

} // namespace

unsigned SamplingThread(CInstrumentLink& link) {
    CSampler(link, g_countFrom).Run();
    g_samplingRunning = 0;
    g_samplingPaused = 0;
    return 0;
}

bool SamplingRecovering() { return g_recovering != 0; }

bool StartSamplingThread(CInstrumentLink& link, std::int64_t countFrom) {
    WaitForSamplingThread(0); // joins one that has ended
    ThreadSlot& slot = Slot();
    std::lock_guard<std::mutex> hold(slot.lock);
    if (slot.alive || slot.thread.joinable())
        return false;
    // Set before the thread exists, so a clear that follows at once is never undone.
    g_samplingPaused = 0;
    g_samplingRunning = 1;
    g_linkBusy = 0;
    g_countFrom = countFrom;
    g_link = &link;
    try {
        slot.thread = std::thread([&link] {
            SamplingThread(link);
            ThreadSlot& s = Slot();
            std::lock_guard<std::mutex> done(s.lock);
            // A stop's cut ends with the thread it was for: the line works again for its owner.
            link.Line().ClearInterrupt();
            g_pauseCut = false;
            g_link = nullptr;
            s.alive = false;
            s.ended.notify_all();
        });
    } catch (...) {
        g_samplingRunning = 0;
        g_link = nullptr;
        return false;
    }
    slot.alive = true;
    return true;
}

bool SamplingThreadAlive() {
    ThreadSlot& slot = Slot();
    std::lock_guard<std::mutex> hold(slot.lock);
    return slot.alive;
}

bool WaitForSamplingThread(int timeoutMs) {
    ThreadSlot& slot = Slot();
    std::thread ended;
    {
        std::unique_lock<std::mutex> hold(slot.lock);
        if (!slot.ended.wait_for(hold, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                 [&slot] { return !slot.alive; }))
            return false;
        ended = std::move(slot.thread);
    }
    if (ended.joinable())
        ended.join();
    return true;
}

void RequestSamplingStop() {
    g_samplingRunning = 0;
    ThreadSlot& slot = Slot();
    std::lock_guard<std::mutex> hold(slot.lock);
    if (slot.alive && g_link)
        g_link->Line().Interrupt();
}

void PauseSampling() {
    g_samplingPaused = 1;
    ThreadSlot& slot = Slot();
    std::lock_guard<std::mutex> hold(slot.lock);
    if (slot.alive && g_link && g_linkBusy) {
        g_pauseCut = true;
        g_link->Line().Interrupt();
    }
}

void ResumeSampling() { g_samplingPaused = 0; }

void StopSampling() {
    RequestSamplingStop();
    g_samplingPaused = 0;
}

void EndSamplingAtLength() { g_samplingRunning = 0; }

void ResetSamplingState() {
    g_samplingRunning = 0;
    g_samplingPaused = 0;
}

bool StopSamplingThread(int timeoutMs) {
    RequestSamplingStop();
    return WaitForSamplingThread(timeoutMs);
}

// On the replaceable clock, so that a test's clock decides when the wait gives up; a test clock
// must let the sampling thread run while the caller sleeps on it.
bool WaitForSamplingLinkIdle(int timeoutMs) {
    const std::int64_t end = platform::Clock().Milliseconds() + timeoutMs;
    for (;;) {
        if (g_linkBusy == 0 || !SamplingThreadAlive())
            return true;
        if (platform::Clock().Milliseconds() >= end)
            return false;
        Sleep(kLinkIdlePollMs);
    }
}
