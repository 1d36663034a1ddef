#include <thread>

#include "cli_fixture.h"
#include "resources/resource.h"

namespace {

class MonitorTest : public CliTest {
protected:
    // A QM-2 simulator as COM1, and the settings of a QM-2.
    void StartQM2() {
        StartSim({"--model", "QM-2", "--attach", "COM1"});
        WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    }
};

TEST_F(MonitorTest, PrintsHeaderAndOneLinePerSecond) {
    StartQM2();
    RunResult r = Cli({"monitor", "--interval", "1", "--count", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0].rfind(En(IDS_COL_TIME) + "\tCH1\tCH2\t", 0), 0u) << lines[0];
    const char* times[] = {"00:00:00", "00:00:01", "00:00:02", "00:00:03", "00:00:04"};
    for (int i = 0; i < 5; ++i) {
        std::vector<std::string> cells;
        std::istringstream row(lines[i + 1]);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        ASSERT_EQ(cells.size(), 17u) << lines[i + 1];
        EXPECT_EQ(cells[0], times[i]);
        // The simulator's channel 1 starts at 20.0 and channel 16 lies 75 degrees above it.
        EXPECT_NEAR(std::stod(cells[16]) - std::stod(cells[1]), 75.0, 0.01);
    }
}

TEST_F(MonitorTest, EndsWhenTheRecordingLengthIsReached) {
    StartQM2();
    // 0.001 hours is 3.6 s: the sample at 4 s is the first at or past it.
    RunResult r = Cli({"monitor", "--interval", "1", "--hours", "0.001"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines.back().rfind("00:00:04\t", 0), 0u);
}

TEST_F(MonitorTest, FailureAtStartNamesTheCause) {
    MapMissing(1);
    RunResult r = Cli({"monitor"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("COM1" + En(IDS_PORT_OPEN_FAILED)), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(MonitorTest, InterruptEndsCleanlyWithWholeLines) {
    StartQM2();
    RunResult r = RunProgram({"/usr/bin/timeout", "--preserve-status", "-s", "INT", "2.5",
                              m_dir + "/qmx-cli", "monitor", "--interval", "1"},
                             {"LANG=C"}, m_dir + "/scratch");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n') << "a line was cut";
    EXPECT_GE(Lines(r.out).size(), 3u);
}

TEST_F(MonitorTest, InterruptWhileTheInstrumentIsSilentStillEnds) {
    StartQM2();
    std::thread silence([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        m_sim->Command("fault silent");
    });
    RunResult r = RunProgram({"/usr/bin/timeout", "--preserve-status", "-s", "INT", "4",
                              m_dir + "/qmx-cli", "monitor", "--interval", "1"},
                             {"LANG=C"}, m_dir + "/scratch", 20000);
    silence.join();
    EXPECT_EQ(r.status, 3) << "ended with " << r.status << ": " << r.err;
    EXPECT_NE(r.err.find("does not answer"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.back(), '\n');
}

} // namespace
