/*
 * Exercises the qmx-cli commands detect, read and settings, along with argument checking and help.
 * Tests that talk to an instrument go through UseSimulator, which puts the simulator behind a COM
 * port mapping, and through Here, which runs the command in process with its output captured.
 * MapMissing makes a COM port fail to open. Tests that need no instrument run through Cli. Each
 * check compares exact lines of standard output and looks for English resource strings, taken
 * through En, in standard error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tools/cli_here.h"

namespace {

// The suite keeps its name; its commands run in process.
using CliTest = CliHere;

TEST_F(CliTest, DetectFindsTheAttachedInstrument) {
    UseSimulator(kModelQMX, 4);
    // Detect prints one line per instrument found: port, model name and group count, separated by
    // tabs.
    RunResult r = Here({"detect", "--english"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "COM1\tQM-X\t4\n");
}

TEST_F(CliTest, DetectGoesOnPastPortsThatDoNotOpen) {
    // COM1, COM2 and COM4 cannot be opened and the simulator sits on COM3; the failures on COM1
    // and COM2 go to standard error, and the search still reaches COM3.
    MapMissing(1);
    MapMissing(2);
    MapMissing(4);
    UseSimulator(kModelQM2, 2, 3);
    RunResult r = Here({"detect", "--english"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "COM3\tQM-2\t2\n");
    EXPECT_NE(r.err.find("COM1" + En(IDS_PORT_OPEN_FAILED)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("COM2" + En(IDS_PORT_OPEN_FAILED)), std::string::npos) << r.err;
}

TEST_F(CliTest, DetectWithoutAnInstrumentFails) {
    for (int n = 1; n <= 4; ++n)
        MapMissing(n);
    // With port 0 no mapping is written, so no COM port leads to the simulator and detect finds
    // nothing.
    UseSimulator(kModelQM1, 1, 0); // attached as no port at all
    RunResult r = Here({"detect", "--english"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(En(IDS_COMM_FAILED)), std::string::npos) << r.err;
}

TEST_F(CliTest, ReadPrintsOneLinePerUsedChannelWithItsName) {
    // The settings name channel 2 and mark channel 4 as unused, so channel 4 gets no line.
    WriteSettings([](CRecordingStore& s) {
        g_instrumentType = kModelQMX;
        g_groupCount = 4;
        s.m_channelName[1] = "Oven top";
        s.m_settingsChannelUsed[3] = 0;
    });
    sim::CSimulatedLine& line = UseSimulator(kModelQMX, 4);
    // SetStatus counts channels from 0, so 3 - 1 is channel 3.
    line.SetStatus(3 - 1, sim::Status::Code7777);
    line.SetStatus(5 - 1, sim::Status::Error);
    line.SetStatus(6 - 1, sim::Status::Over);
    RunResult r = Here({"read", "--english"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 31u); // 32 channels, channel 4 not used
    // The simulator reads 20.0 on channel 1 and 5 degrees more per channel after it, so channel 2
    // reads 25.0 and channel 32 reads 20 + 5 × 31 = 175.0.
    EXPECT_EQ(lines[0], "1\tCH1\t20.0");
    EXPECT_EQ(lines[1], "2\tOven top\t25.0");
    // A channel with a status prints its message in place of a number; with channel 4 skipped,
    // lines[3] is channel 5.
    EXPECT_EQ(lines[2], "3\tCH3\t" + En(IDS_READING_CODE7777));
    EXPECT_EQ(lines[3], "5\tCH5\t" + En(IDS_READING_ERROR));
    EXPECT_EQ(lines[4], "6\tCH6\t" + En(IDS_READING_OUT_OF_RANGE));
    EXPECT_EQ(lines[30], "32\tCH32\t175.0");
}

TEST_F(CliTest, ReadTakesModelGroupsAndPortFromTheCommandLine) {
    struct Case {
        int model, groups; // of the instrument
        std::vector<std::string> cli;
        std::size_t lines;
    };
    const Case cases[] = {
        {kModelQMX, 4, {"--model", "QM-X", "--groups", "4"}, 32},
        {kModelQM1, 1, {"--model", "QM-1"}, 8},
        {kModelQM2, 2, {"--model", "QM-2"}, 16},
        // Fewer groups than the instrument has: its reply is read whole, two groups kept.
        {kModelQMX, 4, {"--model", "QM-X", "--groups", "2"}, 16},
    };
    for (const Case& c : cases) {
        // --port names the simulator's device directly, and --model and --groups replace whatever
        // the settings file says.
        UseSimulator(c.model, c.groups);
        std::vector<std::string> args = {"read", "--english", "--port",
                                         sim::CSimulatedLine::kDevice};
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        RunResult r = Here(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), c.lines) << c.cli[1];
        // The last channel reads 20 + 5 × (n − 1): 55.0 for 8 channels, 95.0 for 16 and 175.0 for
        // 32.
        EXPECT_EQ(lines.back(), std::to_string(c.lines) + "\tCH" + std::to_string(c.lines) + "\t" +
                                    (c.lines == 8    ? "55.0"
                                     : c.lines == 16 ? "95.0"
                                                     : "175.0"));
    }
}

TEST_F(CliTest, ReadSpeaksTheLanguageOfTheLocale) {
    // The Chinese library is read from the fixture's program folder, and the check that its text
    // differs from the English makes the comparisons below mean something.
    auto chinese = platform::CResourceLibrary::Load(m_dir + "/QMXCsRes.so", nullptr);
    ASSERT_NE(chinese, nullptr);
    ASSERT_NE(chinese->String(IDS_READING_ERROR), En(IDS_READING_ERROR));
    UseSimulator(kModelQM1, 1).SetStatus(0, sim::Status::Error);
    const std::string port = sim::CSimulatedLine::kDevice;
    const std::vector<std::string> args = {"read", "--port", port, "--model", "QM-1"};
    // Here blanks LC_ALL and LC_MESSAGES, so LANG alone picks the language.
    RunResult zh = Here(args, {"LANG=zh_CN.UTF-8"});
    ASSERT_EQ(zh.status, 0) << zh.err;
    EXPECT_EQ(Lines(zh.out)[0], "1\tCH1\t" + chinese->String(IDS_READING_ERROR));
    RunResult forced =
        Here({"read", "--english", "--port", port, "--model", "QM-1"}, {"LANG=zh_CN.UTF-8"});
    EXPECT_EQ(Lines(forced.out)[0], "1\tCH1\t" + En(IDS_READING_ERROR));
}

TEST_F(CliTest, ReadFailuresNameTheirCause) {
    struct Case {
        int model; // -1: no instrument
        const char* fault;
        std::vector<std::string> cli;
        int status;
        unsigned message;
    };
    // Exit statuses: 2 when the port does not open, 3 when the instrument is silent or replies
    // with an error, and 4 when the first read fails on a bad checksum.
    const Case cases[] = {
        {-1, nullptr, {"--port", "COM2"}, 2, IDS_PORT_OPEN_FAILED},
        {kModelQM1, "silent", {"--model", "QM-1"}, 3, IDS_NO_ANSWER},
        {kModelQM2, "wrong-sum", {"--model", "QM-2"}, 4, IDS_FIRST_READ_FAILED},
        {kModelQMX, "error-reply:3", {"--model", "QM-X"}, 3, IDS_NO_ANSWER},
    };
    // The first case has no simulator and asks for COM2, which is mapped as missing.
    MapMissing(2);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"read", "--english"};
        if (c.model >= 0) {
            UseSimulator(c.model, c.model + 1);
            ASSERT_TRUE(m_instrument->SetFault(c.fault)) << c.fault;
            args.insert(args.end(), {"--port", sim::CSimulatedLine::kDevice});
        }
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        RunResult r = Here(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Only the message for a port that did not open is prefixed with the port's name.
        const std::string expected =
            (c.message == IDS_PORT_OPEN_FAILED ? "COM2" : "") + En(c.message);
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    }
}

// An instrument that cannot give the readings the settings ask for is named beside them.
TEST_F(CliTest, ReadNamesTheInstrumentFoundAndTheOneSet) {
    struct Case {
        int model, groups; // of the instrument
        std::vector<std::string> cli;
        std::string found, set;
    };
    const Case cases[] = {
        {kModelQMX,
         2,
         {"--model", "QM-X", "--groups", "4"},
         "QM-X (groups: 2)",
         "QM-X (groups: 4)"},
        {kModelQMX, 1, {"--model", "QM-1"}, "QM-X (groups: 1)", "QM-1"},
        {kModelQM2, 2, {"--model", "QM-X", "--groups", "2"}, "QM-2", "QM-X (groups: 2)"},
    };
    // Each mismatch ends with status 4 and prints the instrument found above the settings; a QM-X
    // is shown with its group count, while a QM-1 or QM-2 is shown by name alone.
    for (const Case& c : cases) {
        UseSimulator(c.model, c.groups);
        std::vector<std::string> args = {"read", "--english", "--port",
                                         sim::CSimulatedLine::kDevice};
        args.insert(args.end(), c.cli.begin(), c.cli.end());
        RunResult r = Here(args);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("Instrument: " + c.found + "\nSettings: " + c.set + "\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(CliTest, BadArgumentsAreUsageErrors) {
    // Cases: a group count out of range, a number with trailing text, an unknown model, an option
    // with no value, an unknown option, an extra operand, an option that settings does not take,
    // an unknown command, and no command at all.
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
        // rfind with position 0 checks for a prefix: each command's help must begin with its own
        // usage line.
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
        // The file holds a group count of 12, an unknown instrument type, a non-numeric SAVE TIME,
        // and only a [GROUP2] section.
        f << "[OPTION]\nGROUP COUNT=12\nINSTRMER TYPE=7\nSAVE TIME=abc\nCOM PORT=COM3\n"
             "[GROUP2]\nCHANNEL USED=10\nNAME1=Door\n";
    }
    // The file's bytes and the folder's listing are taken before the run and compared after it,
    // which shows that settings wrote nothing, not even a new file.
    const std::string before = Slurp(m_dir + "/config.ini");
    std::set<std::string> filesBefore;
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        filesBefore.insert(e.path().filename());

    RunResult r = Cli({"settings"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The expected text comes from the program's own ReadConfig and WriteConfigTo, so the test
    // follows whatever corrections those make, written to scratch rather than to the folder being
    // watched.
    auto store = std::make_unique<CRecordingStore>();
    ReadConfig(*store);
    const std::string expectedPath = m_dir + "/scratch/expected.ini";
    ASSERT_TRUE(WriteConfigTo(*store, expectedPath));
    // A comment line names the file read; the rest is what the program would write.
    EXPECT_EQ(r.out, "; read from " + m_dir + "/config.ini\n" + Slurp(expectedPath));
    // Valid values survive (the port and the name of group 2's first channel), and the
    // out-of-range group count is not written back as it was.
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
