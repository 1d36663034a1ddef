// tests: the store of tests from the command line (list, add, export, running, follow).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/reading_text.h"
#include "cli.h"
#include "config/config.h"
#include "files/file_io.h"
#include "files/file_kind.h"
#include "files/recording_file.h"
#include "platform/core/clock.h"
#include "rise_options.h"
#include "store/live_writer.h"
#include "store/server_copy.h"
#include "store/test_store.h"
#include "store/test_watch.h"

namespace cli {
namespace {

constexpr const char* kName = "tests";

// Same escaping as the rise summary's JSON: quote, backslash and control bytes.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// An empty text becomes null, so a test not yet ended has "ended":null.
std::string JsonOrNull(const std::string& text) { return text.empty() ? "null" : Json(text); }

// Writes one compact object per test. The header's keys are taken from kStoredHeaderNames by
// position, so those names must cover every header entry.
std::string TestJson(const CStoredTest& t) {
    std::string s = "{\"id\":" + Json(t.id) + ",\"model\":" + Json(t.model) +
                    ",\"groups\":" + std::to_string(t.groups) + ",\"interval\":" +
                    (t.intervalSeconds ? std::to_string(*t.intervalSeconds) : "null") +
                    ",\"station\":" + Json(t.station) + ",\"file\":" + Json(t.file) +
                    ",\"started\":" + Json(t.started) + ",\"ended\":" + JsonOrNull(t.ended) +
                    ",\"running\":" + (t.running ? "true" : "false") +
                    ",\"samples\":" + std::to_string(t.samples) + ",\"channels\":[";
    for (std::size_t i = 0; i < t.channels.size(); ++i)
        s += (i ? "," : "") + std::to_string(t.channels[i]);
    s += "],\"header\":{";
    for (std::size_t i = 0; i < t.header.size(); ++i)
        s += std::string(i ? "," : "") + "\"" + kStoredHeaderNames[i] + "\":" + Json(t.header[i]);
    return s + "},\"verdict\":" + JsonOrNull(t.verdict) + "}";
}

// Objects one to a line, in one JSON array.
template <class Item>
int PrintJsonArray(const std::vector<Item>& items, std::string (*json)(const Item&)) {
    // Separates items by ",\n " so each object sits on its own line. An empty vector prints "[]".
    // A failed write returns kExitFailed.
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ",\n " : "") + json(items[i]);
    return PrintLine(stdout, out + "]") ? kExitOk : kExitFailed;
}

int List(CTestStore& store, bool json) {
    std::vector<CStoredTest> tests;
    std::string error;
    if (!store.List(&tests, &error))
        return Fail(kName, "cannot read the store: " + error, kExitStore);
    if (json)
        return PrintJsonArray(tests, TestJson);
    // The tab-separated columns are id, start, station, model, sample count, channel count,
    // header[4], header[2], and "running" or the verdict. The loop stops at the first failed
    // write.
    for (const CStoredTest& t : tests) {
        const std::string line = t.id + "\t" + t.started + "\t" + t.station + "\t" + t.model +
                                 "\t" + std::to_string(t.samples) + "\t" +
                                 std::to_string(t.channels.size()) + "\t" + t.header[4] + "\t" +
                                 t.header[2] + "\t" + (t.running ? "running" : t.verdict);
        if (!PrintLine(stdout, line))
            return kExitFailed;
    }
    return kExitOk;
}

// A file's recording ended when the file was last written; it began its last sample's elapsed
// time before that.
CTestOrigin FileOrigin(const std::string& path, const CRecordingStore& rec) {
    CTestOrigin origin;
    std::error_code ec;
    // If the path cannot be made absolute, it is stored as given.
    origin.file = std::filesystem::absolute(path, ec).string();
    if (ec)
        origin.file = path;
    const auto written = std::filesystem::last_write_time(path, ec);
    // If the file's time cannot be read, now is used as the end instead.
    const std::int64_t end = ec ? std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count()
                                : std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::file_clock::to_sys(written).time_since_epoch())
                                      .count();
    // started is end less the last sample's elapsed time: a file written at T with a last sample
    // at 3600 s started at T-3600.
    const std::int32_t elapsed = rec.m_sampleTime[rec.m_lastIndex];
    origin.ended = IsoLocalTime(end);
    origin.started = IsoLocalTime(end - elapsed);
    // The interval comes from the first two samples, and only when there are at least two and the
    // second is later. Otherwise it stays unset.
    if (rec.m_lastIndex >= 1 && rec.m_sampleTime[1] > rec.m_sampleTime[0])
        origin.intervalSeconds = rec.m_sampleTime[1] - rec.m_sampleTime[0];
    return origin;
}

