/*
 * Streams live readings as lines: after reading the options and settings it starts the instrument
 * and prints a header and sample 0. Then it starts the sampling thread and, every 100 ms, takes
 * the newest sample from the shared mailbox and prints it. The loop ends when output fails, a stop
 * is requested, the sample count or the recording length is reached, or the thread has died with
 * nothing pending. RunMonitor installs the stop handlers before any port opens, and it leaves
 * without the thread when that thread could not be ended.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/mailbox.h"
#include "acquisition/recording_start.h"
#include "acquisition/sampling_thread.h"
#include "cli.h"
#include "config/config.h"
#include "link/instrument_link.h"
#include "platform/core/clock.h"

namespace cli {
namespace {

constexpr const char* kName = "monitor";
constexpr int kTakeEveryMs = 100; // as the program's live update

} // namespace

// Only requests a stop, which the sampling loop polls on each pass.
void StopMonitor() { RequestStop(); }

int Monitor(CArgs& args, std::FILE* out, bool* abandoned) {
    *abandoned = false;
    Overrides overrides;
    if (const int status = LoadLanguageAndOverrides(args, kName, &overrides); status != kExitOk)
        return status;
    bool missing = false;
    SamplingOptions options;
    options.Take(args, &missing);
    if (missing)
        return Fail(kName, "an option lacks its value (see qmx-cli monitor --help)", kExitUsage);
    if (!NoneLeft(args, kName))
        return kExitUsage;
    if (const int status = options.Check(kName); status != kExitOk)
        return status;
    const auto& count = options.count;
    const long long maxSamples = options.maxSamples;

    std::unique_ptr<CRecordingStore> store = LoadSettings(overrides);
    if (options.interval)
        SetSampleInterval(options.intervalSeconds);
    const float recordHours = options.hours ? options.recordHours : store->m_recordHours;

    // Start's steps: open, identify, sample 0 at time 0.
    ResetSamplingState();
    float values[kMaxChannels];
    if (const int status = StartInstrument(kName, store->m_comPort, values,
                                           "interrupted before the recording began");
        status != kExitOk)
        return status;

    const SampleRow row{*store, ModelChannelCount(g_instrumentType, g_groupCount)};
    bool outputOpen = PrintLine(out, row.Header()) && PrintLine(out, row.Line(0, values, false));
    // Sample 0 is already counted, so --count with 5 prints row 0 and four more.
    long long printed = 1;
    std::int32_t newest = 0;
    // The recording ends when its newest time reaches its length, compared as the program does.
    auto lengthReached = [&] {
        // newest is in seconds, so with 0.5 hours the loop ends once a sample's time reaches 1800.
        return static_cast<float>(newest) * (1.0f / 3600.0f) >= recordHours;
    };

    // Cleared before the thread starts, so a full flag left over from earlier is not taken as a
    // new sample.
    g_sampleMailbox.ClearFull();
    StartSamplingThread(Link());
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

    // When the thread cannot be ended, the port is left open and abandoned tells RunMonitor to
    // leave without the thread.
    if (!EndSamplingThread()) {
        *abandoned = true;
        return kExitFailed;
    }
    Link().Line().Close();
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
