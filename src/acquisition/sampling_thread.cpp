#include "acquisition/sampling_thread.h"

#include <algorithm>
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
constexpr int kSecondsPerDay = 86400;

std::mutex g_aliveLock;
std::condition_variable g_aliveChanged;
int g_aliveThreads = 0;

int SecondsBetween(const platform::LocalTime& from, const platform::LocalTime& to) {
    int s = (to.hour - from.hour) * 3600 + (to.minute - from.minute) * 60 + (to.second - from.second);
    return s < 0 ? s + kSecondsPerDay : s; // midnight passed
}

// Reads until the instrument answers again: a pulled cable keeps the thread here.
void RecoverQMX() {
    for (;;) {
        int result = g_instrument.Handshake();
        Sleep(kRecoveryStepMs);
        if (result >= 0)
            return;
    }
}

void RecoverQM12() {
    std::uint8_t id = 0;
    for (;;) {
        int result = g_instrument.Identify(&id);
        Sleep(kRecoveryStepMs);
        if (result >= 0)
            break;
    }
    g_instrument.SetChannelMask(static_cast<std::uint16_t>(g_channelMask.load()));
}

} // namespace

unsigned SamplingThread(void*) {
    g_samplingRunning = 1;
    g_samplingPaused = 0;
    platform::LocalTime t0 = GetLocalTime();
    platform::LocalTime now = t0;
    std::int32_t total = 0;   // T: elapsed seconds of the recording
    int interval = 0;         // s: seconds measured in the current interval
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
                Sleep(kPauseStepMs);
            }
            if (stop || !g_samplingRunning)
                break;
            Sleep(kWaitPollMs);
            now = GetLocalTime();
            interval = SecondsBetween(t0, now);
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
            if (g_instrument.ReadGroupReadings(reply, groups) >= 0)
                haveReply = true;
            else
                RecoverQMX();
            std::memset(values, 0, sizeof values);
            const int channels = ModelChannelCount(model, groups);
            if (haveReply)
                DecodeReadings(model, reply, channels, values);
            else
                std::fill(values, values + channels, kReadingError);
        } else {
            if (g_instrument.ReadReadings(reply) >= 0)
                haveReply = true;
            else
                RecoverQM12();
            std::memset(values, 0, sizeof values);
            const int channels = ModelChannelCount(model, 1);
            if (!haveReply) {
                // Nothing good was read yet: the buffer holds no readings to repeat.
                std::fill(values, values + channels, kReadingError);
            } else if (ReadingsSumMatches(model, reply)) {
                DecodeReadings(model, reply + protocol::kOffsetReadings - protocol::kOffsetReadingsStatus,
                               channels, values);
            } else {
                publish = false;
            }
        }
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

void StartSamplingThread() {
    {
        std::lock_guard<std::mutex> hold(g_aliveLock);
        ++g_aliveThreads;
    }
    std::thread([] {
        SamplingThread(nullptr);
        std::lock_guard<std::mutex> hold(g_aliveLock);
        --g_aliveThreads;
        g_aliveChanged.notify_all();
    }).detach();
}

bool SamplingThreadAlive() {
    std::lock_guard<std::mutex> hold(g_aliveLock);
    return g_aliveThreads > 0;
}

bool WaitForSamplingThread(int timeoutMs) {
    std::unique_lock<std::mutex> hold(g_aliveLock);
    return g_aliveChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                   [] { return g_aliveThreads == 0; });
}
