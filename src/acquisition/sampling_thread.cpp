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

// Elapsed seconds on the clock that only runs forward: a wall clock set back or forward (a
// time-sync correction, the change to or from summer time) would otherwise put a jump of that
// size, or of a whole day, into the sample times and could end the recording at once.
int SecondsBetween(std::int64_t from, std::int64_t to) {
    return static_cast<int>(std::max<std::int64_t>(to - from, 0));
}

std::int64_t ClockSeconds() { return platform::Clock().Seconds(); }

// StartSamplingThread's countFrom, for the thread it starts.
std::atomic<std::int64_t> g_countFrom{-1};
// The link of the thread started last; a stop cuts its line short.
std::atomic<CInstrumentLink*> g_link{nullptr};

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

// Repeats the attempt once a second until the instrument answers; false when left because
// sampling was stopped or paused.
template <typename Attempt>
bool Recover(ILine& line, Attempt attempt) {
    for (;;) {
        if (LeaveLink())
            return false;
        ReopenIfGone(line);
        if (LeaveLink()) // Open clears an interrupt that came meanwhile
            return false;
        const int result = attempt();
        SleepWhileRunning(kRecoveryStepMs);
        if (result >= 0)
            return true;
    }
}

} // namespace

unsigned SamplingThread(CInstrumentLink& link) {
    std::int64_t now = ClockSeconds();
    std::int64_t t0 = g_countFrom >= 0 ? std::min<std::int64_t>(g_countFrom, now) : now;
    std::int32_t total = 0; // T: elapsed seconds of the recording
    int interval = 0;       // s: seconds measured in the current interval
    bool intervalCounted = false;
    int published = 0;
    std::uint8_t reply[200] = {};
    bool haveReply = false; // the reply buffer holds a good reply
    float values[kMaxChannels];

    while (g_samplingRunning) {
        while (interval < g_sampleInterval) {
            bool stop = false;
            while (g_samplingPaused) {
                if (!g_samplingRunning) {
                    stop = true;
                    break;
                }
                SleepWhileRunning(kPauseStepMs);
            }
            if (stop || !g_samplingRunning)
                break;
            SleepWhileRunning(kWaitPollMs);
            now = ClockSeconds();
            interval = SecondsBetween(t0, now);
        }

        // Claim the link, then look at the pause flag again: a Pause that came during the last
        // poll holds the read back, so Resume never finds the thread inside an exchange.
        g_linkBusy = 1;
        bool held = false;
        while (g_samplingPaused && g_samplingRunning) {
            g_linkBusy = 0;
            held = true;
            SleepWhileRunning(kPauseStepMs);
            g_linkBusy = 1;
        }
        if (held) {
            // The paused time counts, as it does for a pause inside the wait.
            now = ClockSeconds();
            if (intervalCounted) {
                total += SecondsBetween(t0, now);
                t0 = now;
            } else {
                interval = SecondsBetween(t0, now);
            }
        }
        // A dropped reply leaves the interval counted: the retry carries the same time.
        if (!intervalCounted) {
            t0 = now;
            total += interval;
            intervalCounted = true;
        }

        const int model = g_instrumentType;
        bool publish = true;
        if (model == kModelQMX) {
            const int groups = g_groupCount;
            if (link.ReadGroupReadings(reply, groups) >= 0)
                haveReply = true;
            else
                publish = Recover(link.Line(), [&link] { return link.Handshake(); });
            std::memset(values, 0, sizeof values);
            const int channels = ModelChannelCount(model, groups);
            if (haveReply)
                DecodeReadings(model, reply, channels, values);
            else
                std::fill(values, values + channels, kReadingError);
        } else {
            if (link.ReadReadings(reply) >= 0) {
                haveReply = true;
            } else {
                std::uint8_t id = 0;
                publish = Recover(link.Line(), [&link, &id] { return link.Identify(&id); });
                if (publish)
                    link.SetChannelMask(static_cast<std::uint16_t>(g_channelMask.load()));
            }
            std::memset(values, 0, sizeof values);
            const int channels = ModelChannelCount(model, 1);
            if (!haveReply) {
                // Nothing good was read yet: the buffer holds no readings to repeat.
                std::fill(values, values + channels, kReadingError);
            } else if (ReadingsSumMatches(model, reply)) {
                DecodeReadings(model,
                               reply + protocol::kOffsetReadings - protocol::kOffsetReadingsStatus,
                               channels, values);
            } else {
                publish = false;
            }
        }
        g_linkBusy = 0;
        if (publish) {
            g_sampleMailbox.Publish(total, values);
            ++published;
            interval = 0;
            intervalCounted = false;
        }
        if (published >= kMaxPublishedSamples)
            break;
    }
    g_samplingRunning = 0;
    g_samplingPaused = 0;
    return 0;
}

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
            s.alive = false;
            s.ended.notify_all();
        });
    } catch (...) {
        g_samplingRunning = 0;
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
    CInstrumentLink* link = g_link;
    if (SamplingThreadAlive() && link)
        link->Line().Interrupt();
}

bool StopSamplingThread(int timeoutMs) {
    RequestSamplingStop();
    if (!WaitForSamplingThread(timeoutMs))
        return false;
    if (CInstrumentLink* link = g_link)
        link->Line().ClearInterrupt();
    return true;
}

bool WaitForSamplingLinkIdle(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (g_linkBusy == 0 || !SamplingThreadAlive())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLinkIdlePollMs));
    }
}
