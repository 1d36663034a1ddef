// Recording from the main view as a user does it: Start against a simulated instrument on a
// pseudo-terminal, samples moving into the store on the view's timer, Pause and Resume, the
// failures of Start, and the enable rules of the recording and file commands. The sampling
// thread and the view's timers run on a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "acquisition/mailbox.h"
#include "acquisition/reading_text.h"
#include "acquisition/recording_control.h"
#include "acquisition/sampling_thread.h"
#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "config/config.h"
#include "files/recording_file.h"
#include "files/spreadsheet_text.h"
#include "link/serial_port.h"
#include "platform/core/file_lock.h"
#include "platform/core/reslib.h"
#include "platform/testing/testing.h"
#include "recording_fixture.h"
#include "resources/resource.h"
#include "support/manual_clock.h"
#include "support/program_folder.h"
#include "support/sim_peer.h"

namespace {

namespace test = platform::test;

class RecordTest : public RecordingFixture {
protected:
    // The copies of recordings without a file in the recovery folder, in name order.
    std::vector<std::string> Copies(std::string data = {}) const {
        if (data.empty())
            data = folder.dir + "/data";
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(data + "/qmx/unsaved", ignored))
            if (entry.path().extension() == ".qmx")
                found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // The one copy in the recovery folder once its write on the worker has landed; empty when
    // there is none, or more than one.
    std::string LandedCopy() const {
        auto store = std::make_unique<CRecordingStore>();
        for (int i = 0; i < 500; ++i) {
            const std::vector<std::string> copies = Copies();
            if (copies.size() == 1 && ReadRecordingFile(copies[0], *store).Ok())
                return copies[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    // The recording file once a write on the worker has landed (real time, bounded).
    static bool ReadWhenWritten(const std::string& path, CRecordingStore& store) {
        for (int i = 0; i < 500; ++i) {
            if (ReadRecordingFile(path, store).Ok())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // A four-group QM-X recording of two samples, with every channel selected in the settings.
    void RecordFourGroups(const SimPeer& sim) {
        ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
        g_groupCount = 4;
        Store().m_recordHours = 10.0f;
        Store().m_autoSaveMinutes = 0;
        files.AnswerNext(std::nullopt);
        // As COM1: the settings dialog's OK stores one of COM1..COM4.
        ASSERT_TRUE(WritePortMapping("COM1", sim.Path()));
        StartOn("COM1");
        ASSERT_TRUE(clock.WaitUntilSleeping());
        for (int k = 1; k <= 2; ++k)
            ASSERT_TRUE(NextSample()) << k;
        ASSERT_EQ(messages.Texts(), std::vector<std::string>{});
    }

    static std::string ConfigText() {
        std::ifstream in(ConfigPath(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// With the program's English library, whose templates the settings dialog needs.
class RecordWithSettings : public RecordTest {
protected:
    void SetUp() override {
        const char* bin = std::getenv("QMX_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        for (const char* name : {"QMXEnRes.so", "QMXCsRes.so"})
            std::filesystem::copy_file(std::string(bin) + "/QMXEnRes.so", folder.dir + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        RecordTest::SetUp();
    }
};

// The recording holds the channels its instrument reads; the selection of the settings stays
// as the user left it, also in config.ini when the settings are written during the recording.
TEST_F(RecordWithSettings, StartLeavesTheSettingsChannelSelectionAlone) {
    SimPeer sim({"--model", "QM-X", "--groups", "4"});
    ASSERT_NO_FATAL_FAILURE(RecordFourGroups(sim));
    EXPECT_EQ(Store().m_channelUsed[31], 1);
    EXPECT_EQ(Store().m_channelUsed[32], 0) << "a channel the instrument does not read";
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    test::DialogAnswers answers;
    answers.AnswerNext(IDOK, [] {
        EXPECT_EQ(test::CheckState(IDC_CH1 + 40), 1) << "the settings show the user's selection";
    });
    ASSERT_TRUE(test::SendCommand(ID_SYSTEM_SETTINGS));
    ASSERT_EQ(answers.shown, std::vector<UINT>{IDD_SETTINGS});
    const std::string config = ConfigText();
    for (int g = 5; g <= 8; ++g) {
        const std::string section = "[GROUP" + std::to_string(g) + "]";
        const std::size_t at = config.find(section);
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_EQ(config.find("CHANNEL USED=11111111", at), config.find("CHANNEL USED=", at))
            << section << " lost its selection";
    }
    EXPECT_EQ(Store().m_channelUsed[32], 0) << "the recording keeps its channels";
    EXPECT_EQ(Store().m_channelUsed[31], 1);
}

// The group count lowered during a pause: the instrument's whole reply is read and checked,
// the groups set are recorded, and the groups no longer read hold no reading.
TEST_F(RecordWithSettings, GroupsLoweredDuringAPauseAreRecordedFreshNeverAsCopies) {
    SimPeer sim({"--model", "QM-X", "--groups", "4"});
    ASSERT_NO_FATAL_FAILURE(RecordFourGroups(sim));
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    test::DialogAnswers answers;
    answers.AnswerNext(IDOK, [] { ASSERT_TRUE(test::ChooseComboItem(IDC_GROUP_COUNT, 1)); });
    ASSERT_TRUE(test::SendCommand(ID_SYSTEM_SETTINGS));
    ASSERT_EQ(g_groupCount, 2);
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_RESUME));
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{});
    for (int k = 3; k <= 5; ++k) {
        ASSERT_TRUE(NextSample()) << k;
        EXPECT_GT(Store().Reading(0, k), Store().Reading(0, k - 1)) << "a copy at sample " << k;
        EXPECT_NEAR(Store().Reading(15, k) - Store().Reading(0, k), 75.0f, 0.01f) << k;
        for (int ch = 16; ch < 32; ++ch)
            ASSERT_EQ(Store().Reading(ch, k), kReadingError) << ch << " at sample " << k;
    }
}

// The group count raised during a pause beyond the instrument's: Resume says so, naming both,
// and the recording stays paused rather than taking readings the instrument cannot give.
TEST_F(RecordWithSettings, ResumeNamesAnInstrumentWithFewerGroupsThanSet) {
    SimPeer sim({"--model", "QM-X", "--groups", "4"});
    ASSERT_NO_FATAL_FAILURE(RecordFourGroups(sim));
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    test::DialogAnswers answers;
    answers.AnswerNext(IDOK, [] { ASSERT_TRUE(test::ChooseComboItem(IDC_GROUP_COUNT, 4)); });
    ASSERT_TRUE(test::SendCommand(ID_SYSTEM_SETTINGS));
    ASSERT_EQ(g_groupCount, 5);
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_RESUME));
    const std::vector<std::string> texts = messages.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Instrument: QM-X (groups: 4)\nSettings: QM-X (groups: 5)\n"),
              std::string::npos)
        << texts[0];
    EXPECT_EQ(g_samplingPaused, 1);
    EXPECT_FALSE(NextSample(3000)) << "a sample after the refused Resume";
}

// Pause while the instrument does not answer: the thread's exchange is cut short, so the
// settings open at once and Resume acts; neither command returns without a word.
TEST_F(RecordWithSettings, PauseWhileTheInstrumentIsSilentFreesTheLinkAtOnce) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_recordHours = 10.0f;
    Store().m_autoSaveMinutes = 0;
    files.AnswerNext(std::nullopt);
    StartOn(sim.Path());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    ASSERT_EQ(sim.Command("fault silent").rfind("ok", 0), 0u);
    g_serialPort.m_pollsOnClock = true;
    ASSERT_TRUE(PassUntil([] { return SamplingRecovering(); }, 20000));
    // Into the recovery's next exchange, which takes three unanswered attempts.
    Pass(1100);
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    test::DialogAnswers answers;
    answers.AnswerNext(IDCANCEL);
    ASSERT_TRUE(test::SendCommand(ID_SYSTEM_SETTINGS));
    EXPECT_EQ(answers.shown, std::vector<UINT>{IDD_SETTINGS}) << "the settings did not open";
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});

    ASSERT_EQ(sim.Command("fault none").rfind("ok", 0), 0u);
    g_serialPort.m_pollsOnClock = false;
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_RESUME));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
    EXPECT_EQ(g_samplingPaused, 0) << "Resume did nothing";
    ASSERT_TRUE(NextSample());
    EXPECT_LT(Store().Reading(0, Store().m_lastIndex), 1000.0f);
}

TEST_F(RecordTest, StartOnAPortThatCannotBeOpenedNamesThePortFirstAndStaysEnabled) {
    StartOn("/dev/qmx-no-such-port");
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Texts()[0], "/dev/qmx-no-such-port" + LoadResString(IDS_PORT_OPEN_FAILED));
    EXPECT_FALSE(SamplingThreadAlive());
    EXPECT_EQ(g_samplingRunning, 0);
    EXPECT_TRUE(test::MenuItem(ID_RECORD_START).enabled);
}

