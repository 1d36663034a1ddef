#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "acquisition/mailbox.h"
#include "acquisition/reading_text.h"
#include "acquisition/recording_control.h"
#include "acquisition/recording_start.h"
#include "acquisition/sampling_thread.h"
#include "cli.h"
#include "config/config.h"
#include "files/background_save.h"
#include "files/recording_file.h"
#include "link/instrument_link.h"
#include "platform/core/atomic_file.h"
#include "platform/core/clock.h"
#include "rise_options.h"
#include "store/live_writer.h"

namespace cli {
namespace {

constexpr const char* kName = "record";
constexpr int kTakeEveryMs = 100; // the program's timer 2
constexpr double kMaxAutoSaveMinutes = 100000.0;
constexpr int kStoreEndWaitMs = 5000;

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

bool Write(const CRecordingStore& store, std::string* message,
           const CRecordedTest* test = nullptr) {
    const FileResult result = WriteRecordingFile(store.m_filePath, store, g_instrumentType, test);
    if (!result.Ok())
        *message = result.message;
    return result.Ok();
}

// The command line's choices, checked.
struct RecordRequest {
    Overrides overrides;
    SamplingOptions options;
    std::string out;
    std::optional<double> autoSaveMinutes; // --autosave
    RiseOptions rise;
    std::optional<std::string> storeUrl; // --store; none: [STORE] URL of config.ini
    bool noStore = false;                // --no-store
};

int ParseAutoSave(const std::string& text, double* minutes) {
    char* end = nullptr;
    *minutes = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(*minutes >= 0.0) || *minutes > kMaxAutoSaveMinutes)
        return Fail(kName, "auto-save must be 0 or more minutes, not " + text, kExitUsage);
    return kExitOk;
}

int ReadRequest(CArgs& args, RecordRequest* request) {
    if (const int status = LoadLanguageAndOverrides(args, kName, &request->overrides);
        status != kExitOk)
        return status;
    if (const int status = TakeRiseOptions(args, kName, true, &request->rise); status != kExitOk)
        return status;
    bool missing = false;
    request->options.Take(args, &missing);
    const auto autosave = args.Value("--autosave", &missing);
    request->storeUrl = args.Value("--store", &missing);
    request->noStore = args.Flag("--no-store");
    if (missing)
        return Fail(kName, "an option lacks its value (see qmx-cli record --help)", kExitUsage);
    if (args.Rest().empty())
        return Fail(kName, "the recording file is missing (see qmx-cli record --help)", kExitUsage);
    request->out = args.Rest()[0];
    const std::string& out = request->out;
    if (args.Rest().size() > 1 || (!out.empty() && out[0] == '-'))
        return Fail(kName, "unexpected argument " + args.Rest().back(), kExitUsage);
    if (const int status = request->options.Check(kName); status != kExitOk)
        return status;
    if (autosave) {
        double minutes = 0.0;
        if (const int status = ParseAutoSave(*autosave, &minutes); status != kExitOk)
            return status;
        request->autoSaveMinutes = minutes;
    }
    if (out.size() >= sizeof CRecordingStore::m_filePath)
        return Fail(kName, "the file name is too long", kExitUsage);
    if (request->noStore && request->storeUrl)
        return Fail(kName, "--store and --no-store exclude each other", kExitUsage);
    CStoreTarget target;
    std::string why;
    if (request->storeUrl && !ResolveStoreTarget(*request->storeUrl, &target, &why))
        return Fail(kName, why, kExitUsage);
    return kExitOk;
}

// The configuration's settings with the command line's over them.
std::unique_ptr<CRecordingStore> PrepareStore(const RecordRequest& request, AutoSavePace* pace) {
    std::unique_ptr<CRecordingStore> store = LoadSettings(request.overrides);
    if (request.options.interval)
        SetSampleInterval(request.options.intervalSeconds);
    if (request.options.hours)
        store->m_recordHours = request.options.recordHours;
    *pace = PaceFor(request.autoSaveMinutes.value_or(store->m_autoSaveMinutes));
    store->m_autoSaveMinutes = pace->minutes;
    return store;
}

// One recording from Start to its file: the view's live timer and auto-save clock, without a
// window.
class CRecordingRun {
public:
    CRecordingRun(CRecordingStore& store, const RecordRequest& request, const AutoSavePace& pace)
        : m_store(store), m_request(request), m_tickMs(pace.tickMs), m_tracker(m_test.setup) {}

