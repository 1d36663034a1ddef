#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tools/cli_fixture.h"

namespace {

TEST_F(CliTest, DetectFindsTheAttachedInstrument) {
    StartSim({"--model", "QM-X", "--groups", "4", "--attach", "COM1"});
    RunResult r = Cli({"detect", "--english"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "COM1\tQM-X\t4\n");
}

TEST_F(CliTest, DetectGoesOnPastPortsThatDoNotOpen) {
    MapMissing(1);
    MapMissing(2);
    MapMissing(4);
    StartSim({"--model", "QM-2", "--attach", "COM3"});
    RunResult r = Cli({"detect", "--english"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "COM3\tQM-2\t2\n");
    EXPECT_NE(r.err.find("COM1" + En(IDS_PORT_OPEN_FAILED)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("COM2" + En(IDS_PORT_OPEN_FAILED)), std::string::npos) << r.err;
}

TEST_F(CliTest, DetectWithoutAnInstrumentFails) {
    for (int n = 1; n <= 4; ++n)
        MapMissing(n);
    RunResult r = Cli({"detect", "--english"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(En(IDS_COMM_FAILED)), std::string::npos) << r.err;
}

TEST_F(CliTest, ReadPrintsOneLinePerUsedChannelWithItsName) {
    WriteSettings([](CRecordingStore& s) {
        g_instrumentType = kModelQMX;
        g_groupCount = 4;
        s.m_channelName[1] = "Oven top";
        s.m_settingsChannelUsed[3] = 0;
    });
    StartSim({"--model", "QM-X", "--groups", "4", "--attach", "COM1", "--status", "3=7777",
              "--status", "5=error", "--status", "6=over"});
    RunResult r = Cli({"read", "--english"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 31u); // 32 channels, channel 4 not used
    EXPECT_EQ(lines[0], "1\tCH1\t20.0");
    EXPECT_EQ(lines[1], "2\tOven top\t25.0");
    EXPECT_EQ(lines[2], "3\tCH3\t" + En(IDS_READING_CODE7777));
    EXPECT_EQ(lines[3], "5\tCH5\t" + En(IDS_READING_ERROR));
    EXPECT_EQ(lines[4], "6\tCH6\t" + En(IDS_READING_OUT_OF_RANGE));
    EXPECT_EQ(lines[30], "32\tCH32\t175.0");
}

TEST_F(CliTest, ReadTakesModelGroupsAndPortFromTheCommandLine) {
    struct Case {
        std::vector<std::string> sim, cli;
        std::size_t lines;
    };
    const Case cases[] = {
        {{"--model", "QM-X", "--groups", "4"}, {"--model", "QM-X", "--groups", "4"}, 32},
        {{"--model", "QM-1"}, {"--model", "QM-1"}, 8},
        {{"--model", "QM-2"}, {"--model", "QM-2"}, 16},
        // Fewer groups than the instrument has: its reply is read whole, two groups kept.
        {{"--model", "QM-X", "--groups", "4"}, {"--model", "QM-X", "--groups", "2"}, 16},
    };
    for (const Case& c : cases) {
        StartSim(c.sim);
        std::vector<std::string> args = {"read", "--english", "--port", m_sim->Path()};
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        RunResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), c.lines) << c.cli[1];
        EXPECT_EQ(lines.back(), std::to_string(c.lines) + "\tCH" + std::to_string(c.lines) + "\t" +
                                    (c.lines == 8    ? "55.0"
                                     : c.lines == 16 ? "95.0"
                                                     : "175.0"));
        m_sim.reset();
    }
}

TEST_F(CliTest, ReadSpeaksTheLanguageOfTheLocale) {
    auto chinese = platform::CResourceLibrary::Load(m_dir + "/QMXCsRes.so", nullptr);
    ASSERT_NE(chinese, nullptr);
    ASSERT_NE(chinese->String(IDS_READING_ERROR), En(IDS_READING_ERROR));
    StartSim({"--model", "QM-1", "--status", "1=error"});
    const std::vector<std::string> args = {"read", "--port", m_sim->Path(), "--model", "QM-1"};
    RunResult zh = Cli(args, {"LANG=zh_CN.UTF-8"});
    ASSERT_EQ(zh.status, 0) << zh.err;
    EXPECT_EQ(Lines(zh.out)[0], "1\tCH1\t" + chinese->String(IDS_READING_ERROR));
    RunResult forced = Cli({"read", "--english", "--port", m_sim->Path(), "--model", "QM-1"},
                           {"LANG=zh_CN.UTF-8"});
    EXPECT_EQ(Lines(forced.out)[0], "1\tCH1\t" + En(IDS_READING_ERROR));
}

TEST_F(CliTest, ReadFailuresNameTheirCause) {
    struct Case {
        std::vector<std::string> sim; // empty: no instrument
        std::vector<std::string> cli;
        int status;
        unsigned message;
    };
    const Case cases[] = {
        {{}, {"--port", "COM2"}, 2, IDS_PORT_OPEN_FAILED},
        {{"--model", "QM-1", "--fault", "silent"}, {"--model", "QM-1"}, 3, IDS_NO_ANSWER},
        {{"--model", "QM-2", "--fault", "wrong-sum"},
         {"--model", "QM-2"},
         4,
         IDS_FIRST_READ_FAILED},
        {{"--model", "QM-X", "--fault", "error-reply:3"}, {"--model", "QM-X"}, 3, IDS_NO_ANSWER},
    };
    MapMissing(2);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"read", "--english"};
        if (!c.sim.empty()) {
            StartSim(c.sim);
            args.insert(args.end(), {"--port", m_sim->Path()});
        }
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        RunResult r = Cli(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        const std::string expected =
            (c.message == IDS_PORT_OPEN_FAILED ? "COM2" : "") + En(c.message);
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        m_sim.reset();
    }
}

// An instrument that cannot give the readings the settings ask for is named beside them.
TEST_F(CliTest, ReadNamesTheInstrumentFoundAndTheOneSet) {
    struct Case {
        std::vector<std::string> sim, cli;
        std::string found, set;
    };
    const Case cases[] = {
        {{"--model", "QM-X", "--groups", "2"},
         {"--model", "QM-X", "--groups", "4"},
         "QM-X (groups: 2)",
         "QM-X (groups: 4)"},
        {{"--model", "QM-X"}, {"--model", "QM-1"}, "QM-X (groups: 1)", "QM-1"},
        {{"--model", "QM-2"}, {"--model", "QM-X", "--groups", "2"}, "QM-2", "QM-X (groups: 2)"},
    };
    for (const Case& c : cases) {
        StartSim(c.sim);
        std::vector<std::string> args = {"read", "--english", "--port", m_sim->Path()};
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        RunResult r = Cli(args);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("Instrument: " + c.found + "\nSettings: " + c.set + "\n"),
                  std::string::npos)
            << r.err;
        m_sim.reset();
    }
}

TEST_F(CliTest, PortNamesNeverOpenFilesOfTheWorkingDirectory) {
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

TEST_F(CliTest, BadArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"read", "--groups", "9"},
        {"read", "--groups", "2x"},
        {"read", "--model", "QM-9"},
        {"read", "--port"},
        {"read", "--speed", "2"},
        {"detect", "extra"},
        {"settings", "--port", "COM1"},
        {"frobnicate"},
        {},
    };
    for (const auto& args : cases) {
        RunResult r = Cli(args);
        EXPECT_EQ(r.status, 1) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(r.err.empty());
    }
}

TEST_F(CliTest, EveryCommandHasHelp) {
    for (const char* command : {"detect", "read", "settings"}) {
        RunResult r = Cli({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: qmx-cli ") + command, 0), 0u) << r.out;
    }
    RunResult all = Cli({"--help"});
    EXPECT_EQ(all.status, 0);
    for (const char* command : {"detect", "read", "settings"})
        EXPECT_NE(all.out.find(command), std::string::npos);
}

TEST_F(CliTest, SettingsPrintsWhatTheProgramWouldWriteAndWritesNothing) {
    // A hand-edited file: values out of range, a malformed number, a missing group.
    {
        std::ofstream f(m_dir + "/config.ini");
        f << "[OPTION]\nGROUP COUNT=12\nINSTRMER TYPE=7\nSAVE TIME=abc\nCOM PORT=COM3\n"
             "[GROUP2]\nCHANNEL USED=10\nNAME1=Door\n";
    }
    const std::string before = Slurp(m_dir + "/config.ini");
    std::set<std::string> filesBefore;
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        filesBefore.insert(e.path().filename());

    RunResult r = Cli({"settings"});
    ASSERT_EQ(r.status, 0) << r.err;

    auto store = std::make_unique<CRecordingStore>();
    ReadConfig(*store);
    const std::string expectedPath = m_dir + "/scratch/expected.ini";
    ASSERT_TRUE(WriteConfigTo(*store, expectedPath));
    // A comment line names the file read; the rest is what the program would write.
    EXPECT_EQ(r.out, "; read from " + m_dir + "/config.ini\n" + Slurp(expectedPath));
    EXPECT_NE(r.out.find("COM PORT=COM3"), std::string::npos);
    EXPECT_NE(r.out.find("NAME1=Door"), std::string::npos);
    EXPECT_EQ(r.out.find("GROUP COUNT=12"), std::string::npos);

    EXPECT_EQ(Slurp(m_dir + "/config.ini"), before);
    std::set<std::string> filesAfter;
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        filesAfter.insert(e.path().filename());
    EXPECT_EQ(filesAfter, filesBefore);
}

} // namespace
