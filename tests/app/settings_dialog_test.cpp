// The system settings dialog driven as a person would, on the real English library: the group
// count's enabling, model and group boxes, detection over COM1..COM4, reading and writing the
// channel selection with qmx-sim on pseudo-terminals, the values it refuses, and the exclusion
// of the sampling thread.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/report_header_dlg.h"
#include "app/settings_dlg.h"
#include "config/config.h"
#include "link/instrument_link.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/program_folder.h"
#include "support/sim_peer.h"

namespace {

// The check boxes of channel c and group g, from 0.
UINT ChannelBox(int c) { return IDC_CH1 + static_cast<UINT>(c); }
// Both helpers assume consecutive IDs: the 64 channel boxes start at IDC_CH1 and the eight group
// boxes start at IDC_GROUP1.
UINT GroupBox(int g) { return IDC_GROUP1 + static_cast<UINT>(g); }

using namespace platform::test;

// A simulator that logs the frames it received.
struct LoggedSim {
    // The log path is added as the last two arguments before the simulator starts, so the
    // simulator writes each frame it receives into that file.
    LoggedSim(const std::string& log, std::vector<std::string> args) : logPath(log) {
        args.push_back("--log");
        args.push_back(log);
        sim = std::make_unique<SimPeer>(args);
    }
    // The request frames, in hex, as received, once the simulator has logged what was sent:
    // on a loaded machine it reads the last frames a moment after the program gave up on them.
    std::vector<std::string> Frames() const {
        // Re-reads the log every 50 ms until two reads agree, for at most 60 rounds (about three
        // seconds). If the log is still changing after that, the last read is returned.
        std::vector<std::string> frames = Logged();
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::vector<std::string> again = Logged();
            if (again == frames)
                break;
            frames = std::move(again);
        }
        return frames;
    }
    // Blank lines and lines starting with '#' are not frames. A log that does not exist yet gives
    // no frames.
    std::vector<std::string> Logged() const {
        std::vector<std::string> frames;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                frames.push_back(line);
        return frames;
    }
    std::string logPath;
    std::unique_ptr<SimPeer> sim;
};

// Writes upper-case bytes separated by single spaces, with no space before the first, so {0x85,
// 0x01} becomes "85 01". The four characters of b hold a space, two digits and the terminator.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        out += b;
    }
    return out;
}

// Appends the CRC of the frame, high byte first.
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame) {
    const std::uint16_t crc = protocol::Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return frame;
}

