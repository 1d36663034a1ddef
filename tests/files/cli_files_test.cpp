/*
 * Runs the qmx-cli program through CliTest's Cli helper and checks its convert and info commands
 * on files in a scratch folder. The tests cover recordings round-tripped through tab text and CSV,
 * spreadsheet and udisk imports, the exit status and message of each failure, size caps on
 * oversized files and pipes, and that a killed write never leaves a partial output. Inputs are
 * made with Put or the library's encoders, and outputs are read back with ReadRecordingFile. This
 * means the CLI's files are judged by the same readers the window uses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "files/recording_file.h"
#include "files/spreadsheet_text.h"
#include "files/udisk_file.h"
#include "support/cli_fixture.h"
#include "support/import_cases.h"
#include "support/store_helpers.h"

namespace {

// All scratch paths share m_dir/scratch; the failure test counts that folder's entries, so a new
// file written there changes its expected count.
class CliFiles : public CliTest {
protected:
    std::string Scratch(const std::string& name) const { return m_dir + "/scratch/" + name; }
    // Binary mode sends CR, LF and NUL bytes to the file unchanged.
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(CliFiles, RecordingToTextAndBackKeepsTimesAndOneDecimal) {
    // Channels 2, 5 and 40 with 200 samples; channel 5 gets a ramp from -12.345 in steps of 0.37,
    // so rounding to one decimal meets many different values.
    auto s = SampleStore({2, 5, 40}, 200);
    for (int k = 0; k < 200; ++k)
        s->Reading(5, k) = -12.345f + 0.37f * static_cast<float>(k);
    ASSERT_TRUE(WriteRecordingFile(Scratch("a.qmx"), *s, kModelQMX).Ok());
    RunResult r = Cli({"convert", Scratch("a.qmx"), Scratch("b.xls")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"convert", Scratch("b.xls"), Scratch("c.qmx")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto back = NewStore();
    CRecordingFileInfo info;
    ASSERT_TRUE(ReadRecordingFile(Scratch("c.qmx"), *back, &info).Ok());
    EXPECT_EQ(info.tag, "QM-1"); // text carries no model: the configured one
    EXPECT_EQ(back->m_lastIndex, 199);
    const int from[] = {2, 5, 40};
    for (int i = 0; i < 3; ++i) {
        // The text route packs the three used channels into slots 0 to 2 and names them by their
        // one-based original numbers: CH3, CH6 and CH41.
        EXPECT_EQ(back->m_channelName[i], "CH" + std::to_string(from[i] + 1));
        for (int k = 0; k <= 199; ++k) {
            ASSERT_EQ(back->m_sampleTime[k], s->m_sampleTime[k]);
            char tenth[32];
            // The expected value is the reading printed with one decimal and parsed back, e.g.
            // -12.345 becomes "-12.3" and then -12.3f; the comparison is exact, so the import must
            // turn "-12.3" into the same float that atof gives.
            std::snprintf(tenth, sizeof tenth, "%0.1f", s->Reading(from[i], k));
            ASSERT_EQ(back->Reading(i, k), static_cast<float>(std::atof(tenth))) << i << " " << k;
        }
    }
}

// Each small file of a reader converted to a recording, which then holds what the file says.
TEST_F(CliFiles, ImportedFilesKeepWhatTheySay) {
    const struct {
        const char* from;
        std::vector<CImportCase> cases;
    } readers[] = {{"xls", SpreadsheetCases()}, {"udisk", UdiskCases()}};
    for (const auto& reader : readers)
        for (const CImportCase& c : reader.cases) {
            Put(Scratch("in.txt"), c.bytes);
            std::vector<std::string> args = {"convert", Scratch("in.txt"), Scratch("out.qmx"),
                                             "--from", reader.from};
            // An empty language adds no option; otherwise the case's language picks --english or
            // --chinese.
            if (!c.language.empty())
                args.push_back(c.language == "English" ? "--english" : "--chinese");
            const RunResult r = Cli(args);
            ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
            // A guessed code page is named; UTF-8 goes without a word.
            EXPECT_EQ(r.err.find("read in the code page " + c.codePage) != std::string::npos,
                      !c.codePage.empty())
                << c.name << ": " << r.err;
            // UTF-8 input must leave stderr completely empty, not just omit the code-page note.
            if (c.codePage.empty()) {
                EXPECT_EQ(r.err, "") << c.name;
            }
            auto back = NewStore();
            ASSERT_TRUE(ReadRecordingFile(Scratch("out.qmx"), *back).Ok()) << c.name;
            ExpectImported(c, *back);
        }
}

// A recording to tab text or CSV and back keeps its status codes, names (Chinese too) and long
// times, whichever language wrote the text.
TEST_F(CliFiles, ExportAndImportKeepStatusCodesNamesAndLongTimes) {
    // a.qmx is written once, and each of the four language and format pairs below converts it out
    // and back.
    ASSERT_TRUE(WriteRecordingFile(Scratch("a.qmx"), *RoundTripRecording(), kModelQMX).Ok());
    for (const char* language : {"--english", "--chinese"})
        for (const char* text : {"b.xls", "b.csv"}) {
            RunResult r = Cli({"convert", Scratch("a.qmx"), Scratch(text), language});
            ASSERT_EQ(r.status, 0) << r.err;
            // The kind of the text is told from its bytes.
            r = Cli({"convert", Scratch(text), Scratch("c.qmx"), "--english"});
            ASSERT_EQ(r.status, 0) << language << ": " << r.err;
            auto back = NewStore();
            ASSERT_TRUE(ReadRecordingFile(Scratch("c.qmx"), *back).Ok());
            SCOPED_TRACE(std::string(language) + " " + text);
            ExpectImported(RoundTripImported(), *back);
        }
}

TEST_F(CliFiles, UdiskFileToRecordingThenInfo) {
    // A 512-byte header of space-separated fields padded with NULs, then sample lines, then NUL
    // padding to 1100 bytes; the header names group 2's CH1 and CH3, which info reports as
    // channels 9 and 11.
    std::string file = "QM-X \xA1\xE6 x 2026-12-12 y Group2 CH1 CH3 ";
    file.resize(512, '\0');
    // Only two samples come out, so the short last line "00:01:30 2 1" does not count; from
    // 23:59:00 to 00:01:00 across midnight gives the duration 00:02:00.
    file += "23:59:00 2 20.0 21.0\r\n00:01:00 2 22.0 Over\r\n00:01:30 2 1";
    file.resize(1100, '\0');
    Put(Scratch("u.dat"), file);
    RunResult r = Cli({"convert", Scratch("u.dat"), Scratch("u.out"), "--to", "qmx"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"info", Scratch("u.out")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Besides the model, date and channels from the header, info prints version 2000, humidity 65
    // and "admin" for each text field of this file.
    EXPECT_EQ(r.out, "model\tQM-X\nversion\t2000\nhumidity\t65\nmanufacturer\tadmin\n"
                     "number\tadmin\noperator\tadmin\ntype\tadmin\ndate\t2026-12-12\n"
                     "channel\t9\tCH9\nchannel\t11\tCH11\nsamples\t2\nduration\t00:02:00\n");
}

TEST_F(CliFiles, FailuresHaveTheirOwnStatusAndNameTheFile) {
    auto s = SampleStore({1}, 3);
    // good.qmx is a valid three-sample recording; cut.qmx loses its last three bytes, and
    // other.qmx has its first five bytes replaced to carry the tag QM-9.
    const std::string good = EncodeRecording(*s, kModelQM2);
    Put(Scratch("good.qmx"), good);
    Put(Scratch("cut.qmx"), good.substr(0, good.size() - 3));
    Put(Scratch("other.qmx"), "\x04QM-9" + good.substr(5));
    Put(Scratch("junk.bin"), "hello world");
    Put(Scratch("bad.csv"), "Time,A\r\n00:00:00,1\r\n00:00:10,2\r\nten past,3\r\n");
    Put(Scratch("cells.xls"), "Time\tA\tB\r\n00:00:00\t1,5\t2\r\n00:00:10\t2\tabc\r\n");
    Put(Scratch("empty.csv"), "Time;A\r\n00:00:00;\r\n");
    Put(Scratch("zeit.csv"), "Zeit;A\r\n00:00:00;1\r\n");
    // out.qmx holds "previous" throughout, and every failing case must leave it as it is.
    Put(Scratch("out.qmx"), "previous");
    // The statuses seen here are 6 for an input that cannot be opened, 7 for an input that cannot
    // be read as its kind, 8 for an output that cannot be written, and 1 for bad arguments: an
    // output extension, a missing OUT, udisk as a target or an unknown encoding.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string named; // in the message
    } cases[] = {
        {{"convert", Scratch("missing.qmx"), Scratch("out.qmx")}, 6, "missing.qmx"},
        {{"convert", Scratch("junk.bin"), Scratch("out.qmx")}, 7, "junk.bin"},
        {{"convert", Scratch("cut.qmx"), Scratch("out.qmx")}, 7, "cut.qmx"},
        {{"convert", Scratch("other.qmx"), Scratch("out.qmx")}, 7, "other.qmx"},
        {{"convert", Scratch("good.qmx"), Scratch("out.qmx"), "--from", "udisk"}, 7, "good.qmx"},
        {{"convert", Scratch("good.qmx"), m_dir + "/no/such/out.qmx"}, 8, "out.qmx"},
        {{"convert", Scratch("good.qmx"), Scratch("out.txt")}, 1, "out.txt"},
        {{"convert", Scratch("good.qmx")}, 1, "IN and OUT"},
        {{"convert", Scratch("good.qmx"), Scratch("out.qmx"), "--to", "udisk"}, 1, "udisk"},
        {{"info", Scratch("cut.qmx")}, 7, "cut.qmx"},
        // A device is refused at once, before a byte of it is read.
        {{"info", "/dev/zero"}, 6, "/dev/zero: not a regular file"},
        {{"convert", "/dev/zero", Scratch("out.qmx")}, 6, "/dev/zero: not a regular file"},
        {{"convert", Scratch("bad.csv"), Scratch("out.qmx")}, 7, "bad.csv: line 4: the time"},
        // A cell that is no reading is never 0.0; a refusal names what the file begins with.
        {{"convert", Scratch("cells.xls"), Scratch("out.qmx")},
         7,
         "cells.xls: line 3, column 3: \"abc\" is neither a reading nor a status text"},
        {{"convert", Scratch("empty.csv"), Scratch("out.qmx")}, 7, "line 2, column 2: \"\""},
        {{"convert", Scratch("zeit.csv"), Scratch("out.qmx"), "--from", "xls"},
         7,
         "begins with \"Zeit\""},
        {{"convert", Scratch("good.qmx"), Scratch("out.qmx"), "--encoding", "NO-SUCH-CODE"},
         1,
         "NO-SUCH-CODE"},
    };
    for (const auto& c : cases) {
        const RunResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(Scratch("out.qmx")), "previous");
    }
    EXPECT_FALSE(std::filesystem::exists(Scratch("out.txt")));
    // The eight inputs plus out.qmx, run.out and run.err make 11; out.txt from the refused case
    // must not be among them.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir + "/scratch"))
        ++files;
    EXPECT_EQ(files, 11); // the inputs, out.qmx and run.out, run.err: no temporary left
}

// The largest recording the store holds fits under the caps in every form the program writes,
// with the longest status texts of either language; anything larger is refused before it is
// read whole, by the window's readers and by qmx-cli, an endless pipe included, without taking
// much more memory than the cap.
TEST_F(CliFiles, InputsLargerThanAnyRecordingAreRefusedBeforeTheyAreRead) {
    {
        // A store filled to every limit: all channels used with long names, kMaxSamples samples
        // with large times, and readings that alternate by channel between -99.9 and
        // kReadingCode7777, so both numbers and status texts appear at their widest.
        auto full = NewStore();
        for (int c = 0; c < kMaxChannels; ++c) {
            full->m_channelUsed[c] = 1;
            full->m_channelName[c] = "channel name " + std::to_string(c);
        }
        full->m_lastIndex = kMaxSamples - 1;
        for (int k = 0; k < kMaxSamples; ++k) {
            full->m_sampleTime[k] = 360000 + k;
            for (int c = 0; c < kMaxChannels; ++c)
                full->Reading(c, k) = c % 2 ? -99.9f : kReadingCode7777;
        }
        EXPECT_LT(EncodeRecording(*full, kModelQMX).size(), kMaxRecordingFileBytes);
        // Each language library is loaded in turn, so the text encoders are measured with that
        // language's texts.
        for (const char* language : {"QMXEnRes.so", "QMXCsRes.so"}) {
            auto library = platform::CResourceLibrary::Load(m_dir + "/" + language, nullptr);
            ASSERT_NE(library, nullptr);
            platform::AfxSetResourceHandle(library.get());
            EXPECT_LT(EncodeSpreadsheetCsv(*full).size(), kMaxTextFileBytes) << language;
            EXPECT_LT(EncodeSpreadsheetText(*full).size(), kMaxTextFileBytes) << language;
            // The handle is cleared before the library's unique_ptr frees it at the end of the
            // loop body.
            platform::AfxSetResourceHandle(nullptr);
        }
    }

    auto s = SampleStore({1}, 3);
    const std::string good = EncodeRecording(*s, kModelQM2);
    // Sparse files: a valid beginning, then zeros up to one byte past the cap (or 1 GiB).
    const auto sparse = [&](const std::string& name, const std::string& head, std::size_t size) {
        Put(Scratch(name), head);
        std::filesystem::resize_file(Scratch(name), size);
    };
    // Each file begins with a readable head, so a refusal can only come from its size.
    sparse("big.qmx", good, kMaxRecordingFileBytes + 1);
    sparse("huge.qmx", good, std::size_t(1) << 30);
    sparse("big.xls", "Time\tA\r\n00:00:00\t1\r\n", kMaxTextFileBytes + 1);
    sparse("huge.xls", "Time\tA\r\n00:00:00\t1\r\n", std::size_t(1) << 30);
    sparse("big.udisk", UdiskFile(kCelsius, "Group1 CH1", "00:00:00 1 5.0\r\n"),
           kMaxTextFileBytes + 1);
    auto store = NewStore();
    const auto before = Copy(*store);
    // The window's readers are called directly; each must fail with kCannotOpen and leave the
    // store equal to the copy taken before.
    const FileResult window[] = {
        ReadRecordingFile(Scratch("big.qmx"), *store),
        ReadRecordingFile(Scratch("huge.qmx"), *store),
        ImportSpreadsheetText(Scratch("big.xls"), *store),
        ImportSpreadsheetText(Scratch("huge.xls"), *store),
        ImportUdiskFile(Scratch("big.udisk"), *store),
    };
    for (const FileResult& r : window) {
        EXPECT_EQ(r.status, FileStatus::kCannotOpen) << r.message;
        EXPECT_NE(r.message.find("too large"), std::string::npos) << r.message;
    }
    EXPECT_TRUE(SameStore(*store, *before));
    for (const char* name : {"big.qmx", "huge.qmx", "big.xls", "huge.xls", "big.udisk"}) {
        // The CLI refuses the same files with status 6, the status it also gives a missing input.
        const RunResult r = Cli({"convert", Scratch(name), Scratch("out.csv")});
        EXPECT_EQ(r.status, 6) << name;
        EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
    }

    // An endless pipe of spreadsheet lines.
    const std::string fifo = Scratch("endless");
    // A FIFO has no size to check beforehand, so the reader must stop once it has taken in more
    // than the cap.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With SIGPIPE ignored, the writer's write fails once qmx-cli stops reading, which ends its
    // loop without killing the test process.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::string chunk = "Time\tA\r\n";
        // Each write is at least 64 KiB of valid lines, repeated until the reading end closes.
        while (chunk.size() < (1 << 16))
            chunk += "00:00:00\t1.0\r\n";
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fd);
    });
    const RunResult r = Cli({"convert", fifo, Scratch("out.csv"), "--from", "xls"});
    writer.join();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(r.status, 6);
    EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
    // The largest child so far: the pipe's reader held the cap and one copy while it grew.
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    // On Linux ru_maxrss is in kilobytes, so 320 × 1024 kB is a bound of 320 MiB.
    EXPECT_LT(usage.ru_maxrss, 320L * 1024) << "kB";
    EXPECT_FALSE(std::filesystem::exists(Scratch("out.csv")));
}

// convert killed at many points while it writes a full recording: the output is always the
// previous complete file or the new complete file.
TEST_F(CliFiles, KilledWriteLeavesACompleteFile) {
    // A recording at full size, with every channel and kMaxSamples samples, so that one write
    // lasts long enough to be interrupted at many points.
    auto big = SampleStore({}, 1);
    for (int c = 0; c < kMaxChannels; ++c)
        big->m_channelUsed[c] = 1;
    big->m_lastIndex = kMaxSamples - 1;
    for (int k = 0; k < kMaxSamples; ++k)
        big->m_sampleTime[k] = k;
    const std::string bigBytes = EncodeRecording(*big, kModelQMX);
    Put(Scratch("big.qmx"), bigBytes);
    // The previous output is a small, different recording, so the old and new files can be told
    // apart by their bytes.
    const std::string previous = EncodeRecording(*SampleStore({3}, 2), kModelQMX);
    const std::string out = Scratch("out.qmx");

    const std::string cli = m_dir + "/qmx-cli";
    auto start = [&]() {
        // The child sends stdout and stderr to /dev/null, uses the C locale and execs qmx-cli;
        // _exit(127) ends a failed exec without running the parent's exit handlers.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::setenv("LANG", "C", 1);
            ::execl(cli.c_str(), cli.c_str(), "convert", Scratch("big.qmx").c_str(), out.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    // One full run tells how long a write takes.
    Put(out, previous);
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(start(), &status, 0);
    const auto full = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(Slurp(out) == bigBytes);

    const int kRuns = 40;
    int sawOld = 0, sawNew = 0;
    for (int i = 0; i < kRuns; ++i) {
        Put(out, previous);
        const pid_t pid = start();
        // Run i is killed after (i+1)/40 of the measured time, e.g. run 0 at 1/40 and run 39 at
        // the full time, so the kills move from early to late in the write.
        std::this_thread::sleep_for(full * (i + 1) / kRuns);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        const std::string now = Slurp(out);
        // Only the two complete files are accepted; any other content means a partly written
        // output was left at the final path.
        ASSERT_TRUE(now == previous || now == bigBytes) << "run " << i << ": " << now.size();
        (now == previous ? sawOld : sawNew)++;
    }
    // Early kills found the previous file.
    EXPECT_GT(sawOld, 0);
    // Only sawOld is asserted; the counts and the time are printed for the log.
    std::printf("killed %d times: previous file %d, new file %d; a write takes %lld ms\n", kRuns,
                sawOld, sawNew,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(full).count()));
}

} // namespace
