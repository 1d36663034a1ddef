/*
 * Shared steps behind the commands: taking options out of CArgs, loading the language library and
 * config.ini, applying --port, --model and --groups, opening the instrument, and stopping a run. A
 * stop comes from a signal or a caller through RequestStop, which sets a flag that StopRequested
 * reads and interrupts the line of the current link, so a blocked exchange returns. The current
 * link lives in g_link, is the program's own unless UseLink replaced it, and is never null.
 * LoadLanguage must run before Message is used, and LoadSettings before ApplyOverrides.
 */
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "acquisition/reading_text.h"
#include "acquisition/recording_start.h"
#include "acquisition/sampling_thread.h"
#include "cli.h"
#include "config/config.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace cli {
namespace {

// sig_atomic_t is the type a signal handler may write. Once set, it stays set until
// ClearStopRequest.
volatile std::sig_atomic_t g_stopRequested = 0;
// Read by the stop signal's handler, hence lock-free.
std::atomic<CInstrumentLink*> g_link{&g_instrument};
// Fails the build where the atomic pointer would need a lock, which a signal handler must not
// take.
static_assert(std::atomic<CInstrumentLink*>::is_always_lock_free);

// C linkage for the function handed to std::signal.
extern "C" void OnStopSignal(int) { RequestStop(); }

} // namespace

CInstrumentLink& Link() { return *g_link.load(); }

void UseLink(CInstrumentLink* link) { g_link = link ? link : &g_instrument; }

std::string SampleRow::Header() const {
    std::string line = Message(IDS_COL_TIME);
    for (int c = 0; c < channels; ++c)
        if (store.m_channelShown[c])
            line += "\t" + store.m_channelName[c];
    return line;
}

// The model comes from the global g_instrumentType, so ApplyOverrides must already have run. Only
// QM-1 and QM-2 live rows use their own reading text. Example: with channels 3 and 7 shown, a row
// is "elapsed\treading3\treading7".
std::string SampleRow::Line(std::int32_t time, const float* values, bool live) const {
    const bool qm12 = g_instrumentType != kModelQMX;
    std::string line = FormatElapsed(time);
    for (int c = 0; c < channels; ++c)
        if (store.m_channelShown[c])
            line += "\t" + (live && qm12 ? LiveReadingTextQM12(values[c]) : ReadingText(values[c]));
    return line;
}

// The newline is appended so the line goes out in a single fwrite. The flush is attempted even
// after a short write, and either failure gives false; with SIGPIPE ignored, a reader that has
// gone shows up here.
bool PrintLine(std::FILE* out, const std::string& line) {
    std::string text = line + "\n";
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fflush(out) == 0 && written;
}

// The text is accepted only when strtoll consumed all of it. Empty text is checked separately,
// because strtoll leaves end on its terminating '\0'. Example: "12" with limit 100 gives 12, while
// "0", "12s" and "101" fail. An overflowing value is clamped to LLONG_MAX and then fails the
// limit.
bool ParsePositive(const std::string& text, long long limit, long long* out) {
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > limit)
        return false;
    *out = value;
    return true;
}

void InstallStopHandlers() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnStopSignal);
    std::signal(SIGPIPE, SIG_IGN);
}

void RequestStop() {
    g_stopRequested = 1;
    // The flag is set before the interrupt, so an exchange woken by the interrupt already sees the
    // stop.
    Link().Line().Interrupt(); // an eventfd write or an atomic flag: safe in a signal handler
}

bool StopRequested() { return g_stopRequested != 0; }

void ClearStopRequest() { g_stopRequested = 0; }

// _Exit skips destructors and atexit handlers, which the running thread may still use. The
// exclusive claim is released only when the program's own serial link is the current one.
void LeaveWithoutTheThread(const char* command, int status) {
    std::fprintf(stderr, "qmx-cli %s: the sampling thread does not end; leaving.\n", command);
    std::fflush(stderr);
    if (&Link() == &g_instrument)
        g_serialPort.ReleaseForExit();
    std::_Exit(status);
}