class SettingsDialogTest : public ::testing::Test {
protected:
    // Loads the English library straight from the program folder, without starting the
    // application. The dialogs find their templates and strings through the resource handle.
    void SetUp() override {
        const char* bin = std::getenv("QMX_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        std::filesystem::copy_file(std::string(bin) + "/QMXEnRes.so", folder.dir + "/QMXEnRes.so");
        library = platform::CResourceLibrary::Load(folder.dir + "/QMXEnRes.so", nullptr);
        ASSERT_NE(library, nullptr);
        platform::EnsureGuiApplication();
        platform::AfxSetResourceHandle(library.get());
        // Points the program directory at the test folder. The port mappings written by MapPorts
        // are expected to be read from there.
        std::snprintf(g_programDir, sizeof g_programDir, "%s", folder.dir.c_str());
        // The port is closed and both sampling flags are cleared, so the dialog's instrument
        // buttons find the link free unless a case sets the flags itself.
        g_serialPort.Close();
        g_samplingRunning = 0;
        g_samplingPaused = 0;
        g_instrumentType = kModelQMX;
        // The communication failure text is read from the loaded library, so message boxes are
        // compared with the language in use rather than a copy of it.
        commFailed = library->String(IDS_COMM_FAILED);
        ASSERT_FALSE(commFailed.empty());
    }
    // Two tests lower m_readExtraPolls to 5; it is put back to 100 here so the shorter waits do
    // not carry over.
    void TearDown() override {
        g_serialPort.Close();
        g_serialPort.m_readExtraPolls = 100;
        g_samplingRunning = 0;
        g_samplingPaused = 0;
        g_instrumentType = kModelQM1;
        platform::AfxSetResourceHandle(nullptr);
        g_programDir[0] = '\0';
    }

    // COMn maps to devices[n - 1]; an empty entry to a device that does not exist.
    void MapPorts(const std::array<std::string, 4>& devices) {
        // COM1 to COM4 are always all rewritten, so no mapping from an earlier case remains. A
        // port without a device maps to a path in the folder that is never created, which makes
        // opening it fail.
        for (std::size_t n = 1; n <= 4; ++n)
            ASSERT_TRUE(WritePortMapping("COM" + std::to_string(n),
                                         devices[n - 1].empty() ? folder.dir + "/no-such-device"
                                                                : devices[n - 1]));
    }
    // A log of its own for every simulator: one that a case before has not quite let go of
    // would still write its frames into a log of the same name.
    std::string LogPath(const std::string& name) {
        // The counter keeps names apart within one test: the first call with "detect.log" gives
        // "1-detect.log" and the second gives "2-detect.log".
        return folder.dir + "/" + std::to_string(++logs) + "-" + name;
    }
    int logs = 0;

    // A dialog filled as the view fills it: all channels used, QM-X with the given groups.
    static void Fill(CSettingsDlg& dlg, int model, int groups) {
        // m_groupIndex is the position in the group count list, counted from 0, so two groups are
        // stored as 1.
        for (int& flag : dlg.m_channelFlag)
            flag = 1;
        dlg.m_model = model;
        dlg.m_groupIndex = groups - 1;
        dlg.m_portName = "COM1";
        dlg.m_sampleInterval = 10;
        dlg.m_recordHours = 10.0f;
        dlg.m_autoSaveMinutes = 10;
    }

    // Runs the dialog: the action with the dialog as the active window, then the button.
    static int Run(CSettingsDlg& dlg, UINT button, const std::function<void()>& action) {
        // The answer is registered before DoModal and is used by it. The return value is whatever
        // DoModal gives back.
        DialogAnswers answers;
        answers.AnswerNext(button, action);
        return dlg.DoModal();
    }

    uitest::ProgramFolder folder{std::vector<std::string>{}};
    std::unique_ptr<platform::CResourceLibrary> library;
    MessageBoxLog messages;
    std::string commFailed;
};

// With two groups, only group boxes 1 and 2 and channel boxes 1 to 16 are enabled. All 64 channel
// boxes are still shown checked.
TEST_F(SettingsDialogTest, OpeningWithTwoGroupsEnablesTheirBoxesOnly) {
    CSettingsDlg dlg;
    Fill(dlg, kModelQMX, 2);
    ASSERT_EQ(Run(dlg, IDOK,
                  [] {
                      for (int g = 0; g < 8; ++g) {
                          EXPECT_EQ(ControlEnabled(GroupBox(g)), g < 2) << "group " << g + 1;
                          EXPECT_EQ(CheckState(GroupBox(g)), g < 2 ? 1 : 0) << "group " << g + 1;
                      }
                      for (int c = 0; c < 64; ++c) {
                          EXPECT_EQ(ControlEnabled(ChannelBox(c)), c < 16) << "channel " << c + 1;
                          EXPECT_EQ(CheckState(ChannelBox(c)), 1) << "channel " << c + 1;
                      }
                      EXPECT_EQ(ControlText(IDC_GROUP_COUNT), "2");
                      EXPECT_EQ(ControlText(IDC_INSTRUMENT_TYPE), "QM-X");
                  }),
              IDOK);
    // Channels beyond the count stay selected, greyed; cleared group boxes are not stored.
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(dlg.m_channelFlag[c], 1) << c;
    EXPECT_EQ(dlg.m_groupFlag[2], 0);
}

// Only a name that exactly matches a list entry is shown: COM7, which is not listed, and
// lower-case com2 both fall back to COM1. Choosing item 1 shows and stores COM2.
TEST_F(SettingsDialogTest, PortListShowsThePortNameAndOkStoresTheShownPort) {
    const struct {
        const char* configured;
        const char* shown;
        int choose; // -1: leave the list alone
        const char* stored;
    } cases[] = {
        {"COM3", "COM3", -1, "COM3"}, {"COM4", "COM4", -1, "COM4"}, {"COM7", "COM1", -1, "COM1"},
        {"com2", "COM1", -1, "COM1"}, {"COM1", "COM1", 1, "COM2"},
    };
    for (const auto& c : cases) {
        CSettingsDlg dlg;
        Fill(dlg, kModelQMX, 1);
        dlg.m_portName = c.configured;
        ASSERT_EQ(Run(dlg, IDOK,
                      [&] {
                          EXPECT_EQ(ControlText(IDC_COM_PORT), c.shown) << c.configured;
                          if (c.choose >= 0) {
                              EXPECT_TRUE(ChooseComboItem(IDC_COM_PORT, c.choose));
                          }
                      }),
                  IDOK);
        EXPECT_EQ(dlg.m_portName, c.stored) << c.configured;
    }
}

// Each choice acts on the item just chosen, not on the one shown before, and OK stores what the
// dialog shows.
TEST_F(SettingsDialogTest, ModelChoiceSetsTheGroupCountOfQm1AndQm2AndKeepsQmx) {
    // QM-1 forces one group (8 channels) and QM-2 forces two (16 channels). QM-X keeps the count
    // shown before the choice, so QM-X with 5 groups stays at 5, and QM-1 switched to QM-X stays
    // at 1.
    const struct {
        int model, groups; // as the dialog opens
        int choose;
        const char* groupsShown;
        int channelsEnabled;
    } cases[] = {
        {kModelQMX, 5, kModelQM1, "1", 8},  {kModelQMX, 5, kModelQM2, "2", 16},
        {kModelQMX, 5, kModelQMX, "5", 40}, {kModelQM2, 2, kModelQM1, "1", 8},
        {kModelQM1, 1, kModelQM2, "2", 16}, {kModelQM1, 1, kModelQMX, "1", 8},
    };
    for (const auto& c : cases) {
        CSettingsDlg dlg;
        Fill(dlg, c.model, c.groups);
        Run(dlg, IDOK, [&] {
            ASSERT_TRUE(ChooseComboItem(IDC_INSTRUMENT_TYPE, c.choose));
            EXPECT_EQ(ControlText(IDC_GROUP_COUNT), c.groupsShown) << c.choose;
            for (int ch = 0; ch < 64; ++ch)
                ASSERT_EQ(ControlEnabled(ChannelBox(ch)), ch < c.channelsEnabled)
                    << "model " << c.model << " to " << c.choose << " channel " << ch + 1;
        });
        EXPECT_EQ(dlg.m_model, c.choose);
        EXPECT_EQ(dlg.m_groupIndex + 1, std::stoi(c.groupsShown));
    }
}

// For 8 groups cut to 3, group boxes 4 to 8 are disabled and cleared, and channel boxes 1 to 24
// stay enabled. Going up from 1 to 8 enables every box.
TEST_F(SettingsDialogTest, GroupCountChoiceEnablesAndClearsGroups) {
    const struct {
        int groups; // as the dialog opens
        int choose; // group count chosen
    } cases[] = {{8, 3}, {2, 4}, {4, 1}, {1, 8}};
    for (const auto& c : cases) {
        CSettingsDlg dlg;
        Fill(dlg, kModelQMX, c.groups);
        Run(dlg, IDOK, [&] {
            ASSERT_TRUE(ChooseComboItem(IDC_GROUP_COUNT, c.choose - 1));
            for (int g = 0; g < 8; ++g) {
                EXPECT_EQ(ControlEnabled(GroupBox(g)), g < c.choose)
                    << c.groups << " to " << c.choose << " g" << g;
                if (g >= c.choose) {
                    EXPECT_EQ(CheckState(GroupBox(g)), 0);
                }
            }
            for (int ch = 0; ch < 64; ++ch)
                ASSERT_EQ(ControlEnabled(ChannelBox(ch)), ch < 8 * c.choose)
                    << c.groups << " to " << c.choose << " channel " << ch + 1;
        });
        EXPECT_EQ(dlg.m_groupIndex, c.choose - 1);
    }
}

// A closed drop-down changed by the arrow keys or the wheel, as a person does without opening
// the list: the boxes follow, and OK never stores a model with a group count it cannot have.
TEST_F(SettingsDialogTest, KeysAndWheelOnAClosedListUpdateTheBoxes) {
    // The model list is expected in the order QM-1, QM-2, QM-X: Up from QM-X gives QM-2, and a
    // wheel notch down from QM-2 gives QM-X. QM-X reached that way keeps the two groups QM-2 had.
    enum Way { kKeyUp, kKeyDown, kWheelDown };
    const struct {
        const char* name;
        UINT list;
        Way way;
        int model, groups; // as the dialog opens
        int modelAfter, groupsAfter;
    } cases[] = {
        {"Up: QM-X to QM-2", IDC_INSTRUMENT_TYPE, kKeyUp, kModelQMX, 4, kModelQM2, 2},
        {"Down: QM-1 to QM-2", IDC_INSTRUMENT_TYPE, kKeyDown, kModelQM1, 1, kModelQM2, 2},
        {"wheel: QM-2 to QM-X", IDC_INSTRUMENT_TYPE, kWheelDown, kModelQM2, 2, kModelQMX, 2},
        {"wheel: 4 groups to 5", IDC_GROUP_COUNT, kWheelDown, kModelQMX, 4, kModelQMX, 5},
        {"Up: 4 groups to 3", IDC_GROUP_COUNT, kKeyUp, kModelQMX, 4, kModelQMX, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsDlg dlg;
        Fill(dlg, c.model, c.groups);
        Run(dlg, IDOK, [&] {
            // The list is looked up in the dialog that is active at that moment. The wheel is sent
            // at the centre of its window rectangle, in screen coordinates.
            CWnd* list = ActiveWindow()->GetDlgItem(c.list);
            ASSERT_NE(list, nullptr);
            if (c.way == kWheelDown) {
                CRect r;
                list->GetWindowRect(&r);
                ASSERT_TRUE(
                    MouseWheel(CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, -120));
            } else {
                ASSERT_TRUE(PressKeyOn(c.list, c.way == kKeyUp ? VK_UP : VK_DOWN));
            }
            ASSERT_EQ(ControlText(IDC_INSTRUMENT_TYPE), ModelTag(c.modelAfter));
            EXPECT_EQ(ControlText(IDC_GROUP_COUNT), std::to_string(c.groupsAfter));
            for (int ch = 0; ch < 64; ++ch)
                ASSERT_EQ(ControlEnabled(ChannelBox(ch)), ch < 8 * c.groupsAfter) << ch + 1;
            for (int g = 0; g < 8; ++g)
                ASSERT_EQ(ControlEnabled(GroupBox(g)), g < c.groupsAfter) << g + 1;
        });
        EXPECT_EQ(dlg.m_model, c.modelAfter);
        EXPECT_EQ(dlg.m_groupIndex + 1, c.groupsAfter);
    }
}

// Channel 10 starts cleared, yet the box of group 2 shows checked. The first click clears channels
// 9 to 16 only. The second click sets all eight again, including channel 10. The click on group 3
// clears channels 17 to 24, which are the only flags still 0 after OK.
TEST_F(SettingsDialogTest, GroupBoxSetsItsEightChannels) {
    CSettingsDlg dlg;
    Fill(dlg, kModelQMX, 3);
    dlg.m_channelFlag[9] = 0; // group 2 partly selected still counts as selected
    ASSERT_EQ(Run(dlg, IDOK,
                  [] {
                      EXPECT_EQ(CheckState(GroupBox(1)), 1);
                      ASSERT_TRUE(ClickControl(GroupBox(1))); // clears it
                      for (int c = 0; c < 24; ++c)
                          EXPECT_EQ(CheckState(ChannelBox(c)), c >= 8 && c < 16 ? 0 : 1) << c + 1;
                      ASSERT_TRUE(ClickControl(GroupBox(1))); // checks it again
                      for (int c = 8; c < 16; ++c)
                          EXPECT_EQ(CheckState(ChannelBox(c)), 1) << c + 1;
                      ASSERT_TRUE(ClickControl(GroupBox(2)));
                  }),
              IDOK);
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(dlg.m_channelFlag[c], c >= 16 && c < 24 ? 0 : 1) << c + 1;
}

// Only COM3 has a device; COM1, COM2 and COM4 map to paths that do not exist. A rejected answer
// shows one message and puts COM1 back. The model and group count of the dialog's own setup (QM-2
// with two groups) then stay on screen.
TEST_F(SettingsDialogTest, DetectionFindsTheInstrumentOnTheThirdPort) {
    const struct {
        std::vector<std::string> sim;
        bool accepted;
        const char* model; // shown afterwards
        const char* groups;
    } cases[] = {
        {{"--model", "QM-X", "--groups", "5"}, true, "QM-X", "5"}, // id 0x53
        {{"--model", "QM-1"}, true, "QM-1", "1"},
        {{"--id", "0x07"}, true, "QM-2", "2"}, // no model named: port only
        // A QM-X naming 0 or 9 groups is no instrument the program can set up.
        {{"--id", "0x03"}, false, "QM-2", "2"},
        {{"--id", "0x93"}, false, "QM-2", "2"},
    };
    for (const auto& c : cases) {
        // The last simulator argument labels the case in failure messages.
        const std::string row = c.sim.back();
        LoggedSim sim(LogPath("detect.log"), c.sim);
        ASSERT_FALSE(sim.sim->Path().empty());
        MapPorts({"", "", sim.sim->Path(), ""});
        messages.boxes.clear();
        CSettingsDlg dlg;
        Fill(dlg, kModelQM2, 2);
        ASSERT_EQ(Run(dlg, IDOK,
                      [&] {
                          ASSERT_TRUE(ClickControl(IDC_DETECT));
                          EXPECT_EQ(ControlText(IDC_COM_PORT), c.accepted ? "COM3" : "COM1");
                          EXPECT_EQ(ControlText(IDC_INSTRUMENT_TYPE), c.model) << row;
                          EXPECT_EQ(ControlText(IDC_GROUP_COUNT), c.groups) << row;
                          // Eight channel boxes per group: the last of them must be enabled, and
                          // the one after it disabled unless all 64 are in use.
                          const int channels = 8 * std::stoi(c.groups);
                          EXPECT_TRUE(ControlEnabled(ChannelBox(channels - 1))) << row;
                          if (channels < 64) {
                              EXPECT_FALSE(ControlEnabled(ChannelBox(channels))) << row;
                          }
                          EXPECT_FALSE(WaitCursorShown());
                      }),
                  IDOK);
        EXPECT_EQ(dlg.m_portName, c.accepted ? "COM3" : "COM1") << row;
        // The port found stays open; a rejected one is closed.
        EXPECT_EQ(g_serialPort.m_isOpen != 0, c.accepted) << row;
        if (c.accepted) {
            EXPECT_EQ(g_serialPort.m_portName, sim.sim->Path()) << row;
        }
        EXPECT_EQ(messages.Texts(),
                  c.accepted ? std::vector<std::string>{} : std::vector<std::string>{commFailed})
            << row;
        // Every case must have started with this request frame on COM3.
        EXPECT_EQ(sim.Frames().at(0), "85 01") << row;
        // Closing the port here means the next case starts with no port open, whether this one
        // kept the port or not.
        g_serialPort.Close();
    }
}

TEST_F(SettingsDialogTest, NoInstrumentIsReportedOnceAfterAllFourPorts) {
    // COM2 and COM4 open but stay silent; COM1 and COM3 have no device. A silent port costs
    // three short waits, not three seconds (only where nothing answers: a short wait for an
    // instrument that does answer fails on a loaded machine).
    g_serialPort.m_readExtraPolls = 5;
    LoggedSim second(LogPath("com2.log"), {"--fault", "silent"});
    LoggedSim fourth(LogPath("com4.log"), {"--fault", "silent"});
    MapPorts({"", second.sim->Path(), "", fourth.sim->Path()});
    CSettingsDlg dlg;
    Fill(dlg, kModelQM2, 2);
    dlg.m_portName = "COM2";
    // After the failure the dialog still shows its configured port and model. The stored port
    // stays COM2.
    Run(dlg, IDOK, [&] {
        ASSERT_TRUE(ClickControl(IDC_DETECT));
        EXPECT_EQ(ControlText(IDC_COM_PORT), "COM2");
        EXPECT_EQ(ControlText(IDC_INSTRUMENT_TYPE), "QM-2");
    });
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, commFailed);
    EXPECT_EQ(messages.boxes[0].type & MB_ICONMASK, MB_ICONHAND);
    // Three attempts on each silent port before the message.
    EXPECT_EQ(second.Frames(), std::vector<std::string>(3, "85 01"));
    EXPECT_EQ(fourth.Frames(), std::vector<std::string>(3, "85 01"));
    EXPECT_EQ(g_serialPort.m_isOpen, 0);
    EXPECT_FALSE(WaitCursorShown());
    EXPECT_EQ(dlg.m_portName, "COM2");
}

// All channels start cleared except 20 and 64, which mark groups 3 and 8. Only QM-X sends the
// request.
TEST_F(SettingsDialogTest, ReadChannelsTakesAQmxSelectionOnly) {
    const struct {
        int model;
        std::vector<std::string> sim;
        bool sends;
        bool fails;
    } cases[] = {
        {kModelQM1, {"--model", "QM-X", "--groups", "2"}, false, false},
        {kModelQM2, {"--model", "QM-X", "--groups", "2"}, false, false},
        {kModelQMX, {"--model", "QM-X", "--groups", "2"}, true, false},
        {kModelQMX, {"--model", "QM-X", "--fault", "error-reply"}, true, true},
    };
    for (const auto& c : cases) {
        LoggedSim sim(LogPath("read.log"), c.sim);
        MapPorts({sim.sim->Path(), "", "", ""});
        messages.boxes.clear();
        CSettingsDlg dlg;
        Fill(dlg, c.model, 8);
        for (int& flag : dlg.m_channelFlag)
            flag = 0;
        dlg.m_channelFlag[19] = dlg.m_channelFlag[63] = 1;
        Run(dlg, IDOK, [] { ASSERT_TRUE(ClickControl(IDC_READ_CHANNELS)); });
        const bool changed = c.sends && !c.fails;
        for (int ch = 0; ch < 64; ++ch) {
            // A successful read from a two-group QM-X sets channels 1 to 16 and clears the rest.
            // In every other case the starting flags of channels 20 and 64 survive.
            const int expected = changed ? ch < 16 : ch == 19 || ch == 63;
            ASSERT_EQ(dlg.m_channelFlag[ch], expected) << "model " << c.model << " ch " << ch;
        }
        for (int g = 0; g < 8; ++g)
            EXPECT_EQ(dlg.m_groupFlag[g], changed ? g < 2 : g == 2 || g == 7) << g;
        // A reply the program refuses is asked for three times in all, and then one message is
        // shown.
        EXPECT_EQ(sim.Frames(), c.sends ? std::vector<std::string>(c.fails ? 3 : 1, "85 19 EA A2")
                                        : std::vector<std::string>{});
        EXPECT_EQ(messages.Texts(),
                  c.fails ? std::vector<std::string>{commFailed} : std::vector<std::string>{});
        g_serialPort.Close();
    }
}

// Bit k of a mask byte is the channel 8 × byte + k + 1. For QM-1, channels 1 and 3 give 0x05, and
// channel 16 is beyond its eight channels. For QM-2, channel 16 is bit 7 of the second byte, 0x80.
// For QM-X, channels 1, 10 and 64 give 0x01, 0x02 and 0x80 in the first, second and last of its
// eight mask bytes.
TEST_F(SettingsDialogTest, WriteChannelsSendsTheMaskOrTheNineBytes) {
    const struct {
        int model;
        const char* simModel;
        std::vector<int> channels; // from 1
        std::vector<std::uint8_t> frame;
    } cases[] = {
        {kModelQM1, "QM-1", {1, 3, 16}, {0x85, 0x02, 0x05}},
        {kModelQM2, "QM-2", {1, 3, 16}, {0x85, 0x02, 0x05, 0x80}},
        {kModelQMX,
         "QM-X",
         {1, 10, 64},
         WithCrc({0x85, 0x18, 0x83, 0x01, 0x02, 0, 0, 0, 0, 0, 0x80})},
    };
    for (const auto& c : cases) {
        LoggedSim sim(LogPath("write.log"), {"--model", c.simModel});
        MapPorts({sim.sim->Path(), "", "", ""});
        messages.boxes.clear();
        g_instrumentType = c.model;
        CSettingsDlg dlg;
        // The two fixed models get c.model + 1 groups, and QM-X gets all eight.
        Fill(dlg, c.model, c.model == kModelQMX ? 8 : c.model + 1);
        for (int& flag : dlg.m_channelFlag)
            flag = 0;
        for (int ch : c.channels)
            dlg.m_channelFlag[ch - 1] = 1;
        // Writing acts on the instrument straight away: the dialog ends with Cancel, yet the frame
        // has been sent.
        ASSERT_EQ(Run(dlg, IDCANCEL, [] { ASSERT_TRUE(ClickControl(IDC_WRITE_CHANNELS)); }),
                  IDCANCEL);
        EXPECT_EQ(sim.Frames(), std::vector<std::string>{Hex(c.frame)}) << c.simModel;
        EXPECT_TRUE(messages.boxes.empty()) << c.simModel;
        EXPECT_EQ(g_serialPort.m_isOpen, 1) << "the port stays open after a success";
        g_serialPort.Close();
    }
}

// The silent simulator gets the write three times, and then one message with the hand icon is
// shown.
TEST_F(SettingsDialogTest, FailedWriteIsReported) {
    g_serialPort.m_readExtraPolls = 5; // nothing answers: short waits
    LoggedSim sim(LogPath("write.log"), {"--model", "QM-X", "--fault", "silent"});
    MapPorts({sim.sim->Path(), "", "", ""});
    CSettingsDlg dlg;
    Fill(dlg, kModelQMX, 1);
    Run(dlg, IDCANCEL, [] { ASSERT_TRUE(ClickControl(IDC_WRITE_CHANNELS)); });
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{commFailed});
    EXPECT_EQ(messages.boxes.at(0).type & MB_ICONMASK, MB_ICONHAND);
    EXPECT_EQ(sim.Frames().size(), 3u);
}

