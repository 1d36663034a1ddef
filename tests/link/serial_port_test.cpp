#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/link_fixture.h"
#include "platform/core/msgbox.h"
#include "platform/core/pty.h"
#include "support/manual_clock.h"

namespace {

const std::uint8_t kIdentifyRequest[] = {0x85, 0x01};
const std::uint8_t kReadReadingsRequest[] = {0x85, 0x06};

// Polls until the simulator's reply is in the port's queue (bounded; the reply comes at once).
void WaitForQueued(int bytes) {
    for (int i = 0; i < 500 && g_serialPort.m_comm.InputQueued() < bytes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

using SerialPortTest = LinkTest;

TEST_F(SerialPortTest, WriteThenReadCollectsTheWholeReply) {
    StartSim({"--model", "QM-2"}, kModelQM2);
    ASSERT_EQ(g_serialPort.Write(kIdentifyRequest, 2), 2);
    std::uint8_t reply[3] = {};
    ASSERT_EQ(g_serialPort.Read(reply, 3), 3);
    EXPECT_EQ(reply[0], 0x85);
    EXPECT_EQ(reply[1], 0x01);
    EXPECT_EQ(reply[2], 2);
}

TEST_F(SerialPortTest, WriteDiscardsBytesLeftFromAnEarlierReply) {
    StartSim({"--model", "QM-1"}, kModelQM1);
    ASSERT_EQ(g_serialPort.Write(kReadReadingsRequest, 2), 2);
    WaitForQueued(21);
    ASSERT_EQ(g_serialPort.m_comm.InputQueued(), 21); // nobody read the readings reply
    ASSERT_EQ(g_serialPort.Write(kIdentifyRequest, 2), 2);
    std::uint8_t reply[3] = {};
    ASSERT_EQ(g_serialPort.Read(reply, 3), 3);
    EXPECT_EQ(reply[1], 0x01) << "stale bytes of the readings reply were read";
    EXPECT_EQ(reply[2], 1);
}

TEST_F(SerialPortTest, ReadOfMoreThanTheQueueIsRefusedWithoutTouchingThePort) {
    StartSim({"--model", "QM-1"}, kModelQM1);
    ASSERT_EQ(g_serialPort.Write(kIdentifyRequest, 2), 2);
    WaitForQueued(3);
    std::vector<std::uint8_t> big(6000);
    EXPECT_EQ(g_serialPort.Read(big.data(), 5121), 0);
    // The reply is still there for a read of the right size.
    std::uint8_t reply[3] = {};
    EXPECT_EQ(g_serialPort.Read(reply, 3), 3);
    EXPECT_EQ(reply[2], 1);
}

TEST_F(SerialPortTest, ReplyOneByteShortGivesZeroAfterTheBudget) {
    StartSim({"--model", "QM-1", "--fault", "short"}, kModelQM1);
    ASSERT_EQ(g_serialPort.Write(kIdentifyRequest, 2), 2);
    std::uint8_t reply[3] = {};
    EXPECT_EQ(g_serialPort.Read(reply, 3), 0);
}

// Read(3) with a budget of 3 + 5 polls, counted on a clock the test moves: the reply's bytes go
// on the line while the port waits in the polls given (1-based). Returns what Read reports and
// the polls it made.
std::pair<int, long long> ReadWithBytesInPolls(const std::vector<int>& pollOfByte) {
    platform::CPseudoTerminal pty;
    EXPECT_TRUE(pty.Open());
    CSerialPort port;
    port.m_portName = pty.SlavePath();
    port.m_baud = 2400;
    EXPECT_EQ(port.Open(), 1);
    port.m_readExtraPolls = 5;
    port.m_pollsOnClock = true;
    ManualClock clock;
    std::atomic<bool> done{false};
    clock.SetEndedCheck([&] { return done.load(); });
    platform::SetClock(&clock);
    const long long start = clock.NowMs();
    int result = -1;
    std::thread reader([&] {
        std::uint8_t reply[3] = {};
        result = port.Read(reply, 3);
        done = true;
    });
    EXPECT_TRUE(clock.WaitUntilSleeping());
    for (int poll = 1; poll <= 20 && !done; ++poll) {
        const auto due = std::count(pollOfByte.begin(), pollOfByte.end(), poll);
        const std::uint8_t bytes[3] = {0x85, 0x01, 0x01};
        if (due > 0) {
            EXPECT_EQ(::write(pty.MasterFd(), bytes, static_cast<std::size_t>(due)), due);
            for (int i = 0; i < 500 && port.m_comm.InputQueued() < due; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!clock.RunFor(CSerialPort::kPollMs))
            break;
    }
    clock.Release();
    reader.join();
    platform::SetClock(nullptr);
    port.Close();
    return {result, (clock.NowMs() - start) / CSerialPort::kPollMs};
}

TEST(SerialPortBudget, ReplyCountsOnlyWhenCompleteBeforeTheLastPoll) {
    // 8 polls: all bytes by poll 7 count; a byte first seen in poll 8 is too late.
    const struct {
        std::vector<int> polls;
        int result;
        long long pollsMade;
    } cases[] = {
        {{1, 1, 1}, 3, 1}, {{1, 2, 7}, 3, 7}, {{7, 7, 7}, 3, 7}, {{1, 1, 8}, 0, 8},
        {{8, 8, 8}, 0, 8}, {{1, 1}, 0, 8},    {{}, 0, 8},
    };
    for (const auto& c : cases) {
        const auto [result, polls] = ReadWithBytesInPolls(c.polls);
        const int last = c.polls.empty() ? 0 : c.polls.back();
        EXPECT_EQ(result, c.result) << "last byte in poll " << last;
        EXPECT_EQ(polls, c.pollsMade) << "last byte in poll " << last;
    }
}

TEST_F(SerialPortTest, SecondOpenOfTheSameDeviceFails) {
    StartSim({"--model", "QM-1"}, kModelQM1);
    CSerialPort other;
    other.m_portName = m_sim->Path();
    other.m_baud = 2400;
    EXPECT_EQ(other.Open(), 0);
    EXPECT_EQ(other.m_isOpen, 0);
    // Open on the open port: refused, and the port stays usable.
    EXPECT_EQ(g_serialPort.Open(), 0);
    EXPECT_EQ(g_serialPort.m_isOpen, 1);
    std::uint8_t id = 0;
    EXPECT_EQ(g_instrument.Identify(&id), kLinkOk);
    // Once closed, the device is free for another port object.
    g_serialPort.Close();
    EXPECT_EQ(other.Open(), 1);
}

TEST_F(SerialPortTest, CloseOnAClosedPortDoesNothing) {
    CSerialPort never;
    never.Close();
    EXPECT_EQ(never.m_isOpen, 0);
    StartSim({"--model", "QM-1"}, kModelQM1);
    g_serialPort.Close();
    g_serialPort.Close();
    EXPECT_EQ(g_serialPort.m_isOpen, 0);
    EXPECT_EQ(g_serialPort.m_watcher, nullptr);
    EXPECT_EQ(g_serialPort.Write(kIdentifyRequest, 2), 0);
    std::uint8_t reply[3];
    EXPECT_EQ(g_serialPort.Read(reply, 3), 0);
    // And it opens again.
    EXPECT_EQ(g_serialPort.Open(), 1);
    std::uint8_t id = 0;
    EXPECT_EQ(g_instrument.Identify(&id), kLinkOk);
}

TEST(SerialPortOpen, ARelativeNameIsNeverOpened) {
    // A link named like a port in the working directory, to a line that would open.
    platform::CPseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    const std::string dir = ::testing::TempDir() + "qmx-cwd-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink(pty.SlavePath(), dir + "/COM9");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    CSerialPort port;
    port.m_baud = 2400;
    for (const char* name : {"COM9", "./COM9", ""}) {
        port.m_portName = name;
        EXPECT_EQ(port.Open(), 0) << name;
    }
    std::filesystem::current_path(previous);
    port.m_portName = dir + "/COM9";
    EXPECT_EQ(port.Open(), 1);
    port.Close();
    std::filesystem::remove_all(dir);
}

TEST(SerialPortOpen, MissingDeviceOrUnusableSpeedFails) {
    CSerialPort port;
    port.m_portName = "/dev/qmx-no-such-device";
    port.m_baud = 2400;
    EXPECT_EQ(port.Open(), 0);

    platform::CPseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    port.m_portName = pty.SlavePath();
    port.m_baud = 1234;
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.m_isOpen, 0);
    port.m_baud = 2400;
    EXPECT_EQ(port.Open(), 1); // the failed attempt left the device free
}

// A pseudo-terminal always reports 8 data bits without parity, whatever was asked, so parity
// shows in its input check and odd flag, and the data bits cannot be seen here.
struct LineCase {
    int byteSize, parityMode, stopBitsMode, flowMode;
    tcflag_t cflagSet, cflagClear, iflagSet, iflagClear;
};

TEST(SerialPortConfigure, AppliesEveryLineField) {
    const LineCase cases[] = {
        {8, 0, 0, 0, 0, PARODD | CSTOPB | CRTSCTS, 0, INPCK | IXON | IXOFF},
        {7, 1, 2, 0, CSTOPB, PARODD | CRTSCTS, INPCK, IXON | IXOFF},
        {8, 2, 1, 1, PARODD | CSTOPB | CRTSCTS, 0, INPCK, IXON | IXOFF},
        {8, 0, 0, 2, 0, PARODD | CSTOPB | CRTSCTS, IXON | IXOFF, INPCK},
    };
    platform::CPseudoTerminal pty;
    ASSERT_TRUE(pty.Open());
    for (const LineCase& c : cases) {
        CSerialPort port;
        port.m_portName = pty.SlavePath();
        port.m_baud = 2400;
        port.m_byteSize = c.byteSize;
        port.m_parityMode = c.parityMode;
        port.m_stopBitsMode = c.stopBitsMode;
        port.m_flowMode = c.flowMode;
        ASSERT_EQ(port.Open(), 1);
        termios t;
        ASSERT_EQ(tcgetattr(port.m_comm.Fd(), &t), 0);
        const std::string what = "parity " + std::to_string(c.parityMode) + " stop " +
                                 std::to_string(c.stopBitsMode) + " flow " +
                                 std::to_string(c.flowMode);
        EXPECT_EQ(t.c_cflag & c.cflagSet, c.cflagSet) << what;
        EXPECT_EQ(t.c_cflag & c.cflagClear, 0u) << what;
        EXPECT_EQ(t.c_iflag & c.iflagSet, c.iflagSet) << what;
        EXPECT_EQ(t.c_iflag & c.iflagClear, 0u) << what;
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u); // raw
        if (c.flowMode == 2) {
            EXPECT_EQ(t.c_cc[VSTART], 0x11);
            EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        }
        port.Close();
    }
}

TEST_F(SerialPortTest, WatcherWithoutItsEventSaysSoAndThePortStaysUsable) {
    StartSim({"--model", "QM-2"}, kModelQM2);
    g_serialPort.Close();
    std::mutex lock;
    std::vector<std::string> shown; // written by the watcher thread
    auto previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRecord& r) {
        std::lock_guard<std::mutex> hold(lock);
        shown.push_back(r.text);
        return 1;
    });
    auto shownCount = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return shown.size();
    };
    // Leave room for exactly one more descriptor, the device: the watcher's event then cannot
    // be made. The lowest free descriptor is where the device will land.
    int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int opened = g_serialPort.Open();
    // The watcher gives up at once; wait for its message without closing the port.
    for (int i = 0; i < 2500 && shownCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    setrlimit(RLIMIT_NOFILE, &saved);
    platform::SetMessageBoxHandler(previous);
    ASSERT_EQ(opened, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Can't create event object!");
    std::uint8_t id = 0;
    EXPECT_EQ(g_instrument.Identify(&id), kLinkOk);
    EXPECT_EQ(id, 2);
}

} // namespace