bool EndSamplingThread() {
    constexpr int kStepMs = 10;
    RequestSamplingStop();
    // Polls every 10 ms without blocking. A thread that never ends is checked at 0, 10, …, 1000
    // ms, so the call gives up after about 100 sleeps.
    for (int waited = 0; !WaitForSamplingThread(0); waited += kStepMs) {
        if (waited >= kThreadStopMs)
            return false;
        Sleep(kStepMs);
    }
    return true;
}

void StopSamplingAndClose(const char* command) {
    if (!EndSamplingThread())
        LeaveWithoutTheThread(command, kExitFailed);
    Link().Line().Close();
}

// Only the first occurrence is removed, so a repeated flag stays in Rest for NoneLeft to report.
bool CArgs::Flag(const std::string& name) {
    for (auto it = m_args.begin(); it != m_args.end(); ++it)
        if (*it == name) {
            m_args.erase(it);
            return true;
        }
    return false;
}

// Whatever follows the name is taken as its value, even another option: "--port --model" makes
// "--model" the port. *missing is set but never cleared, so one bool can collect several calls;
// ParseOverrides checks it once after three.
std::optional<std::string> CArgs::Value(const std::string& name, bool* missing) {
    for (auto it = m_args.begin(); it != m_args.end(); ++it) {
        if (*it != name)
            continue;
        if (it + 1 == m_args.end()) {
            *missing = true;
            m_args.erase(it);
            return std::nullopt;
        }
        std::string value = *(it + 1);
        m_args.erase(it, it + 2);
        return value;
    }
    return std::nullopt;
}

bool LoadLanguage(CArgs& args) {
    const bool english = args.Flag("--english");
    const bool chinese = args.Flag("--chinese");
    // --chinese wins when both flags are given; both are always taken out of args.
    const bool useChinese = chinese || (!english && platform::LocaleLanguageName() == "Chinese");
    const char* name = useChinese ? "QMXCsRes.dll" : "QMXEnRes.dll";
    std::string error;
    // Kept for the life of the process, as the program keeps its resource handle.
    static std::unique_ptr<platform::CResourceLibrary> library;
    // Assigning replaces the library a previous in-process command loaded.
    library = platform::CResourceLibrary::Load(name, &error);
    if (!library) {
        std::fprintf(stderr, "qmx-cli: %s\n", error.c_str());
        return false;
    }
    platform::AfxSetResourceHandle(library.get());
    return true;
}

std::unique_ptr<CRecordingStore> LoadSettings() {
    auto store = std::make_unique<CRecordingStore>();
    // The program directory, unless a caller in the same process has named one.
    if (g_programDir[0] == '\0') {
        const std::string dir = platform::ProgramDirectory();
        std::snprintf(g_programDir, sizeof g_programDir, "%s", dir.c_str());
    }
    ReadConfig(*store);
    // Every used channel is shown, so Header and Line print each of them.
    for (int c = 0; c < kMaxChannels; ++c)
        store->m_channelShown[c] = store->m_channelUsed[c];
    SetUsedChannelMask(store->m_channelUsed);
    return store;
}

int ParseOverrides(CArgs& args, const char* command, Overrides* out) {
    bool missing = false;
    out->port = args.Value("--port", &missing);
    // The port is checked before --model and --groups are taken, so a bad port is named even when
    // they are also wrong.
    if (out->port && !IsPortName(*out->port))
        return Fail(command,
                    "port must be COM1 to COM4 or a device path beginning with /, not " +
                        *out->port,
                    kExitUsage);
    const auto model = args.Value("--model", &missing);
    const auto groups = args.Value("--groups", &missing);
    if (missing)
        return Fail(command,
                    std::string("an option lacks its value (see qmx-cli ") + command + " --help)",
                    kExitUsage);
    if (model) {
        for (int m : {kModelQM1, kModelQM2, kModelQMX})
            if (*model == ModelTag(m))
                out->model = m;
        if (out->model < 0)
            return Fail(command, "unknown model " + *model + " (QM-1, QM-2 or QM-X)", kExitUsage);
    }
    if (groups) {
        out->groups = std::atoi(groups->c_str());
        // Converting back to text and comparing rejects what atoi would bend, such as "02", "+3"
        // or "3x".
        if (out->groups < 1 || out->groups > kMaxGroups || std::to_string(out->groups) != *groups)
            return Fail(command, "group count must be 1 to 8, not " + *groups, kExitUsage);
    }
    return kExitOk;
}