TEST_F(RecordTest, QM2WithAWrongSumAtStartTakesNoSampleAndArmsNoTimer) {
    SimPeer sim({"--model", "QM-2", "--fault", "wrong-sum"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    g_instrumentType = kModelQM2;
    const int seconds = AutoSave().seconds;
    StartOn(sim.Path());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{LoadResString(IDS_FIRST_READ_FAILED)});
    EXPECT_FALSE(SamplingThreadAlive());
    EXPECT_TRUE(test::MenuItem(ID_RECORD_START).enabled);

    // A sample waiting in the mailbox is not taken, and the auto-save clock does not tick.
    float values[kMaxChannels] = {};
    g_sampleMailbox.Publish(5, values);
    Pass(1300);
    EXPECT_EQ(Store().m_lastIndex, 0);
    EXPECT_TRUE(g_sampleMailbox.IsFull());
    EXPECT_EQ(AutoSave().seconds, seconds);
}

TEST_F(RecordTest, StartRecordsSamplesIntoTheStoreAndPauseResumeCountsThePausedTime) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_recordHours = 10.0f;
    Store().m_lastIndex = 7; // an earlier recording: Start begins again at 0
    StartOn(sim.Path());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
    ASSERT_TRUE(SamplingThreadAlive());
    EXPECT_EQ(Store().m_lastIndex, 0);
    EXPECT_EQ(Store().m_sampleTime[0], 0);
    EXPECT_FALSE(test::MenuItem(ID_RECORD_START).enabled);

    ASSERT_TRUE(clock.WaitUntilSleeping());
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(NextSample()) << k;
        EXPECT_EQ(Store().m_sampleTime[k], k);
        EXPECT_EQ(test::ListRowCount(IDC_DATA_LIST), k + 1);
    }
    EXPECT_EQ(test::ListCell(IDC_DATA_LIST, 3, 1), "00:00:03");
    const float first = Store().Reading(0, 1);
    EXPECT_GT(first, -100.0f); // a reading of the simulator, not a status code
    EXPECT_LT(first, 1000.0f);

    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    EXPECT_EQ(g_samplingPaused, 1);
    EXPECT_TRUE(test::MenuItem(ID_RECORD_RESUME).enabled);
    EXPECT_TRUE(test::MenuItem(ID_FILE_OPEN).enabled);
    ASSERT_TRUE(clock.RunFor(30000));
    Pass(300);
    EXPECT_EQ(Store().m_lastIndex, 3) << "a sample was taken while paused";

    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_RESUME));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
    EXPECT_EQ(g_samplingPaused, 0);
    ASSERT_TRUE(NextSample(2000));
    EXPECT_GE(Store().m_sampleTime[4], 33);
    EXPECT_LE(Store().m_sampleTime[4], 35);
    EXPECT_EQ(g_samplingRunning, 1);
}

// A rise test from Test setup: the simulator's channels climb together, so the rises over
// channel 1 hold still and the rule (at most 0.5 K over 3 s) is met at 3 s, where the recording
// stops; channel 2 passes its 25.25 degrees on the way. The file keeps the test and its events.
TEST_F(RecordTest, ARiseTestStopsTheRecordingWhenSteadyAndItsFileKeepsIt) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    CRiseSetupText text;
    text.ambient = "1";
    text.limits = "2=25.25";
    text.rule = "0.5/0.05";
    text.stopWhenSteady = true;
    ASSERT_TRUE(WriteRiseSetupText(text));
    Store().m_recordHours = 10.0f;
    const std::string file = folder.dir + "/rise.qmx";
    const int beeps = test::BeepCount();
    RecordInto(sim.Path(), file, 3);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
    EXPECT_EQ(test::BeepCount(), beeps + 1) << "the bell rings as channel 2 passes its limit";
    EXPECT_FALSE(NextSample(3000)) << "sampled on after steady state";
    EXPECT_EQ(Store().m_lastIndex, 3);
    EXPECT_EQ(test::StatusBarTexts().at(0), "Steady since 00:00:03");
    // Channel 2 is still over its limit: its readings are drawn white on red, channel 3's not.
    ASSERT_TRUE(test::RunEventsUntil([this] { return view->m_channelList.GetItemCount() > 0; }));
    int row = -1;
    view->m_channelList.ChannelToRow(1, &row);
    const auto over = test::ListCellColors(view->m_channelList, row, 2);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->background, CChannelListCtrl::kAlarmBack);
    EXPECT_EQ(test::ListCellColors(view->m_channelList, row + 1, 2)->background, 0xFFFFFFu);

    auto back = std::make_unique<CRecordingStore>();
    CRecordingFileInfo info;
    ASSERT_TRUE(ReadRecordingFile(file, *back, &info).Ok());
    EXPECT_EQ(back->m_lastIndex, 3);
    ASSERT_TRUE(info.test.has_value()) << info.testProblem;
    EXPECT_EQ(info.test->setup.ambient, 1u);
    EXPECT_EQ(info.test->setup.maxTemp[1], 25.25);
    const std::vector<CRiseEvent>& events = info.test->events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, RiseEventKind::kSteady);
    EXPECT_EQ(events.back().time, 3);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const CRiseEvent& e) {
        return e.kind == RiseEventKind::kLimitCrossed && e.channel == 1;
    }));
}

