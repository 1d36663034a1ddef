// Arrows point down: every #include of src/, tools/, lang/, tests/, bench/ and fuzz/ that names a
// file of the tree, in quotes or in angle brackets (src/ is a public include folder), goes to its
// own folder or to a folder its row of kAllowed names. Every other <...> is the C++ library's or
// one kSystemAllowed grants to the place. A new folder needs a row before its first include passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Folders = std::set<std::string>;

Folders Join(std::initializer_list<Folders> parts) {
    Folders all;
    for (const Folders& part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// What the libraries qmx_core, qmx_chart and qmx_app are made of: a test program may include
// what the library it links holds.
const Folders kCoreLib = {"shared", "acquisition", "link",      "config",
                          "rise",   "files",       "resources", "platform/core"};
const Folders kChartLib = Join({kCoreLib, {"chart", "platform/ui"}});
const Folders kAppLib = Join({kChartLib, {"table", "app", "store"}});

// Who may include whom, besides its own folder. Folders are those of src/ (platform split into
// its folders, platform/testing among them: the test support, which the product does not link),
// tools/cli, tools/sim, tools/icons, lang, each folder of tests/, bench and fuzz. Helpers that more
// than one test folder uses live in tests/support.
const std::map<std::string, Folders> kAllowed = {
    {"platform/core", {}},
    {"platform/ui", {"platform/core"}},
    {"platform/pdf", {"platform/ui", "platform/core"}}, // draws the pages ui's CDC hands it
    {"platform/db", {"platform/core"}},
    {"platform/testing", {"platform/ui", "platform/core"}}, // and ui's private headers
    {"resources", {"platform/core"}}, // the framework's own ids come from there
    {"shared", {}},
    {"link", {"shared", "platform/core"}},
    {"acquisition", {"link", "shared", "resources", "platform/core"}},
    {"config", {"rise", "acquisition", "link", "shared", "resources", "platform/core"}},
    {"rise", {"acquisition", "shared", "platform/core"}}, // pure computation over the store
    {"files", {"rise", "config", "acquisition", "shared", "resources", "platform/core"}},
    // The store of tests (test_store, live_writer, server_copy, test_watch, watch_poller,
    // archive_list) keeps recordings and reaches the database through platform/db only.
    {"store",
     {"files", "rise", "config", "acquisition", "shared", "resources", "platform/core",
      "platform/db"}},
    {"chart",
     {"rise", "config", "acquisition", "shared", "resources", "platform/core", "platform/ui"}},
    {"table",
     {"rise", "config", "acquisition", "shared", "resources", "platform/core", "platform/ui"}},
    {"app",
     {"store", "chart", "table", "files", "rise", "config", "acquisition", "link", "shared",
      "resources", "platform/core", "platform/ui"}},
    // qmx-cli: commands.cpp's table of commands, each command in a file of its own.
    {"tools/cli",
     {"store", "chart", "files", "rise", "config", "acquisition", "link", "shared", "resources",
      "platform/core", "platform/ui", "platform/pdf"}},
    {"tools/sim", {"config", "link", "shared", "platform/core"}},
    {"tools/icons", {"platform/core"}},
    {"lang", {"resources", "platform/core"}},
    {"tests/common", {}},
    // Each helper here includes only what the test programs that use it link.
    {"tests/support", Join({kCoreLib, {"platform/ui", "platform/db", "tools/sim"}})},
    {"tests/layers", {}},
    {"tests/platform",
     {"platform/core", "platform/ui", "platform/pdf", "platform/testing", "resources",
      "tests/support"}},
    {"tests/lang", kCoreLib},
    {"tests/rise", Join({kCoreLib, {"tools/sim", "tests/support"}})},
    {"tests/config", Join({kCoreLib, {"tests/support"}})},
    {"tests/acquisition", Join({kCoreLib, {"tests/support"}})},
    {"tests/link", Join({kCoreLib, {"tools/sim", "tests/support"}})}, // the in-process instrument
    {"tests/files", Join({kCoreLib, {"fuzz", "tests/support"}})},
    {"tests/chart", kChartLib},
    {"tests/store", Join({kCoreLib, {"store", "platform/db", "tests/support"}})},
    // The commands over the in-process instrument; the report's page on both PDF writers.
    {"tests/tools",
     Join({kChartLib,
           {"store", "platform/db", "platform/pdf", "tools/cli", "tools/sim", "tests/support"}})},
    // What only a real pseudo-terminal and a process show (ctest -L pty).
    {"tests/pty", Join({kChartLib, {"store", "tools/cli", "tools/sim", "tests/support"}})},
    {"tests/table", Join({kAppLib, {"platform/testing"}})},
    {"tests/app", Join({kAppLib, {"platform/testing", "store", "tests/support"}})},
    {"bench",
     Join(
         {kAppLib, {"platform/testing", "platform/pdf", "store", "platform/db", "tests/support"}})},
    {"fuzz", kCoreLib},
};

// ui's private headers (*_p.h) show what stands behind a window or a page; beyond ui only these
// folders see them: the PDF pages, the test support that drives the widgets, the layer's tests.
const Folders kUiPrivateAllowed = {"platform/ui", "platform/pdf", "platform/testing",
                                   "tests/platform"};

// Headers outside the tree and the C++ library, by the places (a folder or a file below the root,
// and everything below it) that may include them. "Qt" stands for every <Q...> header.
const std::map<std::string, Folders> kSystemAllowed = {
    {"src/platform/core",
     {"dirent.h", "dlfcn.h", "fcntl.h", "iconv.h", "locale.h", "poll.h", "pty.h", "pwd.h",
      "sys/eventfd.h", "sys/file.h", "sys/ioctl.h", "sys/stat.h", "time.h", "unistd.h"}},
    // Line settings: the serial port and the pseudo-terminal only.
    {"src/platform/core/serial_device.cpp", {"termios.h"}},
    {"src/platform/core/pty.cpp", {"termios.h"}},
    {"src/platform/db", {"Qt"}},                         // the toolkit's SQL module
    {"src/platform/db/pg_database.cpp", {"libpq-fe.h"}}, // PostgreSQL
    {"src/platform/ui", {"Qt", "emmintrin.h", "fcntl.h", "pwd.h", "sys/stat.h", "unistd.h"}},
    {"src/chart", {"emmintrin.h", "immintrin.h"}},        // the curve kernels
    {"src/files", {"emmintrin.h"}},                       // the record scan
    {"src/platform/pdf", {"Qt"}},                         // fonts for the PDF output
    {"src/platform/testing", {"Qt"}},                     // drives the widgets behind windows
    {"src/platform/pdf/pdf_document_p.h", {"zlib.h"}},    // the program's own PDF streams
    {"src/platform/core/workbook.cpp", {"xlsxwriter.h"}}, // .xlsx export
    {"tests/files/zip_entry.h", {"zlib.h"}},              // a look inside a workbook
    {"src/app/view_files.cpp", {"strings.h"}},
    {"tools/cli", {"strings.h", "unistd.h"}},
    {"tools/sim", {"fcntl.h", "poll.h", "sys/stat.h", "unistd.h"}},
    {"tools/icons", {"Qt"}},
    {"tests",
     {"gtest/gtest.h", "gmock/gmock.h", "fcntl.h", "poll.h", "sys/resource.h", "sys/stat.h",
      "sys/wait.h", "unistd.h"}},
    {"tests/support/pg_server.cpp", {"pwd.h", "signal.h", "sys/file.h"}}, // one initdb at a time
    {"tests/store/server_copy_test.cpp", {"signal.h"}},
    {"tests/platform", {"Qt", "langinfo.h", "locale.h"}}, // the layer's own tests see widgets
    {"tests/link/serial_port_test.cpp", {"termios.h"}},
    {"tests/pty/cli_pty_test.cpp", {"sys/file.h", "sys/ioctl.h"}}, // the port's exclusive claim
    {"bench", {"benchmark/benchmark.h", "fcntl.h", "unistd.h"}},
};

const char* const kTops[] = {"src", "tools", "lang", "tests", "bench", "fuzz"};

// The folder a file belongs to, by its path below the root; "" when it is in none.
std::string FolderOf(const std::string& relative) {
    const fs::path p(relative);
    auto it = p.begin();
    if (it == p.end())
        return "";
    const std::string top = (it++)->string();
    if (top == "lang" || top == "bench" || top == "fuzz")
        return top;
    if (it == p.end() || std::next(it) == p.end())
        return ""; // a file directly in src/, tools/ or tests/
    const std::string second = it->string();
    if (top == "tools" || top == "tests")
        return top + "/" + second;
    if (top != "src")
        return "";
    if (second == "platform") {
        ++it;
        if (it == p.end())
            return "";
        return "platform/" + it->string();
    }
    return second;
}

// "" when from may include to, else the reason it may not.
std::string Verdict(const std::string& from, const std::string& to) {
    if (from == to)
        return "";
    auto row = kAllowed.find(from);
    if (row == kAllowed.end())
        return "folder " + from + " has no row in kAllowed";
    if (row->second.count(to))
        return "";
    return from + " may not include " + to;
}

struct Include {
    std::string file; // below the root
    int line;
    std::string target; // as written
    bool angled;        // <...> rather than "..."
};

std::vector<Include> IncludesBelow(const fs::path& root, const std::string& top) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        std::string text;
        std::smatch m;
        for (int n = 1; std::getline(in, text); ++n)
            if (std::regex_search(text, m, kInclude))
                found.push_back(
                    {fs::relative(entry.path(), root).generic_string(), n, m[2], m[1] == "<"});
    }
    return found;
}

