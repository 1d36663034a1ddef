#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/mailbox.h"
#include "acquisition/reading_text.h"
#include "acquisition/recording_start.h"
#include "acquisition/sampling_thread.h"
#include "cli.h"
#include "config/config.h"
#include "link/serial_port.h"
#include "platform/core/clock.h"
#include "resources/resource.h"

namespace cli {
namespace {

constexpr const char* kName = "monitor";
constexpr int kTakeEveryMs = 100; // as the program's live update
// A thread inside its recovery loop does not look at the running flag: wait this long, no more.
constexpr int kThreadEndWaitMs = 3000;

volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }
bool g_catchSignals = false; // the command's own process: Ctrl-C ends the loop

// A whole line in one write, so an interrupted run never leaves half a line.
void PrintLine(std::FILE* out, const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

// Waits on the clock, bounded, for the sampling thread to end; true when it has.
bool WaitForThreadEnd(int timeoutMs) {
    constexpr int kStepMs = 10;
    for (int waited = 0; SamplingThreadAlive(); waited += kStepMs) {
        if (waited >= timeoutMs)
            return false;
        Sleep(kStepMs);
    }
    return true;
}

struct Row {
    const CRecordingStore& store;
    int channels;

    std::string Header() const {
        std::string line = Message(IDS_COL_TIME);
        for (int c = 0; c < channels; ++c)
            if (store.m_channelShown[c])
                line += "\t" + store.m_channelName[c];
        return line;
    }

    // Sample 0 and QM-X rows use the list's text; QM-1 and QM-2 live rows their own.
    std::string Line(std::int32_t time, const float* values, bool live) const {
        const bool qm12 = g_instrumentType != kModelQMX;
        std::string line = FormatElapsed(time);
        for (int c = 0; c < channels; ++c)
            if (store.m_channelShown[c])
                line += "\t" + (live && qm12 ? LiveReadingTextQM12(values[c]) : ReadingText(values[c]));
        return line;
    }
};

bool ParsePositive(const std::string& text, long long limit, long long* out) {
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > limit)
        return false;
    *out = value;
    return true;
}

} // namespace

void StopMonitor() { g_interrupted = 1; }

int Monitor(CArgs& args, std::FILE* out, bool* abandoned) {
    *abandoned = false;
    g_interrupted = 0;
    if (!LoadLanguage(args))
        return kExitFailed;
    Overrides overrides;
    if (const int status = ParseOverrides(args, kName, &overrides); status != kExitOk)
        return status;
    bool missing = false;
    const auto interval = args.Value("--interval", &missing);
    const auto count = args.Value("--count", &missing);
    const auto hours = args.Value("--hours", &missing);
    if (missing)
        return Fail(kName, "an option lacks its value (see qmx-cli monitor --help)", kExitUsage);
    if (!NoneLeft(args, kName))
        return kExitUsage;
    long long intervalSeconds = 0, maxSamples = 0;
    if (interval && !ParsePositive(*interval, 86400, &intervalSeconds))
        return Fail(kName, "interval must be 1 to 86400 seconds, not " + *interval, kExitUsage);
    if (count && !ParsePositive(*count, kMaxSamples, &maxSamples))
        return Fail(kName, "count must be 1 to 65530, not " + *count, kExitUsage);
    float recordHours = 0.0f;
    if (hours) {
        char* end = nullptr;
        recordHours = std::strtof(hours->c_str(), &end);
        if (hours->empty() || *end != '\0' || !(recordHours > 0.0f))
            return Fail(kName, "hours must be a positive number, not " + *hours, kExitUsage);
    }

    std::unique_ptr<CRecordingStore> store = LoadSettings();
    ApplyOverrides(overrides, *store);
    if (interval)
        g_sampleInterval = static_cast<std::int32_t>(intervalSeconds);
    if (!hours)
        recordHours = store->m_recordHours;

    // Start's steps: open, identify, sample 0 at time 0.
    g_samplingRunning = 0;
    StartResult start = OpenInstrument(ResolvePortDevice(store->m_comPort));
    float values[kMaxChannels];
    if (start == kStartOk)
        start = TakeFirstSample(values);
    if (start != kStartOk) {
        g_serialPort.Close();
        return Fail(kName, StartFailureText(start, store->m_comPort), StartExitStatus(start));
    }

    const Row row{*store, ModelChannelCount(g_instrumentType, g_groupCount)};
    PrintLine(out, row.Header());
    PrintLine(out, row.Line(0, values, false));
    long long printed = 1;
    std::int32_t newest = 0;
    // The recording ends when its newest time reaches its length, compared as the program does.
    auto lengthReached = [&] { return static_cast<float>(newest) * (1.0f / 3600.0f) >= recordHours; };

    if (g_catchSignals) {
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
    }
    g_sampleMailbox.ClearFull();
    StartSamplingThread();
    while (!g_interrupted && (!count || printed < maxSamples) && !lengthReached()) {
        Sleep(kTakeEveryMs);
        if (g_sampleMailbox.IsFull()) {
            g_sampleMailbox.Take(newest, values);
            PrintLine(out, row.Line(newest, values, true));
            ++printed;
        } else if (!SamplingThreadAlive()) {
            break; // the store is full: the thread has published all it may
        }
    }

    g_samplingRunning = 0;
    if (!WaitForThreadEnd(kThreadEndWaitMs)) {
        *abandoned = true;
        return kExitNoAnswer;
    }
    g_serialPort.Close();
    return kExitOk;
}

int RunMonitor(CArgs& args) {
    g_catchSignals = true;
    bool abandoned = false;
    const int status = Monitor(args, stdout, &abandoned);
    if (abandoned) {
        // Closing the port under a thread still waiting for the instrument would pull the device
        // from under it; the system closes it as the process ends.
        std::fprintf(stderr, "qmx-cli monitor: the instrument does not answer; leaving.\n");
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

} // namespace cli