// A note typed during a recording (F9) is kept at its time, in a test of its own when no test
// was set up; without a recording there is nothing to note.
TEST_F(RecordTest, ANoteIsKeptAtItsTimeInTheRecordingsFile) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    EXPECT_FALSE(test::MenuItem(ID_RECORD_NOTE).enabled);
    Store().m_recordHours = 10.0f;
    const std::string file = folder.dir + "/note.qmx";
    RecordInto(sim.Path(), file, 2);
    EXPECT_TRUE(test::MenuItem(ID_RECORD_NOTE).enabled);
    test::DialogAnswers answers;
    answers.AnswerNext(IDOK,
                       [] { ASSERT_TRUE(test::TypeText(IDC_NOTE_TEXT, "门打开了 door open")); });
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_NOTE));
    EXPECT_EQ(answers.shown, std::vector<UINT>{IDD_NOTE});
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));

    auto back = std::make_unique<CRecordingStore>();
    CRecordingFileInfo info;
    ASSERT_TRUE(ReadRecordingFile(file, *back, &info).Ok());
    ASSERT_TRUE(info.test.has_value()) << info.testProblem;
    EXPECT_TRUE(info.test->setup.Empty());
    ASSERT_EQ(info.test->events.size(), 1u);
    EXPECT_EQ(info.test->events[0].kind, RiseEventKind::kNote);
    EXPECT_EQ(info.test->events[0].text, "门打开了 door open");
    EXPECT_EQ(info.test->events[0].time, back->m_sampleTime[2]);
}

// Live rows of a QM-1 or QM-2 say "over" for what lies above 600 or below -100, status codes
// included; Start's row and a QM-X's rows name the status.
struct LiveRowCase {
    const char* model;
    int type;
    bool ruleB;
};
class LiveRows : public RecordTest, public ::testing::WithParamInterface<LiveRowCase> {};

TEST_P(LiveRows, FollowTheRuleOfTheModel) {
    SimPeer sim({"--model", GetParam().model, "--status", "2=error"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    g_instrumentType = GetParam().type;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        Store().m_channelUsed[ch] = Store().m_channelShown[ch] = 1;
    Store().m_recordHours = 10.0f;
    StartOn(sim.Path());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    for (int k = 1; k <= 2; ++k)
        ASSERT_TRUE(NextSample()) << k;
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{});
    const int column = 3; // channel 2's: every channel is shown
    const std::string error = LoadResString(IDS_READING_ERROR);
    EXPECT_EQ(test::ListCell(IDC_DATA_LIST, 0, column), error); // Start's row
    for (int row = 1; row <= 2; ++row)
        EXPECT_EQ(test::ListCell(IDC_DATA_LIST, row, column), GetParam().ruleB ? "over" : error);
}

INSTANTIATE_TEST_SUITE_P(Models, LiveRows,
                         ::testing::Values(LiveRowCase{"QM-1", kModelQM1, true},
                                           LiveRowCase{"QM-2", kModelQM2, true},
                                           LiveRowCase{"QM-X", kModelQMX, false}));

// With every channel enabled in the settings, a recording uses only those its instrument reads:
// no column, line or export of readings never taken.
struct UsedChannelsCase {
    const char* model;
    int type, groups;
    int used; // channels used by the recording; channel 3 is disabled in the settings
};
class UsedChannels : public RecordTest, public ::testing::WithParamInterface<UsedChannelsCase> {};

TEST_P(UsedChannels, AreThoseTheInstrumentReads) {
    const UsedChannelsCase& c = GetParam();
    std::vector<std::string> args = {"--model", c.model};
    if (c.type == kModelQMX)
        args.insert(args.end(), {"--groups", std::to_string(c.groups)});
    SimPeer sim(args);
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    g_instrumentType = c.type;
    g_groupCount = c.groups;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        Store().m_settingsChannelUsed[ch] = Store().m_channelShown[ch] = ch != 2;
    Store().m_recordHours = 10.0f;
    StartOn(sim.Path());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    int used = 0;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        used += Store().m_channelUsed[ch] != 0;
        EXPECT_EQ(Store().m_channelShown[ch], Store().m_channelUsed[ch]) << ch;
    }
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(Store().m_channelUsed[2], 0);
    EXPECT_EQ(test::ListColumnCount(IDC_DATA_LIST), 2 + c.used);
}

INSTANTIATE_TEST_SUITE_P(Models, UsedChannels,
                         ::testing::Values(UsedChannelsCase{"QM-1", kModelQM1, 1, 7},
                                           UsedChannelsCase{"QM-2", kModelQM2, 2, 15},
                                           UsedChannelsCase{"QM-X", kModelQMX, 2, 15}));

TEST_F(RecordTest, TheRecordingEndsAtItsLengthAndTakesNoLaterSample) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_recordHours = 0.0005f; // 1.8 s: the sample at 2 s ends it
    StartOn(sim.Path());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    EXPECT_EQ(g_samplingRunning, 1);
    ASSERT_TRUE(NextSample());
    EXPECT_EQ(Store().m_sampleTime[2], 2);
    EXPECT_EQ(g_samplingRunning, 0);
    EXPECT_TRUE(test::MenuItem(ID_RECORD_START).enabled);

    // The thread's last read, or any sample after it, stays in the mailbox.
    clock.Release();
    ASSERT_TRUE(WaitForSamplingThread(5000));
    float values[kMaxChannels] = {};
    g_sampleMailbox.Publish(3, values);
    Pass(400);
    EXPECT_EQ(Store().m_lastIndex, 2);
}

// Seven kills in the first minute must not leave seven empty files: the chosen file holds
// sample 0 as soon as Start has it, long before the first auto-save.
TEST_F(RecordTest, TheChosenFileHoldsTheRecordingFromSampleZeroOn) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 10;
    const std::string path = folder.dir + "/first-minute.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), path, 0));
    auto saved = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadWhenWritten(path, *saved));
    EXPECT_EQ(saved->m_lastIndex, 0);
    EXPECT_EQ(saved->Reading(0, 0), Store().Reading(0, 0));
    EXPECT_TRUE(messages.boxes.empty());
}

// A disk full for a moment must not end auto-saving for the rest of a ten-hour test: a failed
// write is told once, tried again at each period, and the write that works is told too.
TEST_F(RecordTest, AFailedAutoSaveIsTriedAgainAtTheNextPeriod) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 5;
    const std::string path = folder.dir + "/auto.qmx";
    files.AnswerNext(path); // Start's Save As
    StartOn(sim.Path());
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_FALSE(files.shown[0].open);
    EXPECT_STREQ(Store().m_filePath, path.c_str());
    auto saved = std::make_unique<CRecordingStore>(); // too large for the stack
    ASSERT_TRUE(ReadWhenWritten(path, *saved)) << "Start's write";
    std::filesystem::remove(path);
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());

    // One second before the period ends, timer 3 writes the recording.
    auto periodEndsNextSecond = [this] {
        AutoSave().seconds = 59;
        AutoSave().minutes = 4;
    };
    periodEndsNextSecond();
    ASSERT_TRUE(PassUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(ReadRecordingFile(path, *saved).Ok());
    // Every sample taken: the thread went on sampling while the period ran out (and the write).
    EXPECT_GE(saved->m_lastIndex, 1);
    EXPECT_LE(saved->m_lastIndex, Store().m_lastIndex);
    EXPECT_EQ(AutoSave().minutes, 0);

    // The file cannot be replaced (a folder took its name) for two periods: one message.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    for (int period = 0; period < 2; ++period) {
        periodEndsNextSecond();
        ASSERT_TRUE(PassUntil([this] { return AutoSave().minutes == 0; }));
    }
    Pass(1200);
    EXPECT_TRUE(messages.boxes.empty()) << "a box would hold up the next periods";
    EXPECT_NE(test::NoticeText().find(path), std::string::npos);
    EXPECT_EQ(test::StatusBarTexts()[0].rfind("Auto-save failing since ", 0), 0u);

    // The disk has room again: the next period writes every sample and says so.
    std::filesystem::remove(path);
    ASSERT_TRUE(NextSample());
    const int taken = Store().m_lastIndex;
    periodEndsNextSecond();
    ASSERT_TRUE(PassUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(ReadRecordingFile(path, *saved).Ok());
    EXPECT_GE(saved->m_lastIndex, taken);
    Pass(1000); // the next tick learns that the write worked
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(test::StatusBarTexts()[0].rfind("Auto-save wrote " + path + " at ", 0), 0u);
    EXPECT_EQ(test::NoticeText(), "") << "the notice stays after its cause went";
}

