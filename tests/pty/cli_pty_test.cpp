// qmx-cli as a process over qmx-sim on a real pseudo-terminal: what only a real device and real
// signals show (an instrument that vanishes and comes back under its name, the exclusive claim
// given up on every way out). The other command tests run in process (tests/tools).
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "platform/core/serial_device.h"
#include "resources/resource.h"
#include "support/cli_fixture.h"

namespace {

class CliOverPty : public CliTest {
protected:
    // A QM-2 simulator as COM1, and the settings of a QM-2.
    void StartQM2() {
        StartSim({"--model", "QM-2", "--attach", "COM1"});
        WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    }
};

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

TEST_F(CliOverPty, OtherUserCheckSeesAPortLeftExclusive) {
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

TEST_F(CliOverPty, EveryWayOutReleasesThePort) {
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

TEST_F(CliOverPty, VanishedInstrumentIsFoundAgainUnderItsName) {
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

TEST_F(CliOverPty, PortNamesNeverOpenFilesOfTheWorkingDirectory) {
    // An instrument behind links in the working directory, named as ports that do not exist.
    StartSim({"--model", "QM-1"});
    for (const char* name : {"COM9", "com1", "ttyS0"})
        std::filesystem::create_symlink(m_sim->Path(), m_dir + "/scratch/" + name);
    for (const char* name : {"COM9", "com1", "ttyS0"}) {
        RunResult r = Cli({"read", "--english", "--model", "QM-1", "--port", name});
        EXPECT_EQ(r.status, 1) << name << ": " << r.err;
        EXPECT_NE(r.err.find(std::string("port must be COM1 to COM4")), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << name;
    }
    // The same name from config.ini is a port that does not open.
    WriteSettings([](CRecordingStore& s) { s.m_comPort = "COM9", g_instrumentType = kModelQM1; });
    RunResult r = Cli({"read", "--english"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("COM9" + En(IDS_PORT_OPEN_FAILED)), std::string::npos) << r.err;
}

} // namespace
