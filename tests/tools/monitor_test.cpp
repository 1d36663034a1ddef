#include <cstdio>
#include <thread>

#include "acquisition/sampling_thread.h"
#include "cli/cli.h"
#include "cli_fixture.h"
#include "link/serial_port.h"
#include "resources/resource.h"
#include "stepping_clock.h"

namespace {

class MonitorTest : public CliTest {
protected:
    void TearDown() override {
        g_serialPort.m_readExtraPolls = 100;
        g_serialPort.m_pollsOnClock = false;
        CliTest::TearDown();
    }

    // A QM-2 simulator as COM1, and the settings of a QM-2.
    void StartQM2() {
        StartSim({"--model", "QM-2", "--attach", "COM1"});
        WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    }

    struct Monitored {
        int status = -1;
        bool abandoned = false;
        std::string out;
    };

    // qmx-cli monitor called in this process, on m_clock: the monitor's loop and the sampling
    // thread take part in it.
    Monitored MonitorInProcess(std::vector<std::string> args) {
        args.insert(args.begin(), "--english");
        cli::CArgs cliArgs(args);
        std::FILE* out = std::tmpfile();
        Monitored m;
        platform::SetClock(&m_clock);
        m.status = cli::Monitor(cliArgs, out, &m.abandoned);
        if (!m.abandoned)
            platform::SetClock(nullptr);
        std::rewind(out);
        for (int c; (c = std::fgetc(out)) != EOF;)
            m.out += static_cast<char>(c);
        std::fclose(out);
        return m;
    }

    SteppingClock m_clock{[] { return 1 + (SamplingThreadAlive() ? 1 : 0); }};
};

TEST_F(MonitorTest, PrintsHeaderAndOneLinePerSecond) {
    StartQM2();
    Monitored r = MonitorInProcess({"--interval", "1", "--count", "5"});
    ASSERT_EQ(r.status, 0);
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
    Monitored r = MonitorInProcess({"--interval", "1", "--hours", "0.001"});
    ASSERT_EQ(r.status, 0);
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

// The one run in real time, end to end: the program as a process, ended by Ctrl-C.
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
    // Once no reply can come, the link's polls count on the clock too: the silence then costs
    // the clock's time, not real time.
    m_clock.At(1500, [this] {
        m_sim->Command("fault silent");
        g_serialPort.m_pollsOnClock = true;
    });
    m_clock.At(4000, [] { cli::StopMonitor(); });
    Monitored r = MonitorInProcess({"--interval", "1"});
    // The thread is still inside its recovery loop: the process would end here without
    // closing the port.
    EXPECT_TRUE(r.abandoned);
    EXPECT_EQ(r.status, cli::kExitNoAnswer);
    // The monitor waited its three seconds on the clock before it gave up.
    EXPECT_GE(m_clock.NowMs(), 4000 + 3000);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(Lines(r.out).size(), 3u) << r.out; // header, sample 0, the sample at 1 s

    // Let the thread out of its loop before the simulator goes.
    g_serialPort.m_pollsOnClock = false;
    m_sim->Command("fault none");
    m_clock.Release();
    EXPECT_TRUE(WaitForSamplingThread(10000));
    platform::SetClock(nullptr);
    g_serialPort.Close();
}

} // namespace
