// Arrows point down: every #include "..." of src/, tools/ and lang/ goes to its own folder or to
// a folder its row of kAllowed names. A new folder needs a row before its first include passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Who may include whom, besides its own folder. Folders are those of src/ (platform split in
// two), tools/cli, tools/sim, tools/icons and lang.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"platform/core", {}},
    {"platform/ui", {"platform/core"}},
    {"resources", {"platform/core"}}, // the framework's own ids come from there
    {"shared", {}},
    {"link", {"shared", "platform/core"}},
    {"acquisition", {"link", "shared", "resources", "platform/core"}},
    {"config", {"acquisition", "link", "shared", "resources", "platform/core"}},
    {"files", {"config", "acquisition", "shared", "resources", "platform/core"}},
    {"chart", {"config", "acquisition", "shared", "resources", "platform/core", "platform/ui"}},
    {"table", {"config", "acquisition", "shared", "resources", "platform/core", "platform/ui"}},
    {"app",
     {"chart", "table", "files", "config", "acquisition", "link", "shared", "resources",
      "platform/core", "platform/ui"}},
    {"tools/cli",
     {"chart", "files", "config", "acquisition", "link", "shared", "resources", "platform/core",
      "platform/ui"}},
    {"tools/sim", {"config", "link", "shared", "platform/core"}},
    {"tools/icons", {"platform/core"}},
    {"lang", {"resources", "platform/core"}},
};

// The folder a file belongs to, by its path below the root; "" when it is in none.
std::string FolderOf(const std::string& relative) {
    const fs::path p(relative);
    auto it = p.begin();
    if (it == p.end())
        return "";
    const std::string top = (it++)->string();
    if (top == "lang")
        return "lang";
    if (it == p.end() || std::next(it) == p.end())
        return ""; // a file directly in src/ or tools/
    const std::string second = it->string();
    if (top == "tools")
        return "tools/" + second;
    if (top != "src")
        return "";
    if (second == "platform") {
        ++it;
        return it == p.end() ? "" : "platform/" + it->string();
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
};

std::vector<Include> IncludesBelow(const fs::path& root, const std::string& top) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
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
                found.push_back({fs::relative(entry.path(), root).generic_string(), n, m[1]});
    }
    return found;
}

// The file an include names, below the root: beside the includer first, then from src/ (lang
// also from lang/, its own include root); "" when it names no file of the tree.
std::string Resolve(const fs::path& root, const Include& inc) {
    std::vector<fs::path> bases = {fs::path(inc.file).parent_path(), "src"};
    if (FolderOf(inc.file) == "lang")
        bases.push_back("lang");
    for (const fs::path& base : bases) {
        const fs::path candidate = (base / inc.target).lexically_normal();
        if (fs::is_regular_file(root / candidate))
            return candidate.generic_string();
    }
    return "";
}

TEST(IncludeOrder, EveryIncludePointsDown) {
    const fs::path root = QMX_SOURCE_DIR;
    std::vector<Include> includes;
    for (const char* top : {"src", "tools", "lang"}) {
        std::vector<Include> more = IncludesBelow(root, top);
        includes.insert(includes.end(), more.begin(), more.end());
    }
    ASSERT_GT(includes.size(), 100u) << "the tree was not found at " << root;
    for (const Include& inc : includes) {
        const std::string from = FolderOf(inc.file);
        const std::string target = Resolve(root, inc);
        const std::string where = inc.file + ":" + std::to_string(inc.line) + ": " + inc.target;
        if (target.empty()) {
            ADD_FAILURE() << where << ": names no file of the tree";
            continue;
        }
        const std::string reason = Verdict(from, FolderOf(target));
        EXPECT_EQ(reason, "") << where;
    }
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(Verdict(FolderOf(c.from), FolderOf(c.to)).empty(), c.allowed)
            << c.from << " -> " << c.to;
}

} // namespace