// The disk refuses the file (its folder went) while nobody is at the screen: no box waits for
// an answer, the reason is in the program's language, the recording and the auto-save periods
// go on, and the first period after the folder is back writes every sample.
TEST_F(RecordTest, AnAutoSaveFailureIsToldWithoutABoxInTheProgramsWords) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 1;
    const std::string dir = folder.dir + "/run";
    std::filesystem::create_directory(dir);
    const std::string path = dir + "/night.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), path, 1));
    auto saved = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadWhenWritten(path, *saved)) << "Start's write";
    std::filesystem::remove_all(dir);
    AutoSave().seconds = 59;
    AutoSave().minutes = 0;
    ASSERT_TRUE(PassUntil([] { return test::NoticeText() != ""; }));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(test::NoticeText(), "Auto-save failed: " + path + ": no folder");
    EXPECT_EQ(test::StatusBarTexts()[0].rfind("Auto-save failing since ", 0), 0u);

    // Nobody answers anything; the folder comes back and the next period writes.
    std::filesystem::create_directory(dir);
    ASSERT_TRUE(NextSample());
    const int taken = Store().m_lastIndex;
    AutoSave().seconds = 59;
    AutoSave().minutes = 0;
    ASSERT_TRUE(PassUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(ReadRecordingFile(path, *saved).Ok());
    EXPECT_GE(saved->m_lastIndex, taken);
    EXPECT_TRUE(messages.boxes.empty());
}

// Start's Save As cancelled: the running recording has no file. A copy named after its start
// is in the recovery folder from Start on, and each auto-save period brings it up to date.
TEST_F(RecordTest, ARecordingWithoutAFileIsCopiedToTheRecoveryFolder) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 1;
    StartOn(sim.Path()); // the Save As is cancelled
    ASSERT_TRUE(SamplingThreadAlive());
    // Named after the time the recording began.
    auto saved = std::make_unique<CRecordingStore>();
    const std::string copy = LandedCopy();
    ASSERT_NE(copy, "") << "no copy at Start";
    EXPECT_EQ(std::filesystem::path(copy).filename().string().rfind("2026-12-12_08-0", 0), 0u)
        << copy;
    ASSERT_TRUE(ReadWhenWritten(copy, *saved));
    EXPECT_EQ(saved->m_lastIndex, 0);
    EXPECT_EQ(test::StatusBarTexts()[0], "Copy kept in " + copy);

    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    ASSERT_TRUE(NextSample());
    AutoSave().seconds = 59;
    AutoSave().minutes = 0;
    ASSERT_TRUE(PassUntil([&] {
        return ReadRecordingFile(copy, *saved).Ok() && saved->m_lastIndex >= 2;
    })) << "the period did not bring the copy up to date";
    EXPECT_TRUE(messages.boxes.empty());
    // Saved, it has a file: the message goes with its cause.
    files.AnswerNext(folder.dir + "/later.qmx");
    ASSERT_TRUE(test::SendCommand(ID_FILE_SAVE));
    EXPECT_EQ(test::StatusBarTexts()[0], "Ready");
}

TEST_F(RecordTest, AfterFileNewAutoSaveDoesNotWriteIntoTheEarlierRecordingsFile) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 1;
    const std::string path = folder.dir + "/earlier.qmx";
    files.AnswerNext(path);
    StartOn(sim.Path());
    ASSERT_STREQ(Store().m_filePath, path.c_str());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    messages.AnswerNext(IDYES); // end the paused test
    ASSERT_TRUE(test::ChooseMenuItem(ID_FILE_NEW));
    // File New wrote the recording to its own file before it let go of it.
    ASSERT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
    // As if the new store had kept the earlier path and period.
    std::snprintf(Store().m_filePath, sizeof Store().m_filePath, "%s", path.c_str());
    Store().m_autoSaveMinutes = 1;

    AutoSave().seconds = 59;
    AutoSave().minutes = 0;
    ASSERT_TRUE(PassUntil([this] { return AutoSave().seconds == 0; }));
    Pass(200);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecordTest, ACancelledSaveAsLeavesTheEarlierRecordingsFileAlone) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 1;
    const std::string path = folder.dir + "/earlier.qmx";
    std::snprintf(Store().m_filePath, sizeof Store().m_filePath, "%s", path.c_str());
    StartOn(sim.Path()); // the Save As is cancelled
    ASSERT_EQ(files.shown.size(), 1u);
    ASSERT_TRUE(SamplingThreadAlive()) << "the recording goes on";
    EXPECT_STREQ(Store().m_filePath, ""); // the new recording has none

    AutoSave().seconds = 59;
    AutoSave().minutes = 0;
    ASSERT_TRUE(PassUntil([this] { return AutoSave().seconds == 0; }));
    Pass(200);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The title names the file being written, or none; a new test is offered a name of its own.
TEST_F(RecordTest, TitleAndProposedNamesFollowTheRecordingBeingWritten) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    CDocument* document = view->GetDocument();
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), folder.dir + "/z1.qmx", 1));
    EXPECT_EQ(document->GetTitle(), "z1");
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));
    ASSERT_TRUE(PassUntil([] { return !SamplingThreadAlive(); }));

    files.shown.clear();
    files.AnswerNext(std::nullopt); // the next Start's Save As cancelled
    StartOn(sim.Path());
    ASSERT_TRUE(SamplingThreadAlive());
    ASSERT_EQ(files.shown.size(), 1u);
    const std::string proposed = files.shown[0].fileName;
    EXPECT_EQ(proposed.find("z1"), std::string::npos) << proposed;
    EXPECT_TRUE(std::regex_search(
        proposed, std::regex("(^|/)\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.qmx$")))
        << proposed;
    EXPECT_NE(document->GetTitle(), "z1");
    EXPECT_EQ(test::MainWindowTitle().find("z1"), std::string::npos) << test::MainWindowTitle();

    // An export of the new recording proposes no earlier test's name.
    files.AnswerNext(std::nullopt);
    ASSERT_TRUE(test::SendCommand(ID_FILE_EXPORT_XLS));
    ASSERT_EQ(files.shown.size(), 2u);
    EXPECT_EQ(files.shown[1].fileName.find("z1"), std::string::npos) << files.shown[1].fileName;
    EXPECT_EQ(files.shown[1].title, "Export Spreadsheet Text"); // not the toolkit's "Save As"

    // File Save gives it a file: the title names it.
    files.AnswerNext(folder.dir + "/z2.qmx");
    ASSERT_TRUE(test::SendCommand(ID_FILE_SAVE));
    EXPECT_EQ(document->GetTitle(), "z2");
    EXPECT_NE(test::MainWindowTitle().find("z2"), std::string::npos) << test::MainWindowTitle();
}