int Add(CTestStore& store, const std::vector<std::string>& files) {
    // Each file is handled on its own, so one bad file does not stop the rest. status keeps the
    // code of the first failure.
    int status = kExitOk;
    for (const std::string& path : files) {
        Input input;
        if (const int s = ReadInput(kName, path, FileKind::kUnknown, &input); s != kExitOk) {
            status = status == kExitOk ? s : status;
            continue;
        }
        std::string id, error;
        bool added = false;
        WarnAboutTestBlock(kName, path, input.info);
        CTestOrigin origin = FileOrigin(path, *input.store);
        origin.test = input.info.test;
        if (!store.AddRecording(*input.store, input.model, origin, &id, &added, &error)) {
            Fail(kName, path + ": " + error, kExitStore);
            status = status == kExitOk ? kExitStore : status;
            continue;
        }
        // Prints id, "added" or "already stored", and the path, tab-separated. A failed print here
        // does not change status.
        PrintLine(stdout, id + "\t" + (added ? "added" : "already stored") + "\t" + path);
    }
    return status;
}

int Export(CTestStore& store, const std::string& id, const std::string& out) {
    // The loaded settings are the recording that store.Load then fills.
    std::unique_ptr<CRecordingStore> rec = LoadSettings();
    int model = 0;
    std::optional<CRecordedTest> test;
    std::string error;
    if (!store.Load(id, *rec, &model, &test, &error))
        return Fail(kName, error, kExitInputUnreadable);
    // A stored test without a test block is written with a null test.
    const FileResult written = WriteRecordingFile(out, *rec, model, test ? &*test : nullptr);
    if (!written.Ok())
        return Fail(kName, written.message, FileExitStatus(written));
    return kExitOk;
}

int Sync(const std::string& local, const std::string& server) {
    CCopyReport report;
    bool reached = false;
    std::string error;
    // Flushes after every progress line so the copy's progress shows at once when the output is
    // piped.
    const auto progress = [](const std::string& id, int copied, bool ended) {
        PrintLine(stdout,
                  id + "\t" + std::to_string(copied) + " samples" + (ended ? "\tended" : ""));
        std::fflush(stdout);
    };
    const bool ok = CopyToServer(local, server, &report, &reached, &error, nullptr, progress);
    if (!ok)
        return Fail(kName, (reached ? "copy broke off: " : "") + error, kExitStore);
    PrintLine(stdout, "copied " + std::to_string(report.samples) + " samples of " +
                          std::to_string(report.tests) + " tests (" + std::to_string(report.ended) +
                          " ended, " + std::to_string(report.skipped) + " already there), " +
                          std::to_string(report.waiting) + " waiting");
    return kExitOk;
}

std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives one of three states: steady with its elapsed time, a rule not yet met, or no rule at all.
std::string SteadyText(const CRunningTest& r) {
    if (r.steadySince)
        return "steady since " + FormatElapsed(*r.steadySince);
    return r.hasRule ? "not steady yet" : "no rule";
}

std::string RunningJson(const CRunningTest& r) {
    const CStoredTest& t = r.test;
    std::string s = "{\"id\":" + Json(t.id) + ",\"station\":" + Json(t.station) +
                    ",\"model\":" + Json(t.model) + ",\"interval\":" +
                    (t.intervalSeconds ? std::to_string(*t.intervalSeconds) : "null") +
                    ",\"started\":" + Json(t.started) + ",\"file\":" + Json(t.file) +
                    ",\"elapsed\":" + std::to_string(r.newestElapsed) +
                    ",\"samples\":" + std::to_string(t.samples) + ",\"channels\":[";
    for (std::size_t i = 0; i < t.channels.size(); ++i)
        s += (i ? "," : "") + std::to_string(t.channels[i]);
    s += "],\"header\":{";
    for (std::size_t i = 0; i < t.header.size(); ++i)
        s += std::string(i ? "," : "") + "\"" + kStoredHeaderNames[i] + "\":" + Json(t.header[i]);
    s += "},\"hottest\":";
    // hottest below 0 means there is no hottest channel and gives null. Otherwise the channel is
    // printed from 1.
    if (r.hottest >= 0)
        s += "{\"channel\":" + std::to_string(r.hottest + 1) + ",\"name\":" + Json(r.hottestName) +
             ",\"reading\":" + ReadingText(r.hottestReading) + "}";
    else
        s += "null";
    s += std::string(",\"limit\":") + Json(LimitStateName(r.limit)) +
         ",\"steady_rule\":" + (r.hasRule ? "true" : "false") +
         ",\"steady_since\":" + (r.steadySince ? std::to_string(*r.steadySince) : "null") +
         ",\"silent\":" + (r.silent ? "true" : "false");
    return s + "}";
}

