#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "acquisition/mailbox.h"
#include "acquisition/recording_control.h"
#include "acquisition/recording_start.h"
#include "acquisition/sampling_thread.h"
#include "cli.h"
#include "config/config.h"
#include "files/recording_file.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/core/clock.h"

namespace cli {
namespace {

constexpr const char* kName = "record";
constexpr int kTakeEveryMs = 100; // the program's timer 2
constexpr double kMaxAutoSaveMinutes = 100000.0;

// Auto-save in minutes, which may be a fraction: the program's clock counts whole minutes of 60
// ticks, so a fraction is run as whole minutes of shorter ticks (0.05 minutes: one minute of
// 50 ms ticks, a write every 3 s).
struct AutoSavePace {
    std::int32_t minutes = 0; // what the clock counts to; 0: no auto-save
    double tickMs = 1000.0;
};

AutoSavePace PaceFor(double minutes) {
    AutoSavePace pace;
    if (minutes <= 0.0)
        return pace;
    pace.minutes = static_cast<std::int32_t>(std::ceil(minutes));
    pace.tickMs = 1000.0 * minutes / pace.minutes;
    return pace;
}

// On a terminal one line is rewritten in place; otherwise each sample gets its own line.
class CProgress {
public:
    CProgress() : m_terminal(::isatty(1) == 1) {}
    ~CProgress() { End(); }

    void Sample(const std::string& line) {
        if (!m_terminal) {
            PrintLine(stdout, line);
            return;
        }
        std::fprintf(stdout, "\r%s\x1b[K", line.c_str());
        std::fflush(stdout);
        m_open = true;
    }
    void End() {
        if (m_open)
            std::fputc('\n', stdout);
        m_open = false;
    }

private:
    bool m_terminal;
    bool m_open = false;
};

bool Write(const CRecordingStore& store, std::string* message) {
    const FileResult result = WriteRecordingFile(store.m_filePath, store, g_instrumentType);
    if (!result.Ok())
        *message = result.message;
    return result.Ok();
}

} // namespace

int RunRecord(CArgs& args) {
    InstallStopHandlers();
    Overrides overrides;
    if (const int status = LoadLanguageAndOverrides(args, kName, &overrides); status != kExitOk)
        return status;
    bool missing = false;
    SamplingOptions options;
    options.Take(args, &missing);
    const auto autosave = args.Value("--autosave", &missing);
    if (missing)
        return Fail(kName, "an option lacks its value (see qmx-cli record --help)", kExitUsage);
    if (args.Rest().empty())
        return Fail(kName, "the recording file is missing (see qmx-cli record --help)", kExitUsage);
    const std::string out = args.Rest()[0];
    if (args.Rest().size() > 1 || (!out.empty() && out[0] == '-'))
        return Fail(kName, "unexpected argument " + args.Rest().back(), kExitUsage);
    if (const int status = options.Check(kName); status != kExitOk)
        return status;
    const auto& count = options.count;
    const long long maxSamples = options.maxSamples;
    double autoSaveMinutes = -1.0;
    if (autosave) {
        char* end = nullptr;
        autoSaveMinutes = std::strtod(autosave->c_str(), &end);
        if (autosave->empty() || *end != '\0' || !(autoSaveMinutes >= 0.0) ||
            autoSaveMinutes > kMaxAutoSaveMinutes)
            return Fail(kName, "auto-save must be 0 or more minutes, not " + *autosave, kExitUsage);
    }
    if (out.size() >= sizeof CRecordingStore::m_filePath)
        return Fail(kName, "the file name is too long", kExitUsage);

    std::unique_ptr<CRecordingStore> store = LoadSettings(overrides);
    CRecordingStore& s = *store;
    if (options.interval)
        g_sampleInterval = static_cast<std::int32_t>(options.intervalSeconds);
    if (options.hours)
        s.m_recordHours = options.recordHours;
    const AutoSavePace pace = PaceFor(autosave ? autoSaveMinutes : s.m_autoSaveMinutes);
    s.m_autoSaveMinutes = pace.minutes;

    // Start's steps: open, identify, sample 0.
    g_samplingRunning = 0;
    float values[kMaxChannels];
    if (const int status =
            StartInstrument(kName, s.m_comPort, values, "interrupted before the recording began");
        status != kExitOk)
        return status;
    const std::int64_t sampleZeroAt = platform::Clock().Seconds();
    BeginLiveRecording(s, values);

    // The file Start's Save As would ask for, written at once: from now on it always holds a
    // whole recording.
    std::snprintf(s.m_filePath, sizeof s.m_filePath, "%s", out.c_str());
    CAutoSave autoSave;
    autoSave.RecordingStarted();
    std::string message;
    if (!Write(s, &message)) {
        g_serialPort.Close();
        return Fail(kName, message, kExitFailed);
    }
    autoSave.FileChosen(s.m_filePath);

    const SampleRow row{s, ModelChannelCount(g_instrumentType, g_groupCount)};
    CProgress progress;
    PrintLine(stdout, row.Header());
    progress.Sample(row.Line(0, values, false));

    g_sampleMailbox.ClearFull();
    StartSamplingThread(g_instrument, sampleZeroAt);
    using SteadyClock = std::chrono::steady_clock;
    const auto tick = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double, std::milli>(pace.tickMs));
    auto nextTick = SteadyClock::now() + tick;
    bool ended = false;
    while (!ended && !StopRequested()) {
        Sleep(kTakeEveryMs);
        const LiveUpdateResult update = LiveUpdate(s);
        if (update.sampleAdded) {
            const int k = s.m_lastIndex;
            for (int c = 0; c < kMaxChannels; ++c)
                values[c] = s.Reading(c, k);
            progress.Sample(row.Line(s.m_sampleTime[k], values, true));
        }
        ended = update.lengthReached || update.storeFull ||
                (count && s.m_lastIndex + 1 >= maxSamples) ||
                (!SamplingThreadAlive() && !g_sampleMailbox.IsFull());
        if (ended)
            autoSave.RecordingEnded();
        for (; SteadyClock::now() >= nextTick; nextTick += tick) {
            if (!autoSave.Tick(s))
                continue;
            // A failed auto-save is tried again at the next period; told once, and once more
            // when it works again.
            if (!Write(s, &message)) {
                if (autoSave.WriteFailed()) {
                    progress.End();
                    Fail(kName, "auto-save failed, trying again every period: " + message,
                         kExitFailed);
                }
            } else if (autoSave.WriteSucceeded()) {
                progress.End();
                std::fprintf(stderr, "qmx-cli %s: auto-save works again: %s\n", kName,
                             s.m_filePath);
            }
        }
    }
    StopSamplingAndClose(kName);
    progress.End();
    if (!Write(s, &message))
        return Fail(kName, message, kExitFailed);
    return kExitOk;
}

} // namespace cli
