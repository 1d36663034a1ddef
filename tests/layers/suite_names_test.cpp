// A test suite belongs to one test program: ctest names a test by its suite, and a filter such as
// RecordTest.* in `make sanitize` must mean one set of tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(SuiteNames, EachSuiteIsDefinedInOneTestFolder) {
    static const std::regex kSuite(R"(^\s*(TEST|TEST_F|TEST_P|TYPED_TEST)\(\s*(\w+)\s*,)");
    const fs::path tests = fs::path(QMX_SOURCE_DIR) / "tests";
    std::map<std::string, std::set<std::string>> folders; // suite -> folders defining it
    for (const auto& entry : fs::recursive_directory_iterator(tests)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp")
            continue;
        const std::string folder = fs::relative(entry.path(), tests).begin()->string();
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, kSuite))
                folders[m[2]].insert(folder);
    }
    ASSERT_GT(folders.size(), 20u) << "the tests were not found at " << tests;
    for (const auto& [suite, where] : folders)
        EXPECT_EQ(where.size(), 1u)
            << suite << " is defined in " << ::testing::PrintToString(where);
}

} // namespace