// The three buttons are pressed in one dialog. With the link busy, each press shows its own
// message and nothing reaches the simulator.
TEST_F(SettingsDialogTest, InstrumentOperationsWaitForASamplingThreadToPause) {
    const struct {
        int running, paused;
        bool linkFree;
    } cases[] = {{1, 0, false}, {1, 1, true}, {0, 0, true}};
    for (const auto& c : cases) {
        LoggedSim sim(LogPath("excl.log"), {"--model", "QM-X", "--groups", "2"});
        MapPorts({sim.sim->Path(), "", "", ""});
        messages.boxes.clear();
        g_samplingRunning = c.running;
        g_samplingPaused = c.paused;
        EXPECT_EQ(InstrumentLinkFree(), c.linkFree);
        CSettingsDlg dlg;
        Fill(dlg, kModelQMX, 2);
        Run(dlg, IDCANCEL, [] {
            ASSERT_TRUE(ClickControl(IDC_DETECT));
            ASSERT_TRUE(ClickControl(IDC_READ_CHANNELS));
            ASSERT_TRUE(ClickControl(IDC_WRITE_CHANNELS));
        });
        // A running thread owns the link: nothing is sent, each press says so.
        EXPECT_EQ(sim.Frames().empty(), !c.linkFree) << c.running << c.paused;
        EXPECT_EQ(messages.boxes.size(), c.linkFree ? 0u : 3u) << c.running << c.paused;
        g_serialPort.Close();
    }
}