int Running(CTestWatch& watch, bool json) {
    std::vector<CRunningTest> rows;
    std::string error;
    if (!watch.Running(NowUnix(), &rows, &error))
        return Fail(kName, error, kExitStore);
    if (json)
        return PrintJsonArray(rows, RunningJson);
    // Same columns idea as list, plus elapsed time, the hottest channel and reading, the limit
    // state and the steady text. "station silent" is added only when it applies.
    for (const CRunningTest& r : rows) {
        const CStoredTest& t = r.test;
        const std::string hottest =
            r.hottest >= 0 ? r.hottestName + " " + ReadingText(r.hottestReading) : "-";
        const std::string line = t.id + "\t" + t.station + "\t" + t.model + "\t" + t.header[4] +
                                 "\t" + t.header[2] + "\t" + FormatElapsed(r.newestElapsed) + "\t" +
                                 std::to_string(t.samples) + "\t" + hottest + "\t" +
                                 LimitStateName(r.limit) + "\t" + SteadyText(r) +
                                 (r.silent ? "\tstation silent" : "");
        if (!PrintLine(stdout, line))
            return kExitFailed;
    }
    return kExitOk;
}

// How often follow looks for new samples: well within the shortest interval of one second.
constexpr int kFollowPollMs = 250;

// The samples of a running test as monitor prints them, from the first, until the test ends.
// A store that goes away is told once on standard error and opened again until it is back; a
// test that is taken out of it or found damaged ends the follow with the reason.
int Follow(const std::string& url, std::unique_ptr<CTestWatch> watch, const std::string& id) {
    // The loaded settings are the base recording that Start and More fill.
    std::unique_ptr<CRecordingStore> rec = LoadSettings();
    int model = 0;
    bool running = false;
    std::string error;
    if (!watch->Start(id, *rec, &model, &running, &error))
        return Fail(kName, error, kExitInputUnreadable);
    // At least one group is counted, so a recording with no used group still gets columns.
    const SampleRow row{*rec, ModelChannelCount(model, std::max(UsedGroupCount(*rec), 1))};
    // Prints samples from `from` through m_lastIndex inclusive, and returns false at the first
    // failed write.
    const auto print = [&](int from) {
        float values[kMaxChannels];
        for (int k = from; k <= rec->m_lastIndex; ++k) {
            for (int c = 0; c < kMaxChannels; ++c)
                values[c] = rec->Reading(c, k);
            if (!PrintLine(stdout, row.Line(rec->m_sampleTime[k], values, false)))
                return false;
        }
        return true;
    };
    if (!PrintLine(stdout, row.Header()) || !print(0))
        return kExitFailed;
    bool ended = !running, away = false;
    // StopRequested can end the loop because RunWatch installs the stop handlers before follow.
    while (!ended && !StopRequested()) {
        Sleep(kFollowPollMs);
        // watch is null only after an outage. The store is opened again on each poll until that
        // succeeds.
        if (!watch) {
            StoreFault fault = StoreFault::kNone;
            watch = CTestWatch::Open(url, &error, &fault);
            if (!watch)
                continue;
        }
        // The index before More is kept so that only the samples it added, from before+1 on, are
        // printed.
        const int before = rec->m_lastIndex;
        int added = 0;
        bool lost = false;
        if (!watch->More(id, *rec, &added, &ended, &error, &lost)) {
            // A test taken out of the store or damaged there does not come back by waiting.
            if (lost)
                return Fail(kName, error, kExitWrongFormat);
            // away makes the outage message show once per outage, not once per poll.
            if (!away)
                std::fprintf(stderr, "qmx-cli %s: store away (%s); trying again\n", kName,
                             error.c_str());
            away = true;
            // Dropping watch makes the next pass open the store again.
            watch.reset();
            continue;
        }
        if (away)
            std::fprintf(stderr, "qmx-cli %s: store back\n", kName);
        away = false;
        if (!print(before + 1))
            return kExitFailed;
    }
    return kExitOk;
}

// sync: the station's tests to the lab's server, from --store or config.ini.
int RunSync(const std::optional<std::string>& url, const std::optional<std::string>& local,
            const CStoreTarget& settings, const std::vector<std::string>& rest) {
    if (!rest.empty())
        return Fail(kName, "unexpected argument " + rest.front(), kExitUsage);
    if (!url && settings.serverUrl.empty())
        return Fail(kName,
                    "sync needs the server: --store postgresql://HOST/DB, or one in "
                    "config.ini [STORE] URL",
                    kExitUsage);
    // --store overrides the server from config.ini.
    const std::string server = url ? *url : settings.serverUrl;
    const auto isServer = [](const std::string& u) {
        // rfind(prefix, 0) == 0 is a starts-with test.
        return u.rfind("postgresql://", 0) == 0 || u.rfind("postgres://", 0) == 0;
    };
    if (!isServer(server))
        return Fail(kName, "sync copies to a server: --store postgresql://HOST/DB", kExitUsage);
    // The copy's notes live in the station's own file: a server cannot be the station's store.
    if (local && isServer(*local))
        return Fail(kName, "sync copies from the station's store: --local sqlite:PATH", kExitUsage);
    // The source is --local, else the default store when --store was given, because config.ini is
    // then never resolved and settings stays empty, else the configured local store.
    return Sync(local ? *local : url ? DefaultStoreUrl() : settings.localUrl, server);
}

