/*
 * Runs the instrument simulator as a separate process and checks both what it leaves on disk (a
 * symlink, entries in config.ini) and how the program's serial link and instrument code see it.
 * SimTest builds on CliTest, which supplies m_dir, StartSim and m_sim, RunProgram and
 * ResolvePortDevice. OpenPort sets the globals g_instrumentType and g_serialPort before opening,
 * so each test opens the port before any g_instrument call. g_serialPort is shared by every test,
 * which is why TearDown resets it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/core/profile.h"
#include "support/cli_fixture.h"

namespace {

class SimTest : public CliTest {
protected:
    void TearDown() override {
        // The port is a global, so it is closed here even when the test itself never opened it.
        g_serialPort.Close();
        // A test that shortened the read budget must not leave it to the next one.
        g_serialPort.m_readExtraPolls = 100;
        CliTest::TearDown();
    }

    // Returns Open's result, which these tests expect to be 1; the baud rate is always 2400.
    int OpenPort(const std::string& device, int model) {
        g_instrumentType = model;
        g_serialPort.m_portName = ResolvePortDevice(device);
        g_serialPort.m_baud = 2400;
        return g_serialPort.Open();
    }
};

TEST_F(SimTest, LinkIsMadeAndRemovedOnTermination) {
    const std::string link = m_dir + "/instrument";
    StartSim({"--model", "QM-1", "--link", link});
    EXPECT_EQ(std::filesystem::read_symlink(link), m_sim->Path());
    EXPECT_EQ(m_sim->Stop(), 0);
    // symlink_status rather than exists on the path, so that a dangling link would still count as
    // present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(SimTest, AttachMapsThePortInTheConfigOfItsOwnDirectory) {
    // A copy of the simulator in m_dir, started without --config-dir.
    std::filesystem::copy_file(std::string(std::getenv("QMX_SIM")), m_dir + "/qmx-sim");
    // The copy is run from m_dir, so the config.ini it writes is the one in m_dir that the next
    // lines read.
    SimPeer copy({"--model", "QM-X", "--groups", "2", "--attach", "COM2"}, m_dir + "/qmx-sim");
    ASSERT_FALSE(copy.Path().empty());
    EXPECT_EQ(platform::GetPrivateProfileString("PORTS", "COM2", "", 256, m_dir + "/config.ini"),
              copy.Path());
    // The program's own port lookup reads the same mapping, so the name COM2 reaches the
    // simulator.
    EXPECT_EQ(ResolvePortDevice("COM2"), copy.Path());
    ASSERT_EQ(OpenPort("COM2", kModelQMX), 1);
    std::uint8_t id = 0;
    EXPECT_EQ(g_instrument.Identify(&id), kLinkOk);
    // No --id is given, so this is the simulator's default reply for QM-X.
    EXPECT_EQ(id, 0x23);
}

TEST_F(SimTest, InstallMakesItTheProgramsInstrument) {
    // What make run does: the program's Start must find this very instrument, model and groups.
    std::filesystem::copy_file(std::string(std::getenv("QMX_SIM")), m_dir + "/qmx-sim");
    SimPeer copy({"--model", "QM-X", "--groups", "2", "--install", "COM3"}, m_dir + "/qmx-sim");
    ASSERT_FALSE(copy.Path().empty());
    const std::string ini = m_dir + "/config.ini";
    EXPECT_EQ(platform::GetPrivateProfileString("PORTS", "COM3", "", 256, ini), copy.Path());
    EXPECT_EQ(platform::GetPrivateProfileString("OPTION", "COM PORT", "", 256, ini), "COM3");
    EXPECT_EQ(platform::GetPrivateProfileInt("OPTION", "INSTRMER TYPE", -1, ini),
              static_cast<unsigned>(kModelQMX));
    EXPECT_EQ(platform::GetPrivateProfileInt("OPTION", "GROUP COUNT", -1, ini), 2u);
}

// Among the refused values: --groups 0 and 9, an --id above one byte, and status channel 65.
TEST_F(SimTest, BadOptionsAreRefused) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--model", "QM-3"}, "bad value"},      {{"--groups", "9"}, "bad value"},
        {{"--groups", "0"}, "bad value"},        {{"--fault", "melting"}, "bad value"},
        {{"--fault", "silent:0"}, "bad value"},  {{"--status", "65=over"}, "bad value"},
        {{"--status", "3=warm"}, "bad value"},   {{"--crc-order", "middle"}, "bad value"},
        {{"--attach", "COM5"}, "bad value"},     {{"--attach", "com1"}, "bad value"},
        {{"--attach", "/dev/x"}, "bad value"},   {{"--bogus", "1"}, "unknown option --bogus"},
        {{"--id", "256"}, "bad value"},          {{"--id", "0x1g"}, "bad value"},
        {{"--bogus"}, "unknown option --bogus"}, {{"--link"}, "--link needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {std::getenv("QMX_SIM")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Each case runs in m_dir/scratch with a 10000 ms limit and must exit with status 2, print
        // the reason on stderr and print nothing on stdout.
        RunResult r = RunProgram(argv, {}, m_dir + "/scratch", 10000);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args[0];
    }
}

TEST_F(SimTest, CommandsComeThroughTheControlFifo) {
    const std::string fifo = m_dir + "/control";
    StartSim({"--model", "QM-2", "--control", fifo});
    ASSERT_EQ(OpenPort(m_sim->Path(), kModelQM2), 1);
    // A short read budget keeps the Identify that is meant to fail from waiting long.
    g_serialPort.m_readExtraPolls = 5;
    std::uint8_t id = 0;
    ASSERT_EQ(g_instrument.Identify(&id), kLinkOk);
    {
        // The block closes the stream after each batch of commands.
        std::ofstream control(fifo);
        control << "fault wrong-echo\n" << std::flush;
    }
    // Each command is acknowledged on the simulator's output as "ok " followed by the command.
    EXPECT_EQ(m_sim->ReadLine(5000), "ok fault wrong-echo");
    EXPECT_EQ(g_instrument.Identify(&id), kLinkWrongEcho);
    {
        std::ofstream control(fifo);
        // Two commands in one write come back as two acknowledgements, in order.
        control << "status 16 over\nfault none\n" << std::flush;
    }
    EXPECT_EQ(m_sim->ReadLine(5000), "ok status 16 over");
    EXPECT_EQ(m_sim->ReadLine(5000), "ok fault none");
    float values[kMaxChannels];
    // After "fault none" reads succeed again, and "status 16 over" marks only index 15; channel 0
    // keeps its reading of 20.
    ASSERT_EQ(ReadSample(g_instrument, values), kLinkOk);
    EXPECT_EQ(values[15], kReadingOver);
    EXPECT_EQ(values[0], 20.0f);
}

TEST_F(SimTest, PacedRepliesStillArriveWithinTheBudget) {
    StartSim({"--model", "QM-X", "--groups", "2", "--pace", "2400"});
    ASSERT_EQ(OpenPort(m_sim->Path(), kModelQMX), 1);
    // Matches the --groups 2 given to the simulator.
    g_groupCount = 2;
    // Identified as the program does at Start: an earlier test's instrument is not this one.
    std::uint8_t id = 0;
    ASSERT_EQ(g_instrument.Identify(&id), kLinkOk);
    float values[kMaxChannels];
    ASSERT_EQ(ReadSample(g_instrument, values), kLinkOk);
    EXPECT_EQ(values[15], 95.0f);
}

TEST_F(SimTest, QuitsOnInterruptAndOnCommand) {
    const std::string link = m_dir + "/instrument";
    StartSim({"--model", "QM-1", "--link", link});
    // An interrupt ends the simulator with status 0 and removes the link, just as a plain Stop
    // does.
    EXPECT_EQ(m_sim->Stop(SIGINT), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    StartSim({"--model", "QM-1"});
    // Command returns the simulator's reply line.
    EXPECT_EQ(m_sim->Command("quit"), "ok quit");
    EXPECT_EQ(m_sim->Stop(), 0);
}

} // namespace