TEST_F(SettingsDialogTest, UnusableValuesAreRefusedAndTheDialogStaysOnTheField) {
    // The bounds the program keeps to, in the units of each field.
    const char* kIntervalRange =
        "Please enter a sampling interval from 1 to 86400 seconds (24 hours).";
    const char* kAutoSaveRange =
        "Please enter an auto-save period from 0 to 1440 minutes (0: no auto-save).";
    const char* kHoursRange = "Please enter a recording length from 0.1 to 100000 hours.";
    const struct {
        UINT id;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_SAMP_INTERVAL, "0", kIntervalRange},
        {IDC_SAMP_INTERVAL, "-5", kIntervalRange},
        {IDC_SAMP_INTERVAL, "86401", kIntervalRange},
        {IDC_SAMP_INTERVAL, "abc", "Please enter an integer."},
        {IDC_SAMP_INTERVAL, "2.5", "Please enter an integer."},
        {IDC_AUTO_SAVE, "-1", kAutoSaveRange},
        {IDC_AUTO_SAVE, "1441", kAutoSaveRange},
        {IDC_SAVE_TIME, "-2", kHoursRange},
        {IDC_SAVE_TIME, "0", kHoursRange},
        {IDC_SAVE_TIME, "inf", kHoursRange},
        {IDC_SAVE_TIME, "1e9", kHoursRange},
        {IDC_SAVE_TIME, "x", "Please enter a number."},
    };
    // "2.5" is refused as not an integer, while "inf" and "1e9" are read as numbers and refused as
    // out of range. In each case focus goes back to the field that failed.
    for (const auto& c : cases) {
        messages.boxes.clear();
        CSettingsDlg dlg;
        Fill(dlg, kModelQMX, 1);
        // OK is refused, so the Cancel that follows is what ends the dialog.
        EXPECT_EQ(Run(dlg, IDCANCEL,
                      [&] {
                          ASSERT_TRUE(SetControlText(c.id, c.text));
                          ASSERT_TRUE(ClickControl(IDOK));
                          EXPECT_EQ(FocusedControl(), c.id) << c.text;
                      }),
                  IDCANCEL)
            << c.text;
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.text;
    }
}

