/*
 * Replays stored fuzz inputs through the reader entry points and checks that the corpus files
 * decode. For each reader, the files in QMX_FUZZ_DIR's corpus and crashes folders under that
 * reader's name are read whole and passed to its fuzz function, which must return true; entries
 * that are not regular files and names that begin with a dot are skipped. The second test walks
 * every corpus subfolder and picks the decoder from the folder's name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_targets.h"

namespace {

// Every file of the corpus and every crash ever found, fed to the reader's fuzz entry.
TEST(FuzzReplay, CorpusAndCrashesReadSafely) {
    const struct {
        const char* reader;
        bool (*entry)(const std::uint8_t*, std::size_t);
    } readers[] = {{"recording", fuzz::ReadRecording},
                   {"spreadsheet", fuzz::ReadSpreadsheet},
                   {"udisk", fuzz::ReadUdisk}};
    for (const auto& r : readers) {
        int corpus = 0;
        for (const char* folder : {"corpus", "crashes"}) {
            const std::filesystem::path dir =
                std::filesystem::path(QMX_FUZZ_DIR) / folder / r.reader;
            // A missing folder is skipped, e.g. when no crash was saved for a reader; the corpus
            // count below still catches a missing corpus.
            if (!std::filesystem::exists(dir))
                continue;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.')
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), {});
                EXPECT_TRUE(
                    r.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
                    << entry.path();
                // Only corpus files count toward the minimum of three; crash files are replayed
                // but not counted.
                corpus += std::string(folder) == "corpus";
            }
        }
        EXPECT_GE(corpus, 3) << r.reader; // the corpus is there
    }
}

// The valid files of the corpus load.
TEST(FuzzReplay, CorpusFilesAreValid) {
    auto store = std::make_unique<CRecordingStore>();
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QMX_FUZZ_DIR) / "corpus")) {
        for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
            std::ifstream in(file.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            const std::string reader = entry.path().filename();
            // Any folder other than recording or spreadsheet is decoded as a udisk file.
            const FileResult r = reader == "recording" ? DecodeRecording(bytes, "f", *store)
                                 : reader == "spreadsheet"
                                     ? DecodeSpreadsheetText(bytes, "f", *store)
                                     : DecodeUdiskFile(bytes, "f", *store);
            EXPECT_TRUE(r.Ok()) << file.path() << ": " << r.message;
        }
    }
}

} // namespace
