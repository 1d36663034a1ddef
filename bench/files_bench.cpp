// Files at full capacity (64 used channels, 65,530 samples): saving and opening a recording,
// each beside the same number of bytes written or read with one system call in the same run;
// and the spreadsheet export.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "acquisition/store.h"
#include "files/background_save.h"
#include "files/recording_file.h"
#include "files/spreadsheet_text.h"
#include "full_store.h"
#include "platform/core/reslib.h"

namespace {

std::string Path(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

const std::string& FullFileBytes() {
    static const std::string bytes = EncodeRecording(FullStore(), kModelQMX);
    return bytes;
}

void BM_SaveRecording(benchmark::State& state) {
    const std::string path = Path("qmx-bench-save.qmx");
    for (auto _ : state)
        if (!WriteRecordingFile(path, FullStore(), kModelQMX).Ok())
            state.SkipWithError("cannot write");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FullFileBytes().size()));
    ::unlink(path.c_str());
}
BENCHMARK(BM_SaveRecording)->Unit(benchmark::kMillisecond);

// What an auto-save costs the window's thread at full capacity: the copy of the bytes that the
// worker then writes (the write itself is not timed).
void BM_AutoSaveHandOver(benchmark::State& state) {
    const std::string path = Path("qmx-bench-autosave.qmx");
    CBackgroundSave saver;
    for (auto _ : state) {
        if (!saver.Start(path, FullStore(), kModelQMX))
            state.SkipWithError("a write was still under way");
        state.PauseTiming();
        saver.Wait();
        if (!saver.TakeResult().value_or(FileResult{}).Ok())
            state.SkipWithError("cannot write");
        state.ResumeTiming();
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_AutoSaveHandOver)->Unit(benchmark::kMillisecond);

// The same bytes in one write call; with sync = 1 also synced, as a save must be.
void BM_WriteBytesOneCall(benchmark::State& state) {
    const std::string path = Path("qmx-bench-write.bin");
    const std::string& bytes = FullFileBytes();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("cannot write");
        if (state.range(0))
            ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    ::unlink(path.c_str());
}
BENCHMARK(BM_WriteBytesOneCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenRecording(benchmark::State& state) {
    const std::string path = Path("qmx-bench-open.qmx");
    if (!WriteRecordingFile(path, FullStore(), kModelQMX).Ok())
        state.SkipWithError("cannot write");
    auto store = std::make_unique<CRecordingStore>();
    for (auto _ : state) {
        if (!ReadRecordingFile(path, *store).Ok())
            state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(store->m_reading);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(FullFileBytes().size()));
    ::unlink(path.c_str());
}
BENCHMARK(BM_OpenRecording)->Unit(benchmark::kMillisecond);

void BM_ReadBytesOneCall(benchmark::State& state) {
    const std::string path = Path("qmx-bench-read.bin");
    const std::string& bytes = FullFileBytes();
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("cannot write");
        ::close(fd);
    }
    auto buffer = std::make_unique<char[]>(bytes.size());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (::read(fd, buffer.get(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("cannot read");
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    ::unlink(path.c_str());
}
BENCHMARK(BM_ReadBytesOneCall)->Unit(benchmark::kMillisecond);

void BM_ExportSpreadsheet(benchmark::State& state) {
    // The reading texts come from the language library beside the benchmark.
    static auto library = platform::CResourceLibrary::Load("QMXEnRes.dll", nullptr);
    platform::AfxSetResourceHandle(library.get());
    const std::string path = Path("qmx-bench-export.xls");
    for (auto _ : state)
        if (!ExportSpreadsheetText(path, FullStore()).Ok())
            state.SkipWithError("cannot write");
    ::unlink(path.c_str());
}
BENCHMARK(BM_ExportSpreadsheet)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Beside an open: the file read whole into memory, and bytes already in memory decoded into the
// store (what `qmx-cli convert` does).
void BM_OpenParts(benchmark::State& state) {
    const std::string path = Path("qmx-bench-parts.qmx");
    if (!WriteRecordingFile(path, FullStore(), kModelQMX).Ok())
        state.SkipWithError("cannot write");
    auto store = std::make_unique<CRecordingStore>();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            platform::CFileContents file;
            benchmark::DoNotOptimize(file.Read(path, kMaxFileBytes));
        } else {
            benchmark::DoNotOptimize(DecodeRecording(FullFileBytes(), "x", *store).Ok());
        }
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_OpenParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
