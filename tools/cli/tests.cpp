// tests: the store of tests from the command line (list, add, export).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "files/file_io.h"
#include "files/file_kind.h"
#include "files/recording_file.h"
#include "store/test_store.h"

namespace cli {
namespace {

constexpr const char* kName = "tests";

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

std::string JsonOrNull(const std::string& text) { return text.empty() ? "null" : Json(text); }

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
    return s + "}}";
}

int List(CTestStore& store, bool json) {
    std::vector<CStoredTest> tests;
    std::string error;
    if (!store.List(&tests, &error))
        return Fail(kName, error, kExitStore);
    if (json) {
        std::string out = "[";
        for (std::size_t i = 0; i < tests.size(); ++i)
            out += (i ? ",\n " : "") + TestJson(tests[i]);
        return PrintLine(stdout, out + "]") ? kExitOk : kExitFailed;
    }
    for (const CStoredTest& t : tests) {
        const std::string line = t.id + "\t" + t.started + "\t" + t.station + "\t" + t.model +
                                 "\t" + std::to_string(t.samples) + "\t" +
                                 std::to_string(t.channels.size()) + "\t" + t.header[4] + "\t" +
                                 t.header[2] + (t.running ? "\trunning" : "");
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
    origin.file = std::filesystem::absolute(path, ec).string();
    if (ec)
        origin.file = path;
    const auto written = std::filesystem::last_write_time(path, ec);
    const std::int64_t end = ec ? std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count()
                                : std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::file_clock::to_sys(written).time_since_epoch())
                                      .count();
    const std::int32_t elapsed = rec.m_sampleTime[rec.m_lastIndex];
    origin.ended = IsoLocalTime(end);
    origin.started = IsoLocalTime(end - elapsed);
    if (rec.m_lastIndex >= 1 && rec.m_sampleTime[1] > rec.m_sampleTime[0])
        origin.intervalSeconds = rec.m_sampleTime[1] - rec.m_sampleTime[0];
    return origin;
}

int Add(CTestStore& store, const std::vector<std::string>& files) {
    int status = kExitOk;
    for (const std::string& path : files) {
        Input input;
        if (const int s = ReadInput(kName, path, FileKind::kUnknown, &input); s != kExitOk) {
            status = status == kExitOk ? s : status;
            continue;
        }
        std::string id, error;
        bool added = false;
        if (!store.AddRecording(*input.store, input.model, FileOrigin(path, *input.store), &id,
                                &added, &error)) {
            Fail(kName, path + ": " + error, kExitStore);
            status = status == kExitOk ? kExitStore : status;
            continue;
        }
        PrintLine(stdout, id + "\t" + (added ? "added" : "already stored") + "\t" + path);
    }
    return status;
}

int Export(CTestStore& store, const std::string& id, const std::string& out) {
    std::unique_ptr<CRecordingStore> rec = LoadSettings();
    int model = 0;
    std::string error;
    if (!store.Load(id, *rec, &model, &error))
        return Fail(kName, error, kExitInputUnreadable);
    const FileResult written = WriteRecordingFile(out, *rec, model);
    if (!written.Ok())
        return Fail(kName, written.message, FileExitStatus(written));
    return kExitOk;
}

} // namespace

int RunTests(CArgs& args) {
    if (!LoadLanguage(args))
        return kExitFailed;
    bool missing = false;
    const auto url = args.Value("--store", &missing);
    if (missing)
        return Fail(kName, "--store lacks its URL (sqlite:PATH)", kExitUsage);
    const bool json = args.Flag("--json");
    std::vector<std::string> rest = args.Rest();
    if (rest.empty())
        return Fail(kName, "give list, add or export (see qmx-cli tests --help)", kExitUsage);
    const std::string action = rest.front();
    rest.erase(rest.begin());
    if (action != "list" && action != "add" && action != "export")
        return Fail(kName, "unknown action " + action + " (list, add or export)", kExitUsage);
    if (json && action != "list")
        return Fail(kName, "--json belongs to list", kExitUsage);
    if (action == "list" && !rest.empty())
        return Fail(kName, "unexpected argument " + rest.front(), kExitUsage);
    if (action == "add" && rest.empty())
        return Fail(kName, "give the recording files to add", kExitUsage);
    if (action == "export" && rest.size() != 2)
        return Fail(kName, "give ID and OUT.qmx", kExitUsage);

    std::string error;
    StoreFault fault = StoreFault::kNone;
    std::unique_ptr<CTestStore> store =
        CTestStore::Open(url ? *url : DefaultStoreUrl(), &error, &fault);
    if (!store)
        return Fail(kName, error, fault == StoreFault::kBadUrl ? kExitUsage : kExitStore);
    if (action == "list")
        return List(*store, json);
    if (action == "add")
        return Add(*store, rest);
    return Export(*store, rest[0], rest[1]);
}

} // namespace cli