    // Start's steps (open, identify, sample 0), then the file Start's Save As would ask for,
    // written at once: from then on it always holds a whole recording.
    int Begin() {
        ResetSamplingState();
        if (const int status = StartInstrument(kName, m_store.m_comPort, m_values,
                                               "interrupted before the recording began");
            status != kExitOk)
            return status;
        m_sampleZeroAt = platform::Clock().Seconds();
        BeginLiveRecording(m_store, m_values);
        Follow();
        std::snprintf(m_store.m_filePath, sizeof m_store.m_filePath, "%s", m_request.out.c_str());
        m_autoSave.RecordingStarted();
        // A file that cannot be made ends the command before sampling; the file itself is
        // written on the worker, so that a slow disk does not hold up the first samples.
        platform::CFileReplacement probe;
        std::string error;
        if (!probe.Open(m_store.m_filePath, &error)) {
            Link().Line().Close();
            return Fail(kName, std::string(m_store.m_filePath) + ": " + error, kExitFailed);
        }
        m_autoSave.FileChosen(m_store.m_filePath);
        BeginStore();
        m_saver.Start(m_store.m_filePath, m_store, g_instrumentType, Test());
        m_channels = ModelChannelCount(g_instrumentType, g_groupCount);
        PrintLine(stdout, Row().Header());
        m_progress.Sample(Row().Line(0, m_values, false));
        return kExitOk;
    }

    // Samples until the recording ends or a stop is asked for, then the file once more.
    int Run() {
        g_sampleMailbox.ClearFull();
        StartSamplingThread(Link(), m_sampleZeroAt);
        m_nextTickMs = NowMs() + m_tickMs;
        bool ended = false;
        while (!ended && !StopRequested()) {
            Sleep(kTakeEveryMs);
            ended = TakeSample();
            if (ended)
                m_autoSave.RecordingEnded();
            RunAutoSaveTicks();
        }
        StopSamplingAndClose(kName);
        m_progress.End();
        m_saver.Wait(); // its older copy must not land after the last one
        const bool written = Write(m_store, &m_message, Test());
        EndStore();
        if (!written)
            return Fail(kName, m_message, kExitFailed);
        return kExitOk;
    }

    // The rise test of the command line, checked against the channels of the settings.
    static CRiseSetup Setup(const RecordRequest& request) {
        CRiseSetup setup;
        ApplyRiseOptions(request.rise, &setup);
        return setup;
    }

private:
    // The forward-only count of the clock in force, so that a test's clock paces auto-save too.
    static double NowMs() { return static_cast<double>(platform::Clock().Milliseconds()); }

    SampleRow Row() const { return SampleRow{m_store, m_channels}; }

    // What the view's live timer does; true when the recording has ended.
    bool TakeSample() {
        const LiveUpdateResult update = LiveUpdate(m_store);
        NoteOutage();
        if (update.sampleAdded) {
            const int k = m_store.m_lastIndex;
            for (int c = 0; c < kMaxChannels; ++c)
                m_values[c] = m_store.Reading(c, k);
            m_progress.Sample(
                Row().Line(m_store.m_sampleTime[static_cast<std::size_t>(k)], m_values, true));
            Follow();
            if (m_writer)
                m_writer->Add(m_store, k);
        }
        TellStoreNotices();
        const auto& options = m_request.options;
        return update.lengthReached || update.storeFull || m_tracker.StopDue() ||
               (options.count && m_store.m_lastIndex + 1 >= options.maxSamples) ||
               (!SamplingThreadAlive() && !g_sampleMailbox.IsFull());
    }

    // The auto-save clock's ticks that are due. The writes go to a worker, so a slow disk never
    // holds up the samples; a period that comes while a write is still under way is skipped.
    // A failed auto-save is tried again at the next period; told once, and once more when it
    // works again.
    void RunAutoSaveTicks() {
        TakeSaveResult();
        for (const double now = NowMs(); now >= m_nextTickMs; m_nextTickMs += m_tickMs)
            if (m_autoSave.Tick(m_store))
                m_saver.Start(m_store.m_filePath, m_store, g_instrumentType, Test());
    }

    void TakeSaveResult() {
        const std::optional<FileResult> result = m_saver.TakeResult();
        if (!result)
            return;
        if (!result->Ok()) {
            if (m_autoSave.WriteFailed()) {
                m_progress.End();
                Fail(kName, "auto-save failed, trying again every period: " + result->message,
                     kExitFailed);
            }
        } else if (m_autoSave.WriteSucceeded()) {
            m_progress.End();
            std::fprintf(stderr, "qmx-cli %s: auto-save works again: %s\n", kName,
                         m_store.m_filePath);
        }
    }

