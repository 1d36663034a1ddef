// Reading config.ini as ReadConfig does, for a file that a person or a tool has grown to 1 MB
// and 10 MB: the program's settings first, then sections the program does not know.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "acquisition/store.h"
#include "config/config.h"

namespace {

// A program directory holding a config.ini of about the given size.
class LargeConfig {
public:
    // Builds a scratch program directory: g_programDir points at a fresh temporary directory, the
    // settings are read and written back with a marker name on channel 63, and unknown sections
    // are appended after them until the requested size is reached.
    explicit LargeConfig(std::size_t bytes) {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array;
        // without a directory the benchmark cannot run, hence the abort.
        char pattern[] = "/tmp/qmx-bench-config-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        m_dir = pattern;
        std::snprintf(g_programDir, sizeof g_programDir, "%s", m_dir.c_str());
        auto store = std::make_unique<CRecordingStore>();
        ReadConfig(*store);
        // BM_ReadLargeConfig looks for this marker after each read, which shows that the program's
        // own settings at the head of the file were still found.
        store->m_channelName[63] = "Last";
        WriteConfig(*store);
        std::ofstream out(ConfigPath(), std::ios::app | std::ios::binary);
        // Stops once at least the requested bytes are written, so a section may overshoot. Each
        // section is a header of 9 to 12 bytes plus ten 47-byte and ten 48-byte lines, about 960
        // bytes, so 1 MB takes about 1,090 sections.
        for (std::size_t written = 0, n = 0; written < bytes; ++n) {
            const std::string section = "[NOTES" + std::to_string(n) + "]\n";
            out << section;
            written += section.size();
            for (int k = 0; k < 20; ++k) {
                const std::string line =
                    "NOTE" + std::to_string(k) + "=" + std::string(40, 'x') + "\n";
                out << line;
                written += line.size();
            }
        }
    }
    // Clears g_programDir before removing the directory, so nothing run afterwards still points
    // into it.
    ~LargeConfig() {
        g_programDir[0] = '\0';
        std::filesystem::remove_all(m_dir);
    }

private:
    std::string m_dir;
};

void BM_ReadLargeConfig(benchmark::State& state) {
    // Shifting by 20 turns the argument into mebibytes, so Arg(10) asks for 10 × 1,048,576 bytes;
    // the file is built before timing starts.
    LargeConfig config(static_cast<std::size_t>(state.range(0)) << 20);
    auto store = std::make_unique<CRecordingStore>();
    for (auto _ : state) {
        if (!ReadConfig(*store) || store->m_channelName[63] != "Last")
            state.SkipWithError("config.ini was not read");
        benchmark::DoNotOptimize(store->m_channelName);
    }
}
BENCHMARK(BM_ReadLargeConfig)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_WriteLargeConfig(benchmark::State& state) {
    LargeConfig config(static_cast<std::size_t>(state.range(0)) << 20);
    auto store = std::make_unique<CRecordingStore>();
    // One untimed read fills the store from the large file, so every timed write starts from the
    // settings found there.
    ReadConfig(*store);
    for (auto _ : state) {
        if (!WriteConfig(*store))
            state.SkipWithError("config.ini was not written");
    }
}
BENCHMARK(BM_WriteLargeConfig)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
