// The settings commands of the main view with the real English library: what the system
// settings store and write on OK and leave alone on Cancel, and the report header that stays in
// memory until the next configuration write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "app_fixture.h"
#include "config/config.h"
#include "link/serial_port.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/manual_clock.h"
#include "support/program_folder.h"

namespace {

using namespace platform::test;

// Reads the whole file in binary mode, so the CRLF line ends of the summary reach the comparison
// unchanged. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test starts the program itself through Start, after the base fixture has prepared the
// folder. Both resource libraries are copied into that folder first, so the program finds them
// beside its configuration.
class SettingsCommandTest : public AppFixture {
protected:
    void SetUp() override {
        const char* bin = std::getenv("QMX_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        // The folder is new for each test; if either name were already there, copy_file would
        // throw instead of overwriting.
        for (const char* name : {"QMXEnRes.so", "QMXCsRes.so"})
            std::filesystem::copy_file(std::string(bin) + "/" + name, folder.dir + "/" + name);
        AppFixture::SetUp();
    }
    // The port is closed after the base class has torn down, because a settings command may have
    // left it open.
    void TearDown() override {
        AppFixture::TearDown();
        g_serialPort.Close();
    }
    // The given text becomes config.ini before the application object exists, so InitInstance
    // reads it. The temporary stream is closed, and so flushed, at the end of its statement. An
    // empty string writes no file at all, which the Cancel test needs in order to see that nothing
    // creates config.ini.
    void Start(const std::string& config = "") {
        if (!config.empty())
            std::ofstream(ConfigIni()) << config;
        app = std::make_unique<CQMXApp>();
        app->m_lpCmdLine = "/E";
        ASSERT_TRUE(app->InitInstance());
    }
    // Assumes the main window is a CMainFrame whose active view is a CQMXView; neither cast is
    // checked before the dereference.
    CQMXView& View() const {
        auto* frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
        return *dynamic_cast<CQMXView*>(frame->GetActiveView());
    }
    std::string ConfigIni() const { return folder.dir + "/config.ini"; }
    std::string Summary() const { return folder.dir + "/SysSet.cfg"; }

    uitest::ProgramFolder folder{std::vector<std::string>{}};
    MessageBoxLog messages;
};

// With no config.ini the program runs on its defaults: interval 10, model QM-1 and channel 1 used.
// Everything typed here must vanish with Cancel.
TEST_F(SettingsCommandTest, CancelChangesNothingAndWritesNeitherFile) {
    Start();
    DialogAnswers answers;
    // The action runs while the settings dialog is the active window, and Cancel is pressed after
    // it.
    answers.AnswerNext(IDCANCEL, [] {
        ASSERT_TRUE(TypeText(IDC_SAMP_INTERVAL, "5"));
        ASSERT_TRUE(ClickControl(IDC_CH1));
        ASSERT_TRUE(ChooseComboItem(IDC_INSTRUMENT_TYPE, kModelQMX));
    });
    ASSERT_TRUE(SendCommand(ID_SYSTEM_SETTINGS));
    EXPECT_EQ(answers.shown, std::vector<UINT>{IDD_SETTINGS});
    EXPECT_EQ(g_sampleInterval, 10);
    EXPECT_EQ(g_instrumentType, kModelQM1);
    EXPECT_EQ(View().Store().m_channelUsed[0], 1);
    EXPECT_FALSE(std::filesystem::exists(ConfigIni()));
    EXPECT_FALSE(std::filesystem::exists(Summary()));
}

// Group 1 is written with only its first four channels used and group 3 with none. Groups that are
// not written stay fully used. COM7 is not in the port list, so the dialog shows COM1.
TEST_F(SettingsCommandTest, OkStoresTheValuesAndWritesConfigAndSummary) {
    Start("[OPTION]\nCOM PORT=COM7\nINSTRMER TYPE=1\nGROUP COUNT=2\n"
          "[GROUP1]\nCHANNEL USED=11110000\n[GROUP3]\nCHANNEL USED=00000000\n");
    CRecordingStore& store = View().Store();
    store.m_channelShown[5] = 1; // shown without being used: OK brings it in line
    DialogAnswers answers;
    answers.AnswerNext(IDOK, [] {
        EXPECT_EQ(ControlText(IDC_COM_PORT), "COM1");
        EXPECT_EQ(ControlText(IDC_INSTRUMENT_TYPE), "QM-2");
        ASSERT_TRUE(TypeText(IDC_SAMP_INTERVAL, "5"));
        ASSERT_TRUE(TypeText(IDC_AUTO_SAVE, "15"));
        ASSERT_TRUE(TypeText(IDC_SAVE_TIME, "2.5"));
        ASSERT_TRUE(ClickControl(IDC_COLOR_PRINT)); // on by default: off
        ASSERT_TRUE(ClickControl(IDC_PRINT_HEADER));
        ASSERT_TRUE(ClickControl(IDC_CH1 + 1)); // channel 2 off
    });
    ASSERT_TRUE(SendCommand(ID_SYSTEM_SETTINGS));

    EXPECT_EQ(store.m_comPort, "COM1");
    EXPECT_EQ(g_sampleInterval, 5);
    EXPECT_EQ(g_instrumentType, kModelQM2);
    EXPECT_EQ(g_groupCount, 2);
    EXPECT_EQ(store.m_autoSaveMinutes, 15);
    EXPECT_FLOAT_EQ(store.m_recordHours, 2.5f);
    EXPECT_EQ(store.m_colorPrint, 0);
    EXPECT_EQ(store.m_printHeader, 1);
    EXPECT_EQ(store.m_printChannelMark, 0);
    // Only the first two groups count, since the group count is 2. Channels 1, 3 and 4 give a low
    // byte of 0x0D, because channel 2 is cleared. Channels 9 to 16 give 0xFF.
    EXPECT_EQ(g_channelMask, 0xFF0D);
    // The used and shown flags must agree on all 64 channels: the shown flag of channel 6 is
    // cleared because that channel is not used. Groups 3 and beyond keep their flags even though
    // they lie outside the group count.
    for (int c = 0; c < 64; ++c) {
        const int used = c == 0 || c == 2 || c == 3 || (c >= 8 && c < 16) || c >= 24;
        ASSERT_EQ(store.m_channelUsed[c], used) << c;
        ASSERT_EQ(store.m_channelShown[c], used) << c;
    }

    const std::string config = ReadFile(ConfigIni());
    for (const char* line : {"COM PORT=COM1\n", "SAMP INTERVAL=5\n", "SAVE TIME=2.5\n",
                             "AUTO SAVE=15\n", "INSTRMER TYPE=1\n", "GROUP COUNT=2\n"})
        EXPECT_NE(config.find(line), std::string::npos) << line;
    // The summary lists one flag for each channel of the configured groups, 16 here. Each line
    // ends in CRLF.
    EXPECT_EQ(ReadFile(Summary()), "Instrmer Type:1\r\nCom Port:COM1\r\nSamp Interval:5\r\n"
                                   "Auto Save:15\r\nColor Print:0\r\nPrint Ch Mark:0\r\n"
                                   "Channel Samp:1,0,1,1,0,0,0,0,1,1,1,1,1,1,1,1,\r\n");
    EXPECT_TRUE(messages.boxes.empty());
}

// The dialog opens when no thread runs, or when a running thread is paused. A running, unpaused
// thread makes SendCommand return false, and no dialog appears.
TEST_F(SettingsCommandTest, SettingsOpenOnlyWhileNoSamplingThreadExchanges) {
    const struct {
        int running, paused;
        bool opens;
    } cases[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}};
    Start();
    for (const auto& c : cases) {
        g_samplingRunning = c.running;
        g_samplingPaused = c.paused;
        DialogAnswers answers;
        EXPECT_EQ(SendCommand(ID_SYSTEM_SETTINGS), c.opens) << c.running << c.paused;
        EXPECT_EQ(answers.shown.size(), c.opens ? 1u : 0u) << c.running << c.paused;
    }
}

// The report header fields come from config.ini. The stored keys are MANUFACTORY for the
// manufacturer and NUMBER for the instrument number.
TEST_F(SettingsCommandTest, ReportHeaderIsCopiedOnOkOnlyAndWrittenWithTheNextConfigWrite) {
    Start("[OPTION]\nHUMIDITY=50\nMANUFACTORY=Acme\nTYPE=T1\nNUMBER=N1\nOPERATOR=Li\n"
          "DATE=2024-01-02\n");
    CRecordingStore& store = View().Store();
    const std::string before = ReadFile(ConfigIni());
    const struct {
        UINT id;
        const char* shown;
        const char* typed;
        // A pointer to a CRecordingStore member lets one loop check the stored string of every
        // field.
        std::string CRecordingStore::*field;
    } fields[] = {
        {IDC_HEADER_HUMIDITY, "50", "70", &CRecordingStore::m_humidity},
        {IDC_HEADER_MANUFACTURER, "Acme", "温度厂", &CRecordingStore::m_manufacturer},
        {IDC_HEADER_NUMBER, "N1", "N2", &CRecordingStore::m_instrumentNumber},
        {IDC_HEADER_OPERATOR, "Li", "Wang", &CRecordingStore::m_operatorName},
        {IDC_HEADER_TYPE, "T1", "T2", &CRecordingStore::m_instrumentType},
        {IDC_HEADER_DATE, "2024-01-02", "2025-03-04", &CRecordingStore::m_testDate},
    };
    // The same action serves Cancel and OK. Because it first checks the shown text, the OK run
    // also proves that the cancelled run left the store as it was.
    auto typeAll = [&] {
        for (const auto& f : fields) {
            EXPECT_EQ(ControlText(f.id), f.shown);
            ASSERT_TRUE(TypeText(f.id, f.typed));
        }
    };

    DialogAnswers answers;
    answers.AnswerNext(IDCANCEL, typeAll);
    ASSERT_TRUE(SendCommand(ID_REPORT_HEADER));
    for (const auto& f : fields)
        EXPECT_EQ(store.*f.field, f.shown) << "cancelled";

    answers.AnswerNext(IDOK, typeAll);
    ASSERT_TRUE(SendCommand(ID_REPORT_HEADER));
    EXPECT_EQ(answers.shown, (std::vector<UINT>{IDD_REPORT_HEADER, IDD_REPORT_HEADER}));
    for (const auto& f : fields)
        EXPECT_EQ(store.*f.field, f.typed);
    // OK on the report header changes only memory: config.ini is byte for byte what start-up left.
    EXPECT_EQ(ReadFile(ConfigIni()), before);

    answers.AnswerNext(IDOK);
    // A settings write with nothing changed is what carries the header into config.ini. The
    // non-ASCII manufacturer must come out exactly as typed.
    ASSERT_TRUE(SendCommand(ID_SYSTEM_SETTINGS));
    const std::string after = ReadFile(ConfigIni());
    for (const char* line : {"HUMIDITY=70\n", "MANUFACTORY=温度厂\n", "NUMBER=N2\n",
                             "OPERATOR=Wang\n", "TYPE=T2\n", "DATE=2025-03-04\n"})
        EXPECT_NE(after.find(line), std::string::npos) << line;
}

// Test setup: what is typed is kept in config.ini (also through a write of the settings); a
// field that cannot be read is named and the dialog comes back with the typing.
TEST_F(SettingsCommandTest, TestSetupKeepsTheTypedTestAndNamesAFieldItCannotRead) {
    Start();
    DialogAnswers answers;
    // The limits text ends in an entry that cannot be read, so this OK is refused.
    answers.AnswerNext(IDOK, [] {
        ASSERT_TRUE(TypeText(IDC_RISE_AMBIENT, "1"));
        ASSERT_TRUE(TypeText(IDC_RISE_LIMITS, "2=50, x"));
        ASSERT_TRUE(TypeText(IDC_RISE_RULE, "2/60"));
        ASSERT_TRUE(ClickControl(IDC_RISE_STOP));
    });
    // The refused dialog is shown a second time with the typing kept, and only the limits are
    // corrected before the second OK.
    answers.AnswerNext(IDOK, [] {
        EXPECT_EQ(ControlText(IDC_RISE_LIMITS), "2=50, x");
        ASSERT_TRUE(TypeText(IDC_RISE_LIMITS, "2=50"));
    });
    ASSERT_TRUE(SendCommand(ID_TEST_SETUP));
    EXPECT_EQ(answers.shown, (std::vector<UINT>{IDD_TEST_SETUP, IDD_TEST_SETUP}));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("maximum temperatures"), std::string::npos)
        << messages.Texts()[0];
    CRiseSetupText saved;
    saved.ambient = "1";
    saved.limits = "2=50";
    saved.rule = "2/60";
    saved.stopWhenSteady = true;
    EXPECT_EQ(ReadRiseSetupText(), saved);
    EXPECT_NE(ReadFile(ConfigIni()).find("[RISETEST]"), std::string::npos);

    // Writing the system settings rewrites config.ini, and the [RISETEST] section must survive it.
    answers.AnswerNext(IDOK); // the settings written again keep the test
    ASSERT_TRUE(SendCommand(ID_SYSTEM_SETTINGS));
    // An unreadable rule typed before Cancel must neither be stored nor raise a message.
    answers.AnswerNext(IDCANCEL, [] {
        EXPECT_EQ(ControlText(IDC_RISE_AMBIENT), "1");
        EXPECT_EQ(ControlText(IDC_RISE_RULE), "2/60");
        ASSERT_TRUE(TypeText(IDC_RISE_RULE, "3x5:1"));
    });
    ASSERT_TRUE(SendCommand(ID_TEST_SETUP));
    EXPECT_EQ(ReadRiseSetupText(), saved);
}

} // namespace