TEST_F(RecordTest, AutoSaveKeepsWritingTheRecordingsFileAfterAnExport) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 1;
    const std::string recording = folder.dir + "/run.qmx";
    const std::string exported = folder.dir + "/look.xls";
    files.AnswerNext(recording); // Start's Save As
    StartOn(sim.Path());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    files.AnswerNext(exported); // a look at the data so far, while the recording runs
    ASSERT_TRUE(test::SendCommand(ID_FILE_EXPORT_XLS));
    const auto exportedSize = std::filesystem::file_size(exported);
    ASSERT_TRUE(NextSample());

    AutoSave().seconds = 59;
    AutoSave().minutes = 0;
    ASSERT_TRUE(PassUntil([this] { return AutoSave().seconds == 0; }));
    const int taken = Store().m_lastIndex; // the thread samples on while the time passes
    Pass(200);
    auto saved = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(recording, *saved).Ok()) << "the recording's file not written";
    EXPECT_EQ(saved->m_lastIndex, taken) << "auto-save did not write it";
    EXPECT_EQ(std::filesystem::file_size(exported), exportedSize) << "the export was overwritten";
}

// Also with auto-save off, and with a sample the thread handed over that the view has not
// taken yet.
TEST_F(RecordTest, ClosingDuringARecordingWritesEverySampleToItsFile) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    const std::string path = folder.dir + "/closed.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), path, 2));
    // The thread publishes sample 3; no events run, so the view does not take it.
    for (int step = 0; step < 8 && !g_sampleMailbox.IsFull(); ++step)
        ASSERT_TRUE(clock.RunFor(250));
    ASSERT_TRUE(g_sampleMailbox.IsFull());
    ASSERT_EQ(Store().m_lastIndex, 2);
    messages.AnswerNext(IDYES); // stop and close
    EXPECT_TRUE(test::AskMainWindowToClose());
    clock.Release();
    app.reset();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Recording: stop and close?"});
    auto saved = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(path, *saved).Ok());
    EXPECT_EQ(saved->m_lastIndex, 3);
}

// The close box and File Exit during a recording ask first: No keeps it recording.
TEST_F(RecordTest, ClosingDuringARecordingAsksAndNoKeepsRecording) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    const std::string path = folder.dir + "/kept.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), path, 1));
    messages.AnswerNext(IDNO);
    EXPECT_FALSE(test::AskMainWindowToClose());
    messages.AnswerNext(IDNO);
    EXPECT_TRUE(test::SendCommand(ID_APP_EXIT));
    ASSERT_EQ(messages.boxes.size(), 2u);
    for (const auto& box : messages.boxes) {
        EXPECT_EQ(box.text, "Recording: stop and close?");
        // Enter keeps the test.
        EXPECT_EQ(box.type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    EXPECT_TRUE(test::MainWindowExists());
    EXPECT_EQ(g_samplingRunning, 1);
    ASSERT_TRUE(NextSample()) << "the recording goes on";
    // Paused counts as under way too.
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    messages.AnswerNext(IDNO);
    EXPECT_FALSE(test::AskMainWindowToClose());
    ASSERT_EQ(messages.boxes.size(), 3u);
    // Worded for a paused test, which "keep recording" would misname.
    EXPECT_EQ(messages.boxes[2].text, "Paused: end the test and close?");
    EXPECT_EQ(messages.boxes[2].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(g_samplingPaused, 1);
}

// Ctrl+N on a paused test asks first; the default answer, and No, keep the test paused with all
// its samples, and Resume goes on with it.
TEST_F(RecordTest, FileNewOnAPausedTestAsksAndKeepsItByDefault) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), folder.dir + "/long.qmx", 2));
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    const int taken = Store().m_lastIndex;
    messages.AnswerNext(IDNO);
    ASSERT_TRUE(test::ChooseMenuItem(ID_FILE_NEW)); // Ctrl+N
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Paused: end the test?"});
    EXPECT_EQ(messages.boxes[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(Store().m_lastIndex, taken);
    EXPECT_EQ(g_samplingPaused, 1);
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_RESUME));
    EXPECT_TRUE(NextSample()) << "the test goes on";
}

// Start's Save As cancelled: the recording runs without a file. Closing the program or
// replacing the store asks whether to save it; Cancel keeps it, Yes saves where the user
// chooses, No lets it go.
struct NoFileCase {
    const char* name;
    UINT command; // 0: the close box
    int answer;
    bool stays; // the window stays open, the store stays
};

void PrintTo(const NoFileCase& c, std::ostream* os) { *os << c.name; }

class RecordingWithoutAFile : public RecordTest,
                              public ::testing::WithParamInterface<NoFileCase> {};

