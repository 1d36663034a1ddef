// Every test program finds the build's programs and libraries, and keeps whatever Qt writes in
// throw-away folders, whether CTest starts it or a person runs it by hand. Variables already set
// win.
#include <cstdlib>
#include <filesystem>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QMX_BIN_DIR", QMX_TEST_BIN_DIR, 0);
        setenv("QMX_SIM", QMX_TEST_SIM, 0);
        setenv("QMX_CLI", QMX_TEST_CLI, 0);
        setenv("XDG_CONFIG_HOME", QMX_TEST_HOME "/config", 0);
        setenv("XDG_RUNTIME_DIR", QMX_TEST_HOME "/runtime", 0);
        setenv("XDG_DATA_HOME", QMX_TEST_HOME "/data", 1); // never the user's own store
        std::error_code ignored;
        std::filesystem::create_directories(std::getenv("XDG_CONFIG_HOME"), ignored);
        std::filesystem::create_directories(std::getenv("XDG_RUNTIME_DIR"), ignored);
        std::filesystem::permissions(std::getenv("XDG_RUNTIME_DIR"),
                                     std::filesystem::perms::owner_all, ignored);
    }
} g_testEnvironment;

} // namespace