// The file an include names, below the root: beside the includer first (quotes only), then from
// the include folders of the includer's build ("" for the root); "" when it names no file of the
// tree.
std::string Resolve(const fs::path& root, const Include& inc) {
    std::vector<fs::path> bases;
    if (!inc.angled)
        bases.push_back(fs::path(inc.file).parent_path());
    const std::string top = fs::path(inc.file).begin()->string();
    if (top == "tests")
        bases.insert(bases.end(), {"tests", "src", "tools", ""});
    else if (top == "fuzz")
        bases.insert(bases.end(), {"", "src"});
    else if (top == "lang")
        bases.insert(bases.end(), {"src", "lang"});
    else if (top == "bench") // and tests/ for the PostgreSQL server the tests start too
        bases.insert(bases.end(), {"src", "tests"});
    else
        bases.push_back("src");
    for (const fs::path& base : bases) {
        const fs::path candidate = (base / inc.target).lexically_normal();
        if (fs::is_regular_file(root / candidate))
            return candidate.generic_string();
    }
    return "";
}

bool IsBelow(const std::string& file, const std::string& place) {
    return file == place || file.starts_with(place + "/");
}

// "" when a header from outside the tree may be included by the file, else the reason.
std::string SystemVerdict(const std::string& file, const std::string& header) {
    // <vector>, <cstdio>: the C++ library, for everyone.
    if (header.find_first_of("./") == std::string::npos && header[0] >= 'a' && header[0] <= 'z')
        return "";
    const std::string name = header[0] == 'Q' ? "Qt" : header;
    for (const auto& [place, headers] : kSystemAllowed)
        if (IsBelow(file, place) && headers.count(name))
            return "";
    return file + " may not include <" + header + ">: not in kSystemAllowed for its place";
}