// What is wrong with the arguments of an action other than sync; empty when nothing is.
std::string UsageProblem(const std::string& action, bool json,
                         const std::vector<std::string>& rest) {
    // The checks run in order and the first problem found is returned.
    if (json && action != "list" && action != "running")
        return "--json belongs to list and running";
    if ((action == "list" || action == "running") && !rest.empty())
        return "unexpected argument " + rest.front();
    if (action == "add" && rest.empty())
        return "give the recording files to add";
    if (action == "export" && rest.size() != 2)
        return "give ID and OUT.qmx";
    if (action == "follow" && rest.size() != 1)
        return "give the ID of one test to follow";
    return {};
}

// running and follow: what runs in the lab is read where every station copies it.
int RunWatch(const std::string& action, const std::string& readUrl, bool json,
             const std::vector<std::string>& rest) {
    // Only follow loops on StopRequested, so only it installs the stop handlers.
    if (action == "follow")
        InstallStopHandlers();
    std::string error;
    StoreFault fault = StoreFault::kNone;
    std::unique_ptr<CTestWatch> watch = CTestWatch::Open(readUrl, &error, &fault);
    if (!watch)
        return Fail(kName, error, fault == StoreFault::kBadUrl ? kExitUsage : kExitStore);
    if (action == "running")
        return Running(*watch, json);
    // rest[0] exists because UsageProblem required exactly one ID for follow.
    return Follow(readUrl, std::move(watch), rest[0]);
}

} // namespace

int RunTests(CArgs& args) {
    if (!LoadLanguage(args))
        return kExitFailed;
    bool missing = false;
    // Both URLs are taken before the action so that a missing value is reported first.
    const auto url = args.Value("--store", &missing);
    if (missing)
        return Fail(kName, "--store lacks its URL (sqlite:PATH or postgresql://HOST/DB)",
                    kExitUsage);
    const auto local = args.Value("--local", &missing);
    if (missing)
        return Fail(kName, "--local lacks its URL (sqlite:PATH)", kExitUsage);
    const bool json = args.Flag("--json");
    std::vector<std::string> rest = args.Rest();
    if (rest.empty())
        return Fail(kName,
                    "give list, add, export, sync, running or follow (see qmx-cli tests --help)",
                    kExitUsage);
    const std::string action = rest.front();
    rest.erase(rest.begin());
    if (action != "list" && action != "add" && action != "export" && action != "sync" &&
        action != "running" && action != "follow")
        return Fail(kName,
                    "unknown action " + action + " (list, add, export, sync, running or follow)",
                    kExitUsage);
    // --local is refused outside sync before config.ini is read.
    if (local && action != "sync")
        return Fail(kName, "--local belongs to sync", kExitUsage);
    // Without --store, the stores of config.ini: the station's own, and the lab's server if set.
    CStoreTarget settings;
    // config.ini's store settings are resolved only without --store. A bad [STORE] URL is
    // therefore a usage fault only when it is used.
    if (!url) {
        std::string why;
        if (!ResolveStoreTarget(ReadStoreSettings().url, &settings, &why))
            return Fail(kName, "config.ini [STORE] URL: " + why, kExitUsage);
    }
    if (action == "sync")
        return RunSync(url, local, settings, rest);
    if (const std::string problem = UsageProblem(action, json, rest); !problem.empty())
        return Fail(kName, problem, kExitUsage);
    // running and follow read the lab's store, from --store or LabStoreUrlOf, not the station's
    // own.
    if (action == "running" || action == "follow")
        return RunWatch(action, url ? *url : LabStoreUrlOf(settings), json, rest);

    std::string error;
    StoreFault fault = StoreFault::kNone;
    const std::string storeUrl = url ? *url : settings.localUrl;
    std::unique_ptr<CTestStore> store = CTestStore::Open(storeUrl, &error, &fault, action == "add");
    if (!store)
        return Fail(kName, error, fault == StoreFault::kBadUrl ? kExitUsage : kExitStore);
    if (action == "list")
        return List(*store, json);
    if (action == "add")
        return Add(*store, rest);
    // Only export is left here, and UsageProblem made sure of its two arguments.
    return Export(*store, rest[0], rest[1]);
}

} // namespace cli