TEST_P(RecordingWithoutAFile, IsOfferedASaveFirst) {
    const NoFileCase& c = GetParam();
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    StartOn(sim.Path()); // the Save As is cancelled
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    if (c.command != 0) {
        ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    }
    const int taken = Store().m_lastIndex;
    const std::string path = folder.dir + "/rescued.qmx";
    messages.AnswerNext(c.answer);
    files.AnswerNext(path);
    const std::string copy = LandedCopy();
    ASSERT_NE(copy, "");
    bool done = c.command == 0 ? test::AskMainWindowToClose() : test::SendCommand(c.command);
    if (c.command != 0)
        done = Store().m_lastIndex != taken;
    ASSERT_EQ(messages.boxes.size(), 1u);
    // Worded for the state of the test; the default answer keeps it.
    EXPECT_EQ(messages.boxes[0].text,
              c.command == 0 ? "No file: save the recording?" : "Paused, no file: save the test?");
    EXPECT_EQ(messages.boxes[0].type, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
    EXPECT_EQ(done, !c.stays);
    // Saved to the user's file or let go, the copy has done its work; kept, it stays.
    EXPECT_EQ(std::filesystem::exists(copy), c.stays);
    if (c.stays) {
        EXPECT_EQ(Store().m_lastIndex, taken);
        EXPECT_FALSE(std::filesystem::exists(path));
        return;
    }
    auto saved = std::make_unique<CRecordingStore>();
    if (c.answer == IDYES) {
        ASSERT_TRUE(ReadRecordingFile(path, *saved).Ok());
        EXPECT_GE(saved->m_lastIndex, taken);
    } else {
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, RecordingWithoutAFile,
                         ::testing::Values(NoFileCase{"CloseCancel", 0, IDCANCEL, true},
                                           NoFileCase{"CloseSave", 0, IDYES, false},
                                           NoFileCase{"CloseDiscard", 0, IDNO, false},
                                           NoFileCase{"FileNewCancel", ID_FILE_NEW, IDCANCEL, true},
                                           NoFileCase{"FileNewSave", ID_FILE_NEW, IDYES, false},
                                           NoFileCase{"FileNewDiscard", ID_FILE_NEW, IDNO, false}),
                         [](const ::testing::TestParamInfo<NoFileCase>& paramInfo) {
                             return paramInfo.param.name;
                         });

// A paused recording whose store is replaced (File New, File Open, either import) keeps every
// sample it took in its own file, also with auto-save off. If that file cannot be written (its
// folder was removed), the message offers the ways out: another file, discard, or back with
// the samples kept.
struct ReplaceCase {
    const char* name;
    UINT command;
    const char* answer; // the file the command's dialog is answered with, if any
    bool writable;
    int waysOut = 0;            // the answer to the failure's question
    const char* elsewhere = ""; // the file chosen after Yes
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplacePausedRecording : public RecordTest,
                               public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplacePausedRecording, WritesItToItsFileFirst) {
    const ReplaceCase& c = GetParam();
    auto small = std::make_unique<CRecordingStore>();
    small->m_channelUsed[0] = 1;
    small->m_lastIndex = 1;
    small->m_sampleTime[1] = 10;
    ASSERT_TRUE(WriteRecordingFile(folder.dir + "/opened.qmx", *small, kModelQMX).Ok());
    ASSERT_TRUE(ExportSpreadsheetText(folder.dir + "/text.xls", *small).Ok());
    std::string disk = "QM-X \xA1\xE6 x 2026-12-12 y Group1 CH1 ";
    disk.resize(512, '\0');
    disk += "10:00:00 1 20.0\r\n10:00:10 1 21.0\r\n";
    disk.resize(1100, '\0');
    std::ofstream(folder.dir + "/disk.xls", std::ios::binary) << disk;

    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    const std::string dir = folder.dir + "/run";
    std::filesystem::create_directory(dir);
    const std::string path = dir + "/live.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), path, 2));
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    const int taken = Store().m_lastIndex + (g_sampleMailbox.IsFull() ? 1 : 0);
    if (!c.writable)
        std::filesystem::remove_all(dir);
    messages.AnswerNext(IDYES); // end the paused test
    if (c.waysOut)
        messages.AnswerNext(c.waysOut);
    if (*c.elsewhere)
        files.AnswerNext(folder.dir + "/" + c.elsewhere);
    if (*c.answer)
        files.AnswerNext(folder.dir + "/" + c.answer);
    test::SendCommand(c.command);
    auto saved = std::make_unique<CRecordingStore>();
    ASSERT_FALSE(messages.boxes.empty());
    EXPECT_EQ(messages.boxes[0].text, "Paused: end the test?");
    if (!c.writable) {
        ASSERT_EQ(messages.boxes.size(), 2u);
        EXPECT_EQ(messages.boxes[1].type & MB_TYPEMASK, MB_YESNOCANCEL);
        // The reason in the program's words, not the system's English.
        EXPECT_EQ(messages.boxes[1].text,
                  "Not written: " + path + ": no folder. Elsewhere, discard, back?");
        EXPECT_EQ(Store().m_fileLoaded, 0);
        if (c.waysOut == IDCANCEL) {
            EXPECT_EQ(Store().m_lastIndex, taken) << "the samples stay";
            return;
        }
        EXPECT_NE(Store().m_lastIndex, taken) << "the store was replaced";
        if (c.waysOut == IDYES) {
            ASSERT_TRUE(ReadRecordingFile(folder.dir + "/" + c.elsewhere, *saved).Ok());
            EXPECT_EQ(saved->m_lastIndex, taken);
        }
        return;
    }
    ASSERT_EQ(messages.boxes.size(), 1u) << messages.Texts().back();
    EXPECT_NE(Store().m_lastIndex, taken) << "the store was replaced";
    ASSERT_TRUE(ReadRecordingFile(path, *saved).Ok());
    EXPECT_EQ(saved->m_lastIndex, taken);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ReplacePausedRecording,
    ::testing::Values(ReplaceCase{"FileNew", ID_FILE_NEW, "", true},
                      ReplaceCase{"FileOpen", ID_FILE_OPEN, "opened.qmx", true},
                      ReplaceCase{"SpreadsheetImport", ID_FILE_OPEN_XLS, "text.xls", true},
                      ReplaceCase{"UdiskImport", ID_FILE_IMPORT_UDISK, "disk.xls", true},
                      ReplaceCase{"FolderGoneGoBack", ID_FILE_NEW, "", false, IDCANCEL},
                      ReplaceCase{"FolderGoneSaveElsewhere", ID_FILE_NEW, "", false, IDYES,
                                  "elsewhere.qmx"},
                      ReplaceCase{"FolderGoneDiscard", ID_FILE_NEW, "", false, IDNO}),
    [](const ::testing::TestParamInfo<ReplaceCase>& paramInfo) { return paramInfo.param.name; });

// With auto-save off nothing has written a recording that reached its length; a second Start
// writes it to its own file before the new recording takes the store.
TEST_F(RecordTest, ASecondStartWritesTheEndedRecordingFirst) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    Store().m_recordHours = 2.0f / 3600.0f; // ends with the sample at 2 s
    const std::string first = folder.dir + "/first.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), first, 2));
    clock.RunFor(2000);
    ASSERT_TRUE(WaitForSamplingThread(5000));
    auto saved = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(first, *saved).Ok());
    EXPECT_EQ(saved->m_lastIndex, 0) << "only sample 0 was written so far";

    files.AnswerNext(folder.dir + "/second.qmx");
    StartOn(sim.Path());
    EXPECT_TRUE(messages.boxes.empty());
    ASSERT_TRUE(ReadRecordingFile(first, *saved).Ok());
    EXPECT_EQ(saved->m_lastIndex, 2);
    EXPECT_EQ(saved->m_sampleTime[2], 2);
}

// A logout or a shutdown ends the program with SIGTERM: it ends as after its window closed, so
// the recording's file gets every sample. In a process of its own, as the signal's handler stays.
TEST_F(RecordTest, TerminationSignalEndsTheProgramAsClosingDoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    const std::string path = folder.dir + "/signalled.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), path, 2));
    auto endBySignal = [&] {
        platform::EndEventLoopsOnSignals();
        ::raise(SIGTERM);
        app->Run(); // returns once the signal has ended the loop
        clock.Release();
        app.reset();
        sim.Stop(); // std::exit leaves it running, holding the test's pipe
        auto saved = std::make_unique<CRecordingStore>();
        if (!ReadRecordingFile(path, *saved).Ok())
            return 3;
        return saved->m_lastIndex == 2 ? 0 : 4;
    };
    EXPECT_EXIT(std::exit(endBySignal()), ::testing::ExitedWithCode(0), "");
}

