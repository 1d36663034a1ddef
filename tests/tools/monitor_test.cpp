#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>

#include "acquisition/sampling_thread.h"
#include "cli/cli.h"
#include "cli_fixture.h"
#include "link/serial_port.h"
#include "platform/core/serial_device.h"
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
        cli::ClearStopRequest();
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

TEST_F(MonitorTest, InterruptWhileTheInstrumentIsSilentEndsAtOnce) {
    StartQM2();
    // Once no reply can come, the link's polls count on the clock too: the silence then costs
    // the clock's time, not real time.
    m_clock.At(1500, [this] {
        m_sim->Command("fault silent");
        g_serialPort.m_pollsOnClock = true;
    });
    m_clock.At(4000, [] { cli::StopMonitor(); });
    Monitored r = MonitorInProcess({"--interval", "1"});
    EXPECT_FALSE(r.abandoned) << "the thread stayed in its recovery loop";
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(SamplingThreadAlive());
    EXPECT_EQ(g_serialPort.m_isOpen, 0) << "the port was left open";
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

// Whether a process of another user (nobody, when the tests run as root, whom the device's
// exclusive flag does not stop) opens the device and takes its lock at once.
bool OtherUserOpens(const std::string& device) {
    if (::geteuid() == 0 && ::chmod(device.c_str(), 0666) != 0)
        return false;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(2);
        int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Processor time of the ended child processes of this test program so far.
double ChildrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(MonitorTest, OtherUserCheckSeesAPortLeftExclusive) {
    StartQM2();
    platform::CSerialDevice held;
    ASSERT_TRUE(held.Open(m_sim->Path()));
    EXPECT_FALSE(OtherUserOpens(m_sim->Path())) << "the check cannot see a held port";
    held.Close();
    EXPECT_TRUE(OtherUserOpens(m_sim->Path()));
    // The flag left behind by a process that ended without closing the port.
    int fd = ::open(m_sim->Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::ioctl(fd, TIOCEXCL);
    ::close(fd);
    EXPECT_FALSE(OtherUserOpens(m_sim->Path()));
    fd = ::open(m_sim->Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

TEST_F(MonitorTest, CountOfOneEndsAtOnce) {
    StartQM2();
    RunResult r = Cli({"monitor", "--count", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
    EXPECT_TRUE(OtherUserOpens(m_sim->Path()));
}

TEST_F(MonitorTest, EveryWayOutReleasesThePort) {
    const struct {
        const char* what;
        const char* signal; // sent by timeout(1) after `after` seconds
        const char* after;
        const char* simFault; // the instrument's state when the signal comes
        int status;
    } cases[] = {
        {"Ctrl-C while recording", "INT", "2.5", nullptr, 0},
        {"hang-up of the terminal", "HUP", "2.5", nullptr, 0},
        {"termination", "TERM", "2.5", nullptr, 0},
        {"Ctrl-C while the instrument is silent", "INT", "3.5", "silent", 0},
        {"Ctrl-C during Identify", "INT", "0.5", "silent", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartQM2();
        std::thread silence;
        if (c.simFault && c.status == 0) {
            silence = std::thread([this, &c] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                m_sim->Command(std::string("fault ") + c.simFault);
            });
        } else if (c.simFault) {
            ASSERT_EQ(m_sim->Command(std::string("fault ") + c.simFault).rfind("ok", 0), 0u);
        }
        RunResult r = RunProgram({"/usr/bin/timeout", "--preserve-status", "-s", c.signal, c.after,
                                  m_dir + "/qmx-cli", "monitor", "--interval", "1"},
                                 {"LANG=C"}, m_dir + "/scratch", 20000);
        if (silence.joinable())
            silence.join();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << "a line was cut";
        EXPECT_TRUE(OtherUserOpens(m_sim->Path())) << "the port stayed claimed";
        m_sim.reset();
    }
}

TEST_F(MonitorTest, ClosedOutputEndsTheRunAndReleasesThePort) {
    StartQM2();
    RunResult r = RunProgram({"/bin/bash", "-c",
                              "'" + m_dir +
                                  "/qmx-cli' monitor --interval 1 | head -3; "
                                  "exit ${PIPESTATUS[0]}"},
                             {"LANG=C"}, m_dir + "/scratch", 20000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 3u);
    EXPECT_TRUE(OtherUserOpens(m_sim->Path()));
}

TEST_F(MonitorTest, VanishedInstrumentIsFoundAgainUnderItsName) {
    const std::string link = m_dir + "/ttyQMX";
    StartSim({"--model", "QM-2", "--link", link});
    WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    std::thread vanish([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        m_sim->Command("vanish 5");
    });
    const double cpuBefore = ChildrenCpuSeconds();
    RunResult r = Cli({"monitor", "--port", link, "--interval", "1", "--count", "12"});
    const double cpu = ChildrenCpuSeconds() - cpuBefore;
    vanish.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(cpu, 1.5) << "the processor was kept busy while the instrument was away";
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 13u) << r.out;
    // Times keep rising across the gap, which is at least the five seconds away.
    int previous = -1, widest = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int t = std::stoi(lines[i].substr(6, 2)) + 60 * std::stoi(lines[i].substr(3, 2));
        EXPECT_GT(t, previous) << lines[i];
        widest = std::max(widest, t - previous);
        previous = t;
    }
    EXPECT_GE(widest, 4) << r.out;
}

} // namespace
