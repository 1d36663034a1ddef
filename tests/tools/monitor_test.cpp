#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "acquisition/sampling_thread.h"
#include "cli/cli.h"
#include "cli_here.h"
#include "resources/resource.h"

namespace {

class MonitorTest : public CliHere {
protected:
    // A QM-2 as COM1, and the settings of a QM-2.
    void StartQM2() {
        UseSimulator(kModelQM2, 2);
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
        cli::ClearStopRequest();
        m_samplingSeen = false;
        m.status = cli::Monitor(cliArgs, out, &m.abandoned);
        if (!m.abandoned)
            platform::SetClock(nullptr);
        std::rewind(out);
        for (int c; (c = std::fgetc(out)) != EOF;)
            m.out += static_cast<char>(c);
        std::fclose(out);
        return m;
    }

    bool LineOpen() const { return m_instrument->line.IsOpen(); }
};

TEST_F(MonitorTest, PrintsHeaderAndOneLinePerSecond) {
    StartQM2();
    Monitored r = MonitorInProcess({"--interval", "1", "--count", "5"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0].rfind(En(IDS_COL_TIME) + "\tCH1\tCH2\t", 0), 0u) << lines[0];
    const char* times[] = {"00:00:00", "00:00:01", "00:00:02", "00:00:03", "00:00:04"};
    for (std::size_t i = 0; i < 5; ++i) {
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
    RunResult r = Here({"monitor"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("COM1" + En(IDS_PORT_OPEN_FAILED)), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// Ctrl-C as the command's own handler takes it.
TEST_F(MonitorTest, InterruptEndsCleanlyWithWholeLines) {
    StartQM2();
    m_clock.At(2500, [] { std::raise(SIGINT); });
    RunResult r = Here({"monitor", "--interval", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n') << "a line was cut";
    EXPECT_GE(Lines(r.out).size(), 3u);
    EXPECT_FALSE(LineOpen());
}

TEST_F(MonitorTest, InterruptWhileTheInstrumentIsSilentEndsAtOnce) {
    StartQM2();
    m_clock.At(1500, [this] { ASSERT_TRUE(m_instrument->SetFault("silent")); });
    m_clock.At(4000, [] { cli::StopMonitor(); });
    Monitored r = MonitorInProcess({"--interval", "1"});
    EXPECT_FALSE(r.abandoned) << "the thread stayed in its recovery loop";
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(SamplingThreadAlive());
    EXPECT_FALSE(LineOpen()) << "the port was left open";
    EXPECT_LT(m_clock.NowMs(), 4000 + 1000) << "the monitor took a second or more to end";
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    // Header, sample 0, the sample at 1 s, and the outage's row at 2 s when its read ran out
    // before the interrupt: a row with no reading of its own, never a copy of the one before.
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    ASSERT_LE(lines.size(), 4u) << r.out;
    if (lines.size() == 4) {
        EXPECT_EQ(lines[3].rfind("00:00:02\t", 0), 0u) << r.out;
        EXPECT_EQ(lines[3].find_first_of("0123456789", 9), std::string::npos) << r.out;
    }
}

TEST_F(MonitorTest, CountOfOneEndsAtOnce) {
    StartQM2();
    RunResult r = Here({"monitor", "--count", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
    EXPECT_FALSE(LineOpen());
    EXPECT_LT(m_clock.NowMs(), 1000) << "the run waited for a sample it was not to take";
}

// The reader of a pipe goes after three lines, as `qmx-cli monitor | head -3` does.
TEST_F(MonitorTest, ClosedOutputEndsTheRunAndReleasesThePort) {
    StartQM2();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread reader([fd = ends[0]] {
        int lines = 0;
        for (char c; lines < 3 && ::read(fd, &c, 1) == 1;)
            lines += c == '\n';
        ::close(fd);
    });
    struct sigaction kept {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &kept); // as the command's own handlers have it
    std::FILE* out = ::fdopen(ends[1], "w");
    cli::CArgs args({"--english", "--interval", "1"});
    platform::SetClock(&m_clock);
    cli::ClearStopRequest();
    m_samplingSeen = false;
    bool abandoned = false;
    const int status = cli::Monitor(args, out, &abandoned);
    platform::SetClock(nullptr);
    std::fclose(out);
    ::sigaction(SIGPIPE, &kept, nullptr);
    reader.join();
    ASSERT_FALSE(abandoned);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(LineOpen());
    EXPECT_FALSE(SamplingThreadAlive());
}

} // namespace