// Start, Save As cancelled, samples, then SIGTERM: the copy in the recovery folder holds every
// sample, and the next start offers it; opened and saved to a file of the user's, the copy goes.
TEST_F(RecordTest, ARecordingWithoutAFileOutlivesATerminationSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process that gets the signal runs this test again from its start: it is told the
    // parent's data folder, so that the parent finds what it left.
    if (!std::getenv("QMX_TEST_SIGNAL_DATA"))
        setenv("QMX_TEST_SIGNAL_DATA", (folder.dir + "/data").c_str(), 1);
    const std::string data = std::getenv("QMX_TEST_SIGNAL_DATA");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto recordAndEndBySignal = [&] {
        SimPeer sim({"--model", "QM-X"});
        Store().m_autoSaveMinutes = 0; // nothing but Start and the signal writes the copy
        Store().m_comPort = sim.Path();
        if (sim.Path().empty() || !test::ChooseMenuItem(ID_RECORD_START) ||
            !clock.WaitUntilSleeping())
            return 3;
        for (int k = 0; k < 3; ++k)
            if (!NextSample())
                return 4;
        platform::EndEventLoopsOnSignals();
        ::raise(SIGTERM);
        app->Run(); // returns once the signal has ended the loop
        clock.Release();
        app.reset();
        sim.Stop();
        return 0;
    };
    EXPECT_EXIT(std::exit(recordAndEndBySignal()), ::testing::ExitedWithCode(0), "");
    unsetenv("QMX_TEST_SIGNAL_DATA");

    const std::vector<std::string> copies = Copies(data);
    ASSERT_EQ(copies.size(), 1u);
    auto saved = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(copies[0], *saved).Ok());
    EXPECT_EQ(saved->m_lastIndex, 3) << "samples lost to the signal";

    // The next start.
    app.reset();
    messages.AnswerNext(IDYES);
    app = std::make_unique<CQMXApp>();
    ASSERT_TRUE(app->InitInstance());
    view = dynamic_cast<CQMXView*>(dynamic_cast<CMainFrame*>(app->m_pMainWnd)->GetActiveView());
    ASSERT_EQ(messages.Texts(),
              std::vector<std::string>{"Unsaved recording " + copies[0] + ": open?"});
    EXPECT_EQ(Store().m_fileLoaded, 1);
    EXPECT_EQ(Store().m_lastIndex, 3);
    const std::string kept = folder.dir + "/kept.qmx";
    files.AnswerNext(kept);
    ASSERT_TRUE(test::SendCommand(ID_FILE_SAVE));
    ASSERT_TRUE(ReadRecordingFile(kept, *saved).Ok());
    EXPECT_EQ(saved->m_lastIndex, 3);
    EXPECT_FALSE(std::filesystem::exists(copies[0])) << "the copy stays after the save";
}

// What the next start does with a copy it finds, by the answer: Yes opens it, No deletes it,
// Cancel keeps it for a later start. A copy that a running program still writes is not offered.
TEST_F(RecordTest, TheNextStartOffersTheCopiesItFinds) {
    struct Case {
        int answer;
        bool opened, kept;
    };
    const std::string unsaved = folder.dir + "/data/qmx/unsaved";
    std::filesystem::create_directories(unsaved);
    auto copy = std::make_unique<CRecordingStore>();
    copy->m_channelUsed[0] = 1;
    copy->m_lastIndex = 4;
    for (const Case c :
         {Case{IDYES, true, true}, Case{IDNO, false, false}, Case{IDCANCEL, false, true}}) {
        const std::string path = unsaved + "/2026-12-11_21-00-00.qmx";
        ASSERT_TRUE(WriteRecordingFile(path, *copy, kModelQMX).Ok());
        app.reset();
        messages.boxes.clear();
        messages.AnswerNext(c.answer);
        app = std::make_unique<CQMXApp>();
        ASSERT_TRUE(app->InitInstance());
        view = dynamic_cast<CQMXView*>(dynamic_cast<CMainFrame*>(app->m_pMainWnd)->GetActiveView());
        ASSERT_EQ(messages.Texts(),
                  std::vector<std::string>{"Unsaved recording " + path + ": open?"})
            << c.answer;
        EXPECT_EQ(Store().m_fileLoaded == 1 && Store().m_lastIndex == 4, c.opened) << c.answer;
        EXPECT_EQ(std::filesystem::exists(path), c.kept) << c.answer;
        std::filesystem::remove(path);
    }

    // A copy another program is writing (its lock held) is left alone.
    const std::string live = unsaved + "/2026-12-11_22-00-00.qmx";
    ASSERT_TRUE(WriteRecordingFile(live, *copy, kModelQMX).Ok());
    platform::CFileLock writer;
    ASSERT_TRUE(writer.Lock(live + ".lock"));
    app.reset();
    messages.boxes.clear();
    app = std::make_unique<CQMXApp>();
    ASSERT_TRUE(app->InitInstance());
    view = dynamic_cast<CQMXView*>(dynamic_cast<CMainFrame*>(app->m_pMainWnd)->GetActiveView());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(std::filesystem::exists(live));
}

// The thread reads once more after the recording reached its length; that reading belongs to
// no recording, and a Resume after the end must not add it.
// Pause and Resume act on a recording under way only: after the end both are disabled, and
// Resume cannot open the port for a recording that is over.
TEST_F(RecordTest, PauseAndResumeAreDisabledAfterTheEnd) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_recordHours = 2.0f / 3600.0f; // ends with the sample at 2 s
    files.AnswerNext(folder.dir + "/ended.qmx");
    StartOn(sim.Path());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    ASSERT_TRUE(NextSample());
    ASSERT_EQ(g_samplingRunning, 0);
    clock.RunFor(2000);
    ASSERT_TRUE(WaitForSamplingThread(5000));
    g_serialPort.Close(); // as a later look at the recording would find it
    EXPECT_FALSE(test::SendCommand(ID_RECORD_PAUSE));
    EXPECT_FALSE(test::SendCommand(ID_RECORD_RESUME));
    EXPECT_FALSE(test::MenuItem(ID_RECORD_PAUSE).enabled);
    EXPECT_EQ(g_samplingPaused, 0);
    Pass(500);
    EXPECT_FALSE(g_serialPort.IsOpen()) << "the port opened for a recording that is over";
    EXPECT_EQ(Store().m_lastIndex, 2);
}

