#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "cli_here.h"
#include "files/recording_file.h"
#include "resources/resource.h"

namespace {

// A file's text with its line ends as plain new lines.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class RecordCliTest : public CliHere {
protected:
    // A QM-2 as COM1, and the settings of a QM-2.
    void StartQM2() {
        UseSimulator(kModelQM2, 2);
        WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    }

    // The recording file read back as the program opens it; null when it does not read.
    std::unique_ptr<CRecordingStore> Load(const std::string& path, std::string* why = nullptr) {
        auto store = std::make_unique<CRecordingStore>();
        const FileResult r = ReadRecordingFile(path, *store);
        if (!r.Ok()) {
            if (why)
                *why = r.message;
            return nullptr;
        }
        return store;
    }

    std::string Out() const { return m_dir + "/scratch/run.qmx"; }
};

TEST_F(RecordCliTest, WritesEverySampleWithItsTimeAndReadings) {
    StartQM2();
    RunResult r = Here({"record", Out(), "--interval", "1", "--count", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 6u) << r.out;
    std::string why;
    std::unique_ptr<CRecordingStore> store = Load(Out(), &why);
    ASSERT_NE(store, nullptr) << why;
    ASSERT_EQ(store->m_lastIndex, 4);
    for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(store->m_sampleTime[k], k);
        // The simulator's channel 1 starts at 20.0, rises 0.1 a second, and channel 16 lies 75
        // degrees above it.
        EXPECT_NEAR(store->Reading(0, k), 20.0f + 0.1f * static_cast<float>(k), 0.01f) << k;
        EXPECT_NEAR(store->Reading(15, k) - store->Reading(0, k), 75.0f, 0.01f) << k;
    }
    EXPECT_EQ(store->m_channelUsed[15], 1);
}