    // The recording goes into the store as it runs, on the writer's thread; the store being
    // slow or away never holds up a sample.
    void BeginStore() {
        if (m_request.noStore)
            return;
        const CStoreSettings settings = ReadStoreSettings();
        CLiveStoreWriter::Options options;
        options.url = m_request.storeUrl.value_or(settings.url);
        options.station = settings.station;
        m_writer = std::make_unique<CLiveStoreWriter>(options);
        std::error_code ignored;
        const std::filesystem::path file = std::filesystem::absolute(m_request.out, ignored);
        m_writer->Begin(m_store, g_instrumentType, g_sampleInterval.load(), std::time(nullptr),
                        file.string(), Test());
    }

    void EndStore() {
        if (!m_writer)
            return;
        m_writer->End(m_store, std::time(nullptr), Test());
        // The file is written already; the store gets a few seconds more, and what it misses
        // the next start fills from the file. So does the lab's server when it answers; what
        // it misses goes with the next copy (the next record, or tests sync).
        if (m_writer->Flush(kStoreEndWaitMs))
            m_writer->FlushServer(kStoreEndWaitMs);
        TellStoreNotices();
        m_writer.reset();
    }

    // What the store's writer has to tell, each trouble once.
    void TellStoreNotices() {
        if (!m_writer)
            return;
        for (const CStoreNotice& notice : m_writer->TakeNotices()) {
            m_progress.End();
            std::fprintf(stderr, "qmx-cli %s: %s\n", kName, notice.Text().c_str());
        }
    }

    // The rise test over the samples taken; its new events told on standard error.
    void Follow() {
        if (!m_request.rise.Any())
            return;
        const std::size_t told = m_tracker.Events().size();
        m_tracker.Advance(m_store);
        for (std::size_t i = told; i < m_tracker.Events().size(); ++i) {
            const CRiseEvent& e = m_tracker.Events()[i];
            m_progress.End();
            std::fprintf(stderr, "qmx-cli %s: %s %s\n", kName, FormatElapsed(e.time).c_str(),
                         EventText(e, m_store.m_channelName).c_str());
        }
    }

    // The instrument lost and found again, as events of the test at the time they were noticed.
    void NoteOutage() {
        const bool recovering = SamplingRecovering();
        if (!m_request.rise.Any() || recovering == m_recovering)
            return;
        m_recovering = recovering;
        CRiseEvent e;
        e.kind = recovering ? RiseEventKind::kInstrumentLost : RiseEventKind::kInstrumentFound;
        e.time = static_cast<std::int32_t>(platform::Clock().Seconds() - m_sampleZeroAt);
        m_tracker.AddEvent(e);
        m_progress.End();
        std::fprintf(stderr, "qmx-cli %s: %s %s\n", kName, FormatElapsed(e.time).c_str(),
                     EventText(e, m_store.m_channelName).c_str());
    }

    // What the file keeps of the test; none without the options.
    const CRecordedTest* Test() {
        if (!m_request.rise.Any())
            return nullptr;
        m_test.events = m_tracker.Events();
        return &m_test;
    }

    CRecordingStore& m_store;
    const RecordRequest& m_request;
    const double m_tickMs;
    double m_nextTickMs = 0.0;
    std::int64_t m_sampleZeroAt = 0;
    int m_channels = 0;
    float m_values[kMaxChannels] = {};
    CAutoSave m_autoSave;
    CBackgroundSave m_saver;
    CProgress m_progress;
    std::string m_message;
    CRecordedTest m_test{Setup(m_request), {}};
    CRiseTracker m_tracker;
    bool m_recovering = false;
    std::unique_ptr<CLiveStoreWriter> m_writer;
};

} // namespace

int RunRecord(CArgs& args) {
    InstallStopHandlers();
    RecordRequest request;
    if (const int status = ReadRequest(args, &request); status != kExitOk)
        return status;
    AutoSavePace pace;
    std::unique_ptr<CRecordingStore> store = PrepareStore(request, &pace);
    if (request.rise.Any())
        if (const int status = CheckRiseSetup(kName, CRecordingRun::Setup(request), *store);
            status != kExitOk)
            return status;
    CRecordingRun run(*store, request, pace);
    if (const int status = run.Begin(); status != kExitOk)
        return status;
    return run.Run();
}

} // namespace cli