int StartExitStatus(int startResult) {
    switch (startResult) {
    case kStartPortFailed: return kExitPortOpen;
    case kStartNoAnswer: return kExitNoAnswer;
    case kStartFirstReadFailed:
    // An instrument of the wrong kind gets the same status as a failed first read: 4.
    case kStartWrongInstrument: return kExitReadFailed;
    default: return kExitFailed;
    }
}

void ApplyOverrides(const Overrides& overrides, CRecordingStore& store) {
    if (overrides.port)
        store.m_comPort = *overrides.port;
    if (overrides.model >= 0) {
        SetInstrumentModel(overrides.model);
        // A model change resets the group count to model + 1, and an explicit --groups after it
        // wins.
        if (overrides.model != kModelQMX)
            SetGroupCount(overrides.model + 1); // as the settings dialog does on a model change
    }
    if (overrides.groups > 0)
        SetGroupCount(overrides.groups);
}

int LoadLanguageAndOverrides(CArgs& args, const char* command, Overrides* overrides) {
    if (!LoadLanguage(args))
        return kExitFailed;
    return ParseOverrides(args, command, overrides);
}

std::unique_ptr<CRecordingStore> LoadSettings(const Overrides& overrides) {
    std::unique_ptr<CRecordingStore> store = LoadSettings();
    ApplyOverrides(overrides, *store);
    return store;
}

int StartInstrument(const char* command, const std::string& comPort, float* values,
                    const char* interrupted) {
    CInstrumentLink& link = Link();
    StartResult start = OpenInstrument(link, ResolvePortDevice(comPort));
    if (start == kStartOk && !StopRequested())
        start = TakeFirstSample(link, values);
    // A stop wins over any failure status: the port is closed and the run ends with kExitFailed
    // and the interrupted text. The port stays open only on kExitOk.
    if (StopRequested()) {
        link.Line().Close();
        return Fail(command, interrupted, kExitFailed);
    }
    if (start != kStartOk) {
        link.Line().Close();
        return Fail(command, StartFailureText(start, comPort, link), StartExitStatus(start));
    }
    return kExitOk;
}

void SamplingOptions::Take(CArgs& args, bool* missing) {
    interval = args.Value("--interval", missing);
    count = args.Value("--count", missing);
    hours = args.Value("--hours", missing);
}

int SamplingOptions::Check(const char* command) {
    if (interval && !ParsePositive(*interval, 86400, &intervalSeconds))
        return Fail(command, "interval must be 1 to 86400 seconds, not " + *interval, kExitUsage);
    if (count && !ParsePositive(*count, kMaxSamples, &maxSamples))
        return Fail(command, "count must be 1 to 65530, not " + *count, kExitUsage);
    if (hours) {
        char* end = nullptr;
        recordHours = std::strtof(hours->c_str(), &end);
        // !(x > 0) also rejects NaN, which a plain x <= 0 would let through.
        if (hours->empty() || *end != '\0' || !(recordHours > 0.0f))
            return Fail(command, "hours must be a positive number, not " + *hours, kExitUsage);
    }
    return kExitOk;
}

std::string Message(unsigned id) { return LoadResString(id); }

bool NoneLeft(const CArgs& args, const char* command) {
    if (args.Rest().empty())
        return true;
    std::fprintf(stderr, "qmx-cli %s: unexpected argument %s (see qmx-cli %s --help)\n", command,
                 args.Rest()[0].c_str(), command);
    return false;
}

int Fail(const char* command, const std::string& text, int status) {
    std::fprintf(stderr, "qmx-cli %s: %s\n", command, text.c_str());
    return status;
}

} // namespace cli