// A URL that names no usable store is refused with a message that quotes it. An empty URL, a
// sqlite: URL and a postgresql: URL are all kept, and so is the station, replacing the preset URL.
TEST_F(SettingsDialogTest, AStoreUrlOfNoStoreIsRefusedAndAUsableOneIsKept) {
    const struct {
        const char* url;
        bool kept;
    } cases[] = {
        {"mysql://lab/tests", false},      {"/home/lab/tests.sqlite", false}, {"", true},
        {"sqlite:/data/lab.sqlite", true}, {"postgresql://lab/tests", true},
    };
    for (const auto& c : cases) {
        messages.boxes.clear();
        CSettingsDlg dlg;
        Fill(dlg, kModelQMX, 1);
        dlg.m_storeUrl = "sqlite:/before.sqlite";
        const int result = Run(dlg, c.kept ? IDOK : IDCANCEL, [&] {
            ASSERT_TRUE(SetControlText(IDC_STORE_URL, c.url));
            ASSERT_TRUE(SetControlText(IDC_STORE_STATION, "bench-2"));
            if (!c.kept) { // OK is refused; the Cancel that follows ends the dialog
                ASSERT_TRUE(ClickControl(IDOK));
                EXPECT_EQ(FocusedControl(), IDC_STORE_URL) << c.url;
            }
        });
        EXPECT_EQ(result, c.kept ? IDOK : IDCANCEL) << c.url;
        if (c.kept) {
            EXPECT_TRUE(messages.boxes.empty()) << c.url;
            EXPECT_EQ(dlg.m_storeUrl, c.url);
            EXPECT_EQ(dlg.m_station, "bench-2");
        } else {
            ASSERT_EQ(messages.Texts().size(), 1u) << c.url;
            EXPECT_NE(messages.Texts()[0].find(c.url), std::string::npos) << messages.Texts()[0];
        }
    }
}