bool IsUiPrivate(const std::string& file) {
    return IsBelow(file, "src/platform/ui") && file.ends_with("_p.h");
}

// "" when the include is allowed, else the reason.
std::string Check(const fs::path& root, const Include& inc) {
    const std::string target = Resolve(root, inc);
    if (!target.empty()) {
        const std::string from = FolderOf(inc.file);
        if (IsUiPrivate(target) && !kUiPrivateAllowed.count(from))
            return from + " may not include ui's private " + target;
        return Verdict(from, FolderOf(target));
    }
    if (inc.angled)
        return SystemVerdict(inc.file, inc.target);
    return "names no file of the tree";
}

TEST(IncludeOrder, EveryIncludePointsDown) {
    const fs::path root = QMX_SOURCE_DIR;
    std::vector<Include> includes;
    for (const char* top : kTops) {
        std::vector<Include> more = IncludesBelow(root, top);
        includes.insert(includes.end(), more.begin(), more.end());
    }
    ASSERT_GT(includes.size(), 100u) << "the tree was not found at " << root;
    for (const Include& inc : includes)
        EXPECT_EQ(Check(root, inc), "") << inc.file << ":" << inc.line << ": " << inc.target;
}

TEST(IncludeOrder, UpwardAndUnknownIncludesAreRefused) {
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"src/link/protocol.cpp", "src/shared/qmx.h", true},
        {"src/link/protocol.cpp", "src/acquisition/store.h", false},
        {"src/link/serial_port.cpp", "src/config/config.h", false},
        {"src/acquisition/store.cpp", "src/config/config.h", false},
        {"src/config/config.cpp", "src/acquisition/mailbox.h", true},
        {"src/shared/qmx.h", "src/platform/core/clock.h", false},
        {"src/platform/core/clock.cpp", "src/acquisition/store.h", false},
        {"src/platform/ui/frame.cpp", "src/resources/resource.h", false},
        {"src/resources/resource.h", "src/platform/core/afxres.h", true},
        {"src/chart/layout.cpp", "src/table/list.h", false},
        {"src/app/view.cpp", "src/chart/layout.h", true},
        {"tools/sim/main.cpp", "src/acquisition/store.h", false},
        {"src/newfolder/x.cpp", "src/shared/qmx.h", false},
        // The store reaches the database through the platform's interface only.
        {"src/store/test_store.cpp", "src/platform/db/database.h", true},
        {"src/files/recording_file.cpp", "src/store/test_store.h", false},
        {"src/app/view.cpp", "src/platform/db/database.h", false},
        {"src/platform/db/database.cpp", "src/platform/ui/dc.h", false},
        // The test support is for tests and benchmarks only.
        {"src/app/view.cpp", "src/platform/testing/testing.h", false},
        {"src/platform/ui/wnd.cpp", "src/platform/testing/testing.h", false},
        {"tests/app/view_test.cpp", "src/platform/testing/testing.h", true},
        {"bench/table_bench.cpp", "src/platform/testing/testing.h", true},
        // A test program reaches only what the library it links holds.
        {"tests/link/protocol_test.cpp", "src/chart/layout.h", false},
        {"tests/chart/draw_test.cpp", "src/app/view.h", false},
        {"fuzz/fuzz_targets.h", "src/platform/ui/dc.h", false},
        {"tests/newfolder/x_test.cpp", "src/shared/qmx.h", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Verdict(FolderOf(c.from), FolderOf(c.to)).empty(), c.allowed)
            << c.from << " -> " << c.to;
}