TEST_F(RecordCliTest, FailedStartNamesThePortAndWritesNothing) {
    MapMissing(1);
    RunResult r = Here({"record", Out()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("COM1" + En(IDS_PORT_OPEN_FAILED)), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

TEST_F(RecordCliTest, InterruptEndsTheRecordingAndWritesIt) {
    StartQM2();
    m_clock.At(3500, [] { std::raise(SIGINT); });
    RunResult r = Here({"record", Out(), "--interval", "1", "--autosave", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string why;
    std::unique_ptr<CRecordingStore> store = Load(Out(), &why);
    ASSERT_NE(store, nullptr) << why;
    EXPECT_GE(store->m_lastIndex, 2);
    EXPECT_EQ(Lines(r.out).size(), static_cast<std::size_t>(store->m_lastIndex) + 2)
        << "every sample printed is in the file";
}

// Whenever the process might be killed, the file holds a whole recording: it is read back at
// moments spread over the auto-saves (every 3 s) while the worker writes.
TEST_F(RecordCliTest, AnAutoSavedFileIsWholeAtEveryMoment) {
    StartQM2();
    const std::string out = Out();
    int looked = 0, newest = -1;
    std::string problem;
    // Reads the file once it is there, and again until it holds sample atLeast; the clock stands
    // still meanwhile, while the worker writes in real time (10 s at most).
    auto look = [&](int atLeast) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool read = false;
        while ((!read || newest < atLeast) && problem.empty() &&
               std::chrono::steady_clock::now() < end) {
            if (!std::filesystem::exists(out)) {
                if (newest >= 0)
                    problem = "the file went away";
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            auto store = std::make_unique<CRecordingStore>();
            CRecordingFileInfo info;
            const FileResult r = ReadRecordingFile(out, *store, &info);
            read = true;
            if (!r.Ok())
                problem = r.message;
            else if (!info.test || info.test->setup.ambient != 1u)
                problem = "the test is missing: " + info.testProblem;
            for (int k = 0; problem.empty() && k <= store->m_lastIndex; ++k)
                if (store->m_sampleTime[k] != k)
                    problem = "sample " + std::to_string(k) + " at the wrong time";
            newest = std::max(newest, store->m_lastIndex);
            if (newest < atLeast)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        looked += read ? 1 : 0;
    };
    // Auto-save writes every 3 s (a period that comes while a write is under way is skipped): the
    // first copy with more than sample 0 is waited for.
    for (int s = 1; s <= 9; ++s)
        m_clock.At(s * 1000 + 500, [&, s] { look(s == 4 ? 2 : 0); });
    m_clock.At(9800, [] { std::raise(SIGINT); });
    RunResult r = Here(
        {"record", out, "--interval", "1", "--autosave", "0.05", "--ambient", "1", "--english"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(problem, "");
    EXPECT_GE(newest, 2) << "auto-save wrote no copy with more than sample 0";
    EXPECT_EQ(looked, 9) << "the file was not there to read";
    // The last write, at the stop, holds every sample and the test.
    auto store = std::make_unique<CRecordingStore>();
    CRecordingFileInfo info;
    const FileResult last = ReadRecordingFile(out, *store, &info);
    ASSERT_TRUE(last.Ok()) << last.message;
    EXPECT_EQ(store->m_lastIndex, 9);
    for (int k = 0; k <= store->m_lastIndex; ++k)
        EXPECT_EQ(store->m_sampleTime[k], k);
    ASSERT_TRUE(info.test.has_value()) << info.testProblem;
    EXPECT_EQ(info.test->setup.ambient, 1u);
}

// Every write takes 2 s to reach the disk and auto-save comes every 1.2 s: sampling goes on
// every second all the same, and no write waits behind another.
TEST_F(RecordCliTest, ASlowDiskDelaysNoSample) {
    StartQM2();
    g_slowFsyncMs = 2000;
    RunResult r = Here({"record", Out(), "--interval", "1", "--count", "8", "--autosave", "0.02"});
    g_slowFsyncMs = 0;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string why;
    std::unique_ptr<CRecordingStore> store = Load(Out(), &why);
    ASSERT_NE(store, nullptr) << why;
    ASSERT_EQ(store->m_lastIndex, 7);
    for (int k = 0; k <= 7; ++k)
        EXPECT_EQ(store->m_sampleTime[k], k) << "a sample skipped while the disk was busy";
}

// The instrument unplugged for 5 s during a 1 s recording.
TEST_F(RecordCliTest, VanishedInstrumentLosesNoSampleTakenBeforeAndShowsTheOutage) {
    sim::CSimulatedLine& line = UseSimulator(kModelQM2, 2);
    WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    m_clock.At(3500, [&line] { line.Vanish(); });
    m_clock.At(8500, [&line] { line.Return(); });
    RunResult r = Here({"record", Out(), "--port", sim::CSimulatedLine::kDevice, "--interval", "1",
                        "--count", "10", "--autosave", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string why;
    std::unique_ptr<CRecordingStore> store = Load(Out(), &why);
    ASSERT_NE(store, nullptr) << why;
    ASSERT_EQ(store->m_lastIndex, 9);
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(store->m_sampleTime[k], k) << "a sample from before the gap";
    int widest = 0;
    for (int k = 1; k <= 9; ++k) {
        EXPECT_GT(store->m_sampleTime[k], store->m_sampleTime[k - 1]);
        widest = std::max(widest, store->m_sampleTime[k] - store->m_sampleTime[k - 1]);
    }
    EXPECT_GE(widest, 4) << "the gap";
    EXPECT_NE(store->Reading(0, 9), store->Reading(0, 3)) << "fresh readings after the return";

    // Read back as a spreadsheet: the outage shows as the error text in every channel, and no
    // sample repeats the readings of the one before it.
    const std::string xls = m_dir + "/scratch/run.xls";
    RunResult converted = Cli({"convert", "--english", Out(), xls});
    ASSERT_EQ(converted.status, 0) << converted.err;
    std::vector<std::string> rows = Lines(ReadText(xls));
    ASSERT_EQ(rows.size(), 11u);
    const std::string error = En(IDS_READING_ERROR);
    int outage = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::string readings = rows[k].substr(rows[k].find('\t'));
        std::string allError;
        for (int ch = 0; ch < 16; ++ch)
            allError += "\t" + error;
        if (readings.find(error) != std::string::npos) {
            EXPECT_EQ(readings, allError) << rows[k];
            ++outage;
        } else if (k > 1) {
            EXPECT_NE(readings, rows[k - 1].substr(rows[k - 1].find('\t')))
                << "a copy of the sample before: " << rows[k];
        }
    }
    EXPECT_GE(outage, 1) << "the outage left no trace";
}

} // namespace