// A refused OK comes first, so each case must show exactly one message. After it, the values at
// both ends of every range are accepted; 100000 hours is stored as 1e5.
TEST_F(SettingsDialogTest, ValuesAtTheEdgesOfTheirRangesAreStored) {
    const struct {
        const char *interval, *autoSave, *hours;
        int intervalStored, autoSaveStored;
        float hoursStored;
    } edges[] = {{"1", "0", "0.1", 1, 0, 0.1f}, {"86400", "1440", "100000", 86400, 1440, 1e5f}};
    for (const auto& e : edges) {
        messages.boxes.clear();
        CSettingsDlg dlg;
        Fill(dlg, kModelQMX, 1);
        ASSERT_EQ(Run(dlg, IDOK,
                      [&] {
                          ASSERT_TRUE(SetControlText(IDC_SAMP_INTERVAL, "0"));
                          ASSERT_TRUE(ClickControl(IDOK)); // refused
                          ASSERT_TRUE(TypeText(IDC_SAMP_INTERVAL, e.interval));
                          ASSERT_TRUE(TypeText(IDC_AUTO_SAVE, e.autoSave));
                          ASSERT_TRUE(TypeText(IDC_SAVE_TIME, e.hours));
                      }),
                  IDOK);
        EXPECT_EQ(messages.boxes.size(), 1u) << e.interval;
        EXPECT_EQ(dlg.m_sampleInterval, e.intervalStored);
        EXPECT_EQ(dlg.m_autoSaveMinutes, e.autoSaveStored);
        EXPECT_FLOAT_EQ(dlg.m_recordHours, e.hoursStored);
    }
}

} // namespace

