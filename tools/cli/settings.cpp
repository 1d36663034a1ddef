/*
 * Prints the program's current settings as a config.ini on standard output. It loads them, writes
 * them with WriteConfigTo into a fresh temporary file, and copies that file out behind comment
 * lines naming where they were read from and where they would be written.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "cli.h"
#include "config/config.h"

namespace cli {

int RunSettings(CArgs& args) {
    if (!NoneLeft(args, "settings"))
        return kExitUsage;
    std::unique_ptr<CRecordingStore> store = LoadSettings();
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmx-settings-XXXXXX";
    // mkstemp replaces the XXXXXX in path in place. The descriptor is closed straight away because
    // WriteConfigTo takes a path.
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        return Fail("settings", "cannot create a temporary file in " + path, kExitFailed);
    ::close(fd);
    const bool written = WriteConfigTo(*store, path);
    std::FILE* f = written ? std::fopen(path.c_str(), "rb") : nullptr;
    if (f) {
        // Comment lines: the output stays a config.ini the program reads.
        const std::string source = ConfigSourcePath();
        std::printf("; read from %s\n", source.empty() ? "no file (the defaults)" : source.c_str());
        if (source != ConfigPath())
            std::printf("; written to %s\n", ConfigPath().c_str());
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            std::fwrite(buffer, 1, n, stdout);
        std::fclose(f);
    }
    ::unlink(path.c_str());
    return f ? kExitOk : Fail("settings", "cannot write the settings to " + path, kExitFailed);
}

} // namespace cli
