#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/mailbox.h"
#include "acquisition/recording_start.h"
#include "acquisition/sampling_thread.h"
#include "cli.h"
#include "config/config.h"
#include "link/serial_port.h"
#include "platform/core/clock.h"

namespace cli {
namespace {

constexpr const char* kName = "monitor";
constexpr int kTakeEveryMs = 100; // as the program's live update

} // namespace

void StopMonitor() { RequestStop(); }

int Monitor(CArgs& args, std::FILE* out, bool* abandoned) {
    *abandoned = false;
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
    if (start == kStartOk && !StopRequested())
        start = TakeFirstSample(values);
    if (StopRequested()) {
        g_serialPort.Close();
        return Fail(kName, "interrupted before the recording began", kExitFailed);
    }
    if (start != kStartOk) {
        g_serialPort.Close();
        return Fail(kName, StartFailureText(start, store->m_comPort), StartExitStatus(start));
    }

    const SampleRow row{*store, ModelChannelCount(g_instrumentType, g_groupCount)};
    bool outputOpen = PrintLine(out, row.Header()) && PrintLine(out, row.Line(0, values, false));
    long long printed = 1;
    std::int32_t newest = 0;
    // The recording ends when its newest time reaches its length, compared as the program does.
    auto lengthReached = [&] { return static_cast<float>(newest) * (1.0f / 3600.0f) >= recordHours; };

    g_sampleMailbox.ClearFull();
    StartSamplingThread();
    while (outputOpen && !StopRequested() && (!count || printed < maxSamples) && !lengthReached()) {
        Sleep(kTakeEveryMs);
        if (g_sampleMailbox.IsFull()) {
            g_sampleMailbox.Take(newest, values);
            outputOpen = PrintLine(out, row.Line(newest, values, true));
            ++printed;
        } else if (!SamplingThreadAlive()) {
            break; // the store is full: the thread has published all it may
        }
    }

    if (!EndSamplingThread()) {
        *abandoned = true;
        return kExitFailed;
    }
    g_serialPort.Close();
    return kExitOk;
}

int RunMonitor(CArgs& args) {
    InstallStopHandlers(); // before the port is first opened
    bool abandoned = false;
    const int status = Monitor(args, stdout, &abandoned);
    if (abandoned)
        LeaveWithoutTheThread(kName, status);
    return status;
}

} // namespace cli
