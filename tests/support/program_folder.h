// What window tests share without naming the toolkit: the test language library in a program
// folder of its own and a clock that does not sleep.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "platform/ui/winapp.h"

namespace uitest {

class NoSleepClock : public platform::IClock {
public:
    platform::LocalTime Now() override { return {2024, 5, 6, 7, 8, 9}; }
    void Sleep(int milliseconds) override { slept += milliseconds; }
    long slept = 0;
};

// A fresh program folder holding the test library under the given file names, and a fresh
// per-user configuration folder. The program behaves as if it lived there.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::vector<std::string>& libraryNames = {"QMXCsRes.so",
                                                                           "QMXEnRes.so"}) {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/qmx-ui-XXXXXX";
        dir = mkdtemp(pattern);
        for (const std::string& name : libraryNames)
            fs::copy_file(QMX_TEST_RES, dir + "/" + name);
        fs::create_directory(dir + "/config");
        const char* old = std::getenv("XDG_CONFIG_HOME");
        oldConfigHome = old ? old : "";
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        // The recovery folder of recordings without a file, the test's own.
        const char* oldData = std::getenv("XDG_DATA_HOME");
        oldDataHome = oldData ? oldData : "";
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        platform::SetModuleFileNameOverride(dir + "/qmx");
    }
    ~ProgramFolder() {
        platform::SetModuleFileNameOverride("");
        setenv("XDG_CONFIG_HOME", oldConfigHome.c_str(), 1);
        setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;

private:
    std::string oldConfigHome, oldDataHome;
};

// Loads the folder's English library and makes it the one every lookup goes to.
inline std::unique_ptr<platform::CResourceLibrary> InstallTestLibrary(const ProgramFolder& folder) {
    platform::EnsureGuiApplication();
    auto library = platform::CResourceLibrary::Load(folder.dir + "/QMXEnRes.so", nullptr);
    platform::AfxSetResourceHandle(library.get());
    return library;
}

} // namespace uitest