TEST_F(RecordTest, ARecentFileOpenedDuringARecordingGetsNoLiveSamples) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    const std::string earlier = folder.dir + "/earlier.qmx";
    auto old = std::make_unique<CRecordingStore>();
    old->m_lastIndex = 3;
    for (int k = 0; k <= 3; ++k)
        old->m_sampleTime[k] = 100 * k;
    ASSERT_TRUE(WriteRecordingFile(earlier, *old, kModelQMX).Ok());
    files.AnswerNext(earlier); // File Open puts it on the recent-file list
    ASSERT_TRUE(test::SendCommand(ID_FILE_OPEN));
    ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    g_instrumentType = kModelQMX; // File New read config.ini again
    g_groupCount = 1;
    g_sampleInterval = 1;

    files.AnswerNext(folder.dir + "/live.qmx");
    StartOn(sim.Path());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    // The earlier recording, below the live one: it waits for a stopped recording, as File
    // Open does, so no live sample goes into an opened file.
    EXPECT_FALSE(test::SendCommand(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(Store().m_fileLoaded, 0);
    EXPECT_TRUE(NextSample()) << "the recording goes on";
}

TEST_F(RecordTest, CommandsAreEnabledByTheRecordingState) {
    struct Case {
        const char* state;
        int running, paused, fileLoaded;
        bool start, pause, resume, fileCommands;
    };
    const Case cases[] = {
        // No recording was started here: Pause and Resume have nothing to act on.
        {"idle", 0, 0, 0, true, false, false, true},
        {"thread running", 1, 0, 0, false, false, false, false},
        {"thread paused", 1, 1, 0, false, false, false, true},
        {"paused, thread ended", 0, 1, 0, true, false, false, true},
        {"viewing a file", 0, 0, 1, false, false, false, true},
    };
    for (const Case& c : cases) {
        g_samplingRunning = c.running;
        g_samplingPaused = c.paused;
        Store().m_fileLoaded = c.fileLoaded;
        EXPECT_EQ(test::MenuItem(ID_RECORD_START).enabled, c.start) << c.state;
        EXPECT_EQ(test::MenuItem(ID_RECORD_PAUSE).enabled, c.pause) << c.state;
        EXPECT_EQ(test::MenuItem(ID_RECORD_RESUME).enabled, c.resume) << c.state;
        // The imports replace the store as File Open does: not under a running recording.
        for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_SYSTEM_SETTINGS, ID_FILE_OPEN_XLS,
                        ID_FILE_IMPORT_UDISK})
            EXPECT_EQ(test::MenuItem(id).enabled, c.fileCommands) << c.state << " " << id;
    }
    g_samplingRunning = 0;
    g_samplingPaused = 0;
}

} // namespace

// Stop ends the recording as reaching its length does: the thread ends, the file holds every
// sample taken, the recording stays on screen and Start may begin the next one. Also from Pause.
class StopRecording : public RecordTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopRecording, WritesTheWholeFileAndEnablesStart) {
    const bool paused = GetParam();
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_recordHours = 10.0f;
    Store().m_autoSaveMinutes = 0; // nothing but Stop writes the file
    const std::string path = folder.dir + "/stopped.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), path, 3));
    EXPECT_TRUE(test::MenuItem(ID_RECORD_STOP).enabled);
    if (paused) {
        ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    }
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));
    EXPECT_EQ(g_samplingRunning, 0);
    for (int step = 0; step < 20 && SamplingThreadAlive(); ++step)
        clock.RunFor(250);
    EXPECT_FALSE(SamplingThreadAlive()) << "the thread goes on after Stop";
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
    auto saved = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(path, *saved).Ok());
    EXPECT_EQ(saved->m_lastIndex, 3);
    EXPECT_EQ(saved->m_sampleTime[3], 3);
    EXPECT_EQ(Store().m_lastIndex, 3);
    EXPECT_EQ(test::ListRowCount(IDC_DATA_LIST), 4);
    EXPECT_TRUE(test::MenuItem(ID_RECORD_START).enabled);
    EXPECT_FALSE(test::MenuItem(ID_RECORD_STOP).enabled);
    EXPECT_FALSE(test::MenuItem(ID_RECORD_RESUME).enabled);

    // No sample follows.
    clock.Release();
    Pass(400);
    EXPECT_EQ(Store().m_lastIndex, 3);
}

INSTANTIATE_TEST_SUITE_P(FromRunningAndPaused, StopRecording, ::testing::Bool());

// While recording, the time window moves on by a page when the newest sample passes its right
// edge; scrolled away it stays, scrolled back to the end it follows again. The cursor, never
// placed, names the newest sample, so the channel list shows current readings.
TEST_F(RecordTest, TheChartFollowsTheNewestSampleUnlessScrolledAway) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_recordHours = 10.0f;
    view->Chart().m_timeOffset = 40;     // a window left over from an earlier recording
    view->Chart().m_timePerDivision = 1; // ten seconds across the plot
    Store().m_channelUsed[0] = 1;
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), folder.dir + "/follow.qmx", 10));
    EXPECT_EQ(view->Chart().m_timeOffset, 0) << "Start shows the recording from its start";
    auto listShowsNewest = [&] {
        const int newest = Store().m_lastIndex;
        EXPECT_EQ(view->Chart().m_cursorTime, Store().m_sampleTime[newest]);
        EXPECT_EQ(view->m_readingText[0], ReadingText(Store().Reading(0, newest)));
        EXPECT_NE(Store().Reading(0, newest), Store().Reading(0, 0)) << "the pattern stood still";
    };
    listShowsNewest();
    ASSERT_TRUE(NextSample()); // sample 11 at 11 s: past the right edge at 10 s
    EXPECT_EQ(view->Chart().m_timeOffset, 10);
    listShowsNewest();

    // Scrolled back, the window stays where the user is reading.
    ASSERT_TRUE(test::ClickScrollBar(IDC_TIME_SCROLL, test::ScrollBarPart::PageLeft));
    EXPECT_EQ(view->Chart().m_timeOffset, 0);
    ASSERT_TRUE(NextSample());
    EXPECT_EQ(view->Chart().m_timeOffset, 0);
    listShowsNewest();

    // Back at the end (the bar stops half a window before the newest sample) it follows.
    ASSERT_TRUE(test::ClickScrollBar(IDC_TIME_SCROLL, test::ScrollBarPart::PageRight));
    EXPECT_EQ(view->Chart().m_timeOffset, 7);
    for (int k = 13; k <= 18; ++k)
        ASSERT_TRUE(NextSample()) << k;
    EXPECT_EQ(view->Chart().m_timeOffset, 17);
    listShowsNewest();
}

// A new row scrolls the data table only when its last row was in view: rows the user scrolled
// back to stay put.
TEST_F(RecordTest, TheDataTableFollowsOnlyFromItsEnd) {
    ASSERT_TRUE(test::ChooseMenuItem(ID_VIEW_TABLE));
    test::RunEventsUntil([] { return false; }, 100);
    CRecordingStore& s = Store();
    s.m_channelUsed[0] = 1;
    s.m_lastIndex = 199;
    for (int k = 0; k <= 199; ++k)
        s.m_sampleTime[k] = k;
    view->FillDataTable();
    test::RunEventsUntil([] { return false; }, 100); // the list lays out its rows
    CListCtrl& table = view->m_dataList;
    test::ScrollListLines(table, true, 1000);
    const int perPage = table.GetCountPerPage();
    ASSERT_GT(perPage, 5);
    ASSERT_LT(perPage, 150) << "the table must be taller than its window";
    auto append = [&] {
        ++s.m_lastIndex;
        s.m_sampleTime[s.m_lastIndex] = s.m_lastIndex;
        view->AppendDataRow(true);
        test::RunEventsUntil([] { return false; }, 50);
    };
    append();
    const int lastRow = s.m_lastIndex;
    EXPECT_LE(table.GetTopIndex(), lastRow);
    EXPECT_LE(lastRow, table.GetTopIndex() + perPage) << "the new row is out of view";

    test::ScrollListLines(table, true, -40);
    const int reading = table.GetTopIndex();
    ASSERT_LT(reading + perPage, lastRow);
    append();
    append();
    EXPECT_EQ(table.GetTopIndex(), reading) << "the rows being read moved";

    // Back at the end, the table follows again.
    test::ScrollListLines(table, true, 1000);
    append();
    EXPECT_LE(s.m_lastIndex, table.GetTopIndex() + perPage);
}