TEST(IncludeOrder, UiPrivateHeadersOnlyWhereGranted) {
    const fs::path root = QMX_SOURCE_DIR;
    const struct {
        Include inc;
        bool allowed;
    } cases[] = {
        {{"src/platform/ui/frame.cpp", 1, "qtwnd_p.h", false}, true},
        {{"src/platform/testing/testing.cpp", 1, "platform/ui/listview_p.h", false}, true},
        {{"src/platform/pdf/pdf_writer.cpp", 1, "platform/ui/pdf_page_p.h", false}, true},
        {{"tests/platform/dialog_test.cpp", 1, "platform/ui/qtwnd_p.h", false}, true},
        // Folders that may include ui's public headers still may not look behind them.
        {{"src/chart/chart_draw.cpp", 1, "platform/ui/dc_p.h", false}, false},
        {{"src/app/view.cpp", 1, "platform/ui/qtwnd_p.h", true}, false},
        {{"tests/app/view_test.cpp", 1, "platform/ui/qtwnd_p.h", false}, false},
        {{"bench/table_bench.cpp", 1, "platform/ui/listview_p.h", false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(root, c.inc).empty(), c.allowed) << c.inc.file << " -> " << c.inc.target;
}

TEST(IncludeOrder, AngledIncludesAreCheckedToo) {
    const fs::path root = QMX_SOURCE_DIR;
    const struct {
        Include inc;
        bool allowed;
    } cases[] = {
        // src/ is an include folder of every program: our own headers in <...> obey the arrows.
        {{"src/link/protocol.cpp", 1, "app/view.h", true}, false},
        {{"src/app/view_files.cpp", 1, "app/view.h", true}, true},
        {{"src/shared/qmx.cpp", 1, "platform/testing/testing.h", true}, false},
        // Headers from outside the tree only where their row grants them.
        {{"src/acquisition/store.cpp", 1, "termios.h", true}, false},
        {{"src/link/serial_port.cpp", 1, "termios.h", true}, false},
        {{"src/platform/core/serial_device.cpp", 1, "termios.h", true}, true},
        {{"src/platform/core/clock.cpp", 1, "termios.h", true}, false},
        {{"src/chart/layout.cpp", 1, "QWidget", true}, false},
        {{"src/platform/ui/dc.cpp", 1, "QPainter", true}, true},
        {{"src/platform/db/database.cpp", 1, "QSqlQuery", true}, true},
        {{"src/store/test_store.cpp", 1, "QSqlDatabase", true}, false},
        {{"src/store/test_store.cpp", 1, "sqlite3.h", true}, false},
        {{"tests/app/view_test.cpp", 1, "QWidget", true}, false},
        {{"src/config/config.cpp", 1, "gtest/gtest.h", true}, false},
        {{"tests/config/config_test.cpp", 1, "gtest/gtest.h", true}, true},
        {{"src/files/archive.cpp", 1, "vector", true}, true},
        // A quoted name that is no file of the tree.
        {{"src/files/archive.cpp", 1, "nowhere.h", false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(root, c.inc).empty(), c.allowed) << c.inc.file << " -> " << c.inc.target;
}

} // namespace