namespace {

// The settings template's tab order: the instrument, recording and print fields, then each
// group's box and its eight channels, then the buttons.
std::vector<UINT> SettingsTabOrder() {
    // Ten fields, then for each of the eight groups its box and eight channels (72), then six
    // buttons and fields: 88 entries.
    std::vector<UINT> order = {
        IDC_COM_PORT,  IDC_DETECT,    IDC_INSTRUMENT_TYPE, IDC_GROUP_COUNT,   IDC_SAMP_INTERVAL,
        IDC_SAVE_TIME, IDC_AUTO_SAVE, IDC_COLOR_PRINT,     IDC_PRINT_CH_MARK, IDC_PRINT_HEADER};
    for (int g = 0; g < 8; ++g) {
        order.push_back(GroupBox(g));
        for (int k = 0; k < 8; ++k)
            order.push_back(ChannelBox(8 * g + k));
    }
    for (UINT id : {IDC_READ_CHANNELS, IDC_WRITE_CHANNELS, IDC_STORE_URL, IDC_STORE_STATION,
                    UINT(IDOK), UINT(IDCANCEL)})
        order.push_back(id);
    return order;
}

TEST_F(SettingsDialogTest, BothDialogsShowEveryTextWholeInBothLanguages) {
    const std::vector<UINT> headerOrder = {IDC_HEADER_TYPE,
                                           IDC_HEADER_MANUFACTURER,
                                           IDC_HEADER_NUMBER,
                                           IDC_HEADER_HUMIDITY,
                                           IDC_HEADER_OPERATOR,
                                           IDC_HEADER_DATE,
                                           IDOK,
                                           IDCANCEL};
    // Each library is loaded straight from QMX_BIN_DIR. The copy in the folder belongs to the
    // fixture.
    for (const char* name : {"QMXEnRes.so", "QMXCsRes.so"}) {
        auto lib = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + "/" + name, nullptr);
        ASSERT_NE(lib, nullptr) << name;
        platform::AfxSetResourceHandle(lib.get());
        CSettingsDlg settings;
        Fill(settings, kModelQMX, 8);
        Run(settings, IDCANCEL, [&] {
            EXPECT_EQ(ClippedTexts(), std::vector<std::string>{}) << name;
            EXPECT_EQ(TabOrder(), SettingsTabOrder()) << name;
        });
        CReportHeaderDlg header;
        DialogAnswers answers;
        answers.AnswerNext(IDCANCEL, [&] {
            EXPECT_EQ(ClippedTexts(), std::vector<std::string>{}) << name;
            EXPECT_EQ(TabOrder(), headerOrder) << name;
        });
        // The report header dialog gets its own answer, registered just before its DoModal.
        header.DoModal();
        // The fixture's library is set again before this loop's library is destroyed at the end of
        // the iteration, so the resource handle never points at a freed library.
        platform::AfxSetResourceHandle(library.get());
    }
}

} // namespace
