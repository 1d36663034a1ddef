// The file commands driven as a user would, with every file dialog answered: File Open and the
// command line, Save and Save As, the spreadsheet export and import, the USB-disk import.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "acquisition/sampling_thread.h"
#include "app/app.h"
#include "app/document.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "app_fixture.h"
#include "chart/scale.h"
#include "files/recording_file.h"
#include "platform/core/reslib.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/import_cases.h"
#include "support/manual_clock.h"
#include "support/program_folder.h"

namespace {

using platform::test::FileDialogAnswers;
using platform::test::SendCommand;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Channels 10 and 12 (numbered from 1) of a QM-X, 50 samples 10 s apart.
std::unique_ptr<CRecordingStore> Recording() {
    auto s = std::make_unique<CRecordingStore>();
    s->m_channelUsed[9] = s->m_channelUsed[11] = 1;
    s->m_channelName[9] = "oven";
    s->m_channelName[11] = "炉温";
    s->m_testDate = "2026-12-12";
    s->m_lastIndex = 49;
    for (int k = 0; k < 50; ++k) {
        s->m_sampleTime[k] = 10 * k;
        s->Reading(9, k) = 20.0f + 0.5f * static_cast<float>(k);
        s->Reading(11, k) = 100.0f - 0.25f * static_cast<float>(k);
    }
    return s;
}

class FileCommands : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = folder->dir + "/files";
        std::filesystem::create_directory(dir);
    }
    BOOL Start(const std::string& commandLine = "") {
        app = std::make_unique<CQMXApp>();
        app->m_lpCmdLine = commandLine;
        return app->InitInstance();
    }
    CQMXView* View() const { return ActiveView(); }
    CRecordingStore& Store() const { return View()->Store(); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void Open(const std::string& path) {
        files.AnswerNext(path);
        ASSERT_TRUE(SendCommand(ID_FILE_OPEN));
    }
    // After an import of <name>.xls: the title names it, Save and Save As propose <name>.qmx
    // (cancelled here), the group count follows the used channels, the lists are rebuilt.
    void ExpectShownAsOpened(const std::string& name, int groups) {
        EXPECT_EQ(platform::test::MainWindowTitle(), name + " - Test Recorder");
        EXPECT_EQ(g_groupCount, groups);
        // The next paint lays out again and rebuilds the channel list for the groups.
        EXPECT_TRUE(
            platform::test::RunEventsUntil([this] { return View()->Chart().m_layoutDone; }));
        for (UINT command : {ID_FILE_SAVE, ID_FILE_SAVE_AS}) {
            files.AnswerNext(std::nullopt);
            ASSERT_TRUE(SendCommand(command));
            EXPECT_EQ(files.shown.back().fileName, Path(name + ".qmx")) << command;
        }
        files.shown.pop_back();
        files.shown.pop_back();
        EXPECT_FALSE(std::filesystem::exists(Path(name + ".qmx")));
        for (const std::string& recent : app->RecentFiles())
            EXPECT_NE(recent, Path(name + ".qmx")); // a name to save under, not a file
    }
    // The command's file dialog is shown and cancelled.
    void CancelFileDialogOf(UINT command) {
        files.AnswerNext(std::nullopt);
        ASSERT_TRUE(SendCommand(command));
    }
    void ExpectRecording(const CRecordingStore& s) const {
        auto expected = Recording();
        EXPECT_EQ(s.m_lastIndex, 49);
        for (int c = 0; c < kMaxChannels; ++c)
            EXPECT_EQ(s.m_channelUsed[c], expected->m_channelUsed[c]) << c;
        EXPECT_EQ(s.m_channelName[11], "炉温");
        for (int k = 0; k < 50; ++k) {
            ASSERT_EQ(s.m_sampleTime[k], 10 * k);
            ASSERT_EQ(s.Reading(9, k), expected->Reading(9, k));
            ASSERT_EQ(s.Reading(11, k), expected->Reading(11, k));
        }
    }

    std::unique_ptr<uitest::ProgramFolder> folder = std::make_unique<uitest::ProgramFolder>();
    std::string dir;
    platform::test::MessageBoxLog messages;
    FileDialogAnswers files;
};

TEST_F(FileCommands, FileOpenReadsTheRecordingTitlesItAndFitsTheChart) {
    ASSERT_TRUE(WriteRecordingFile(Path("run1.qmx"), *Recording(), kModelQMX).Ok());
    ASSERT_TRUE(Start());
    View()->Chart().m_layoutDone = 1;
    Open(Path("run1.qmx"));

    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().front();
    ExpectRecording(Store());
    EXPECT_EQ(Store().m_fileLoaded, 1);
    EXPECT_EQ(Store().m_channelShown[9], 1);
    EXPECT_EQ(Store().m_channelShown[0], 0);
    EXPECT_EQ(View()->Chart().m_layoutDone, 0); // the next paint lays out again
    EXPECT_EQ(g_groupCount, 2);                 // channel 12 lies in group 2
    EXPECT_EQ(View()->Chart().m_timeUnit * View()->Chart().m_timePerDivision * 10 >= 490, true);
    EXPECT_EQ(View()->GetDocument()->GetTitle(), "run1");
    EXPECT_EQ(platform::test::MainWindowTitle(), "run1 - Test Recorder");
    EXPECT_EQ(app->RecentFiles().front(), Path("run1.qmx"));
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_TRUE(files.shown[0].open);
    EXPECT_EQ(files.shown[0].filter, "Test files (*.qmx)|*.qmx|All Files (*.*)|*.*||");
    // A loaded recording keeps Start away until File New.
    EXPECT_FALSE(platform::test::MenuItem(ID_RECORD_START).enabled);

    // The recent-file list opens it again.
    ASSERT_TRUE(SendCommand(ID_FILE_NEW));
    EXPECT_EQ(Store().m_lastIndex, 0);
    EXPECT_EQ(platform::test::MainWindowTitle(), "TT - Test Recorder"); // not the file's name
    EXPECT_EQ(View()->Chart().m_timeUnit, 1);
    EXPECT_EQ(platform::test::ControlText(IDC_TIME_UNIT), LoadResString(TimeUnitStringId(1)));
    ASSERT_TRUE(SendCommand(ID_FILE_MRU_FILE1));
    ExpectRecording(Store());
    EXPECT_EQ(platform::test::MainWindowTitle(), "run1 - Test Recorder");
}

TEST_F(FileCommands, CommandLineFileIsOpenedAtStartUp) {
    ASSERT_TRUE(WriteRecordingFile(Path("run1.qmx"), *Recording(), kModelQM2).Ok());
    ASSERT_TRUE(Start(Path("run1.qmx")));
    ExpectRecording(Store());
    EXPECT_EQ(platform::test::MainWindowTitle(), "run1 - Test Recorder");
}

TEST_F(FileCommands, RefusedFilesKeepWhatWasShown) {
    const std::string good = EncodeRecording(*Recording(), kModelQMX);
    std::ofstream(Path("cut.qmx"), std::ios::binary) << good.substr(0, good.size() - 5);
    std::ofstream(Path("other.qmx"), std::ios::binary) << "\x04QM-9" << good.substr(5);
    ASSERT_TRUE(WriteRecordingFile(Path("run1.qmx"), *Recording(), kModelQMX).Ok());
    ASSERT_TRUE(Start());
    Open(Path("run1.qmx"));

    // A truncated file: the framework's message, nothing of it read, the document not opened.
    Open(Path("cut.qmx"));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Unexpected file format."});
    ExpectRecording(Store());
    EXPECT_EQ(platform::test::MainWindowTitle(), "run1 - Test Recorder");

    // Another tag: message 62454 with the error icon; no sample read, no channel left in use.
    messages.boxes.clear();
    Open(Path("other.qmx"));
    ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Not a recording of this tester"});
    EXPECT_EQ(messages.boxes[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(Store().m_lastIndex, 49);
    for (int c = 0; c < kMaxChannels; ++c)
        EXPECT_EQ(Store().m_channelUsed[c], 0) << c;
    EXPECT_EQ(platform::test::MainWindowTitle(), "other - Test Recorder");
}

TEST_F(FileCommands, SaveWritesTheRecordingThatOpensAgain) {
    ASSERT_TRUE(Start());
    CRecordingStore& store = Store();
    auto recording = Recording();
    std::memcpy(store.m_sampleTime.data(), recording->m_sampleTime.data(),
                store.m_sampleTime.Bytes());
    std::memcpy(store.m_reading.data(), recording->m_reading.data(), store.m_reading.Bytes());
    std::memcpy(store.m_channelUsed, recording->m_channelUsed, sizeof store.m_channelUsed);
    store.m_channelName[11] = "炉温";
    store.m_lastIndex = 49;
    std::ofstream(Path("saved.qmx")) << "an older recording";

    files.AnswerNext(Path("saved.qmx"));
    ASSERT_TRUE(SendCommand(ID_FILE_SAVE));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(store.m_fileSaved, 1);
    EXPECT_EQ(std::string(store.m_filePath), Path("saved.qmx"));
    EXPECT_EQ(Slurp(Path("saved.qmx")), EncodeRecording(store, g_instrumentType));
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_FALSE(files.shown[0].open);
    EXPECT_EQ(files.shown[0].filter, "Test files (*.qmx)|*.qmx|All Files (*.*)|*.*||");
    EXPECT_EQ(files.shown[0].defaultExt, "qmx");
    // The title names the file the recording is now written to.
    EXPECT_EQ(platform::test::MainWindowTitle(), "saved - Test Recorder");

    // The next dialog starts from the last path; cancelling it writes nothing.
    std::filesystem::remove(Path("saved.qmx"));
    CancelFileDialogOf(ID_FILE_SAVE);
    EXPECT_EQ(files.shown.back().fileName, Path("saved.qmx"));
    EXPECT_FALSE(std::filesystem::exists(Path("saved.qmx")));
    files.AnswerNext(Path("saved.qmx"));
    ASSERT_TRUE(SendCommand(ID_FILE_SAVE));

    ASSERT_TRUE(SendCommand(ID_FILE_NEW));
    EXPECT_EQ(Store().m_lastIndex, 0);
    Open(Path("saved.qmx"));
    ExpectRecording(Store());
}

// The rise test an opened recording was made under goes with it into every file it is saved
// to; File New leaves it behind.
TEST_F(FileCommands, AnOpenedRecordingKeepsItsTestThroughSaveAsAndSave) {
    CRecordedTest test;
    test.setup.ambient = 1u << 9;
    test.setup.maxTemp[11] = 90.0;
    test.setup.rule = {CSteadyRule::kChange, 1.0, 3600, 0, 0, false};
    CRiseEvent note;
    note.time = 250;
    note.text = "门打开了";
    test.events = {note};
    ASSERT_TRUE(WriteRecordingFile(Path("run1.qmx"), *Recording(), kModelQMX, &test).Ok());
    ASSERT_TRUE(Start());
    Open(Path("run1.qmx"));
    EXPECT_TRUE(messages.boxes.empty());
    for (UINT command : {ID_FILE_SAVE_AS, ID_FILE_SAVE}) {
        files.AnswerNext(Path("next.qmx"));
        ASSERT_TRUE(SendCommand(command));
    }
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Slurp(Path("next.qmx")), EncodeRecording(Store(), g_instrumentType, &test));
    auto back = std::make_unique<CRecordingStore>();
    CRecordingFileInfo info;
    ASSERT_TRUE(ReadRecordingFile(Path("next.qmx"), *back, &info).Ok());
    ASSERT_TRUE(info.test.has_value()) << info.testProblem;
    EXPECT_EQ(*info.test, test);

    ASSERT_TRUE(SendCommand(ID_FILE_NEW));
    EXPECT_EQ(View()->RecordedTest(), nullptr);
}

// View > Events lists the opened recording's events, a row each: time, kind, channel (none for
// events without one) and what happened; without a test there is nothing to list.
TEST_F(FileCommands, TheEventsWindowListsTheOpenedRecordingsEvents) {
    CRecordedTest test;
    test.setup.maxTemp[11] = 90.0;
    CRiseEvent over;
    over.time = 130;
    over.kind = RiseEventKind::kLimitCrossed;
    over.channel = 11;
    over.value = 92.5;
    over.limit = 90.0;
    CRiseEvent note;
    note.time = 3725;
    note.text = "门打开了";
    test.events = {over, note};
    ASSERT_TRUE(WriteRecordingFile(Path("events.qmx"), *Recording(), kModelQMX, &test).Ok());
    ASSERT_TRUE(Start());
    EXPECT_FALSE(platform::test::MenuItem(ID_VIEW_EVENTS).enabled);
    Open(Path("events.qmx"));
    ASSERT_TRUE(messages.boxes.empty());
    ASSERT_NE(View()->RecordedTest(), nullptr);
    EXPECT_TRUE(platform::test::MenuItem(ID_VIEW_EVENTS).enabled);

    platform::test::DialogAnswers answers;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> headings;
    answers.AnswerNext(IDOK, [&] {
        using namespace platform::test;
        for (int c = 0; c < ListColumnCount(IDC_EVENT_LIST); ++c)
            headings.push_back(ListHeading(IDC_EVENT_LIST, c));
        for (int r = 0; r < ListRowCount(IDC_EVENT_LIST); ++r) {
            rows.emplace_back();
            for (int c = 0; c < 4; ++c)
                rows.back().push_back(ListCell(IDC_EVENT_LIST, r, c));
        }
    });
    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_VIEW_EVENTS));
    EXPECT_EQ(answers.shown, std::vector<UINT>{IDD_EVENTS});
    EXPECT_EQ(headings, (std::vector<std::string>{"At", "What", "Where", "Words"}));
    const std::vector<std::vector<std::string>> expected = {
        {"00:02:10", "Over", "炉温", "炉温 at 92.5 over 90.0"},
        {"01:02:05", "Noted", "", "Note 门打开了"},
    };
    EXPECT_EQ(rows, expected);

    ASSERT_TRUE(SendCommand(ID_FILE_NEW));
    EXPECT_FALSE(platform::test::MenuItem(ID_VIEW_EVENTS).enabled);
}

// View > Rises over Ambient draws each channel less the ambient at the same sample, limits as
// rise limits; off again, the chart draws the temperatures. A test without an ambient has no rises.
TEST_F(FileCommands, TheChartDrawsRisesOverTheAmbientWhileTheToggleIsOn) {
    CRecordedTest noAmbient;
    noAmbient.setup.maxTemp[11] = 90.0;
    ASSERT_TRUE(WriteRecordingFile(Path("flat.qmx"), *Recording(), kModelQMX, &noAmbient).Ok());
    CRecordedTest test;
    test.setup.ambient = 1u << 9;
    test.setup.maxTemp[11] = 90.0;
    test.setup.maxRise[11] = 65.0;
    auto recording = Recording();
    recording->Reading(9, 3) = kReadingError; // no ambient there, so no rises
    ASSERT_TRUE(WriteRecordingFile(Path("rise.qmx"), *recording, kModelQMX, &test).Ok());
    ASSERT_TRUE(Start());
    using platform::test::MenuItem;
    EXPECT_FALSE(MenuItem(ID_VIEW_RISES).enabled);
    Open(Path("flat.qmx"));
    EXPECT_FALSE(MenuItem(ID_VIEW_RISES).enabled);

    Open(Path("rise.qmx"));
    ASSERT_TRUE(messages.boxes.empty());
    ASSERT_TRUE(MenuItem(ID_VIEW_RISES).enabled);
    EXPECT_FALSE(MenuItem(ID_VIEW_RISES).checked);
    EXPECT_EQ(View()->Chart().m_curveRows, nullptr);

    // Where the chart window shows the oven-top channel at sample 25 (250 s): 93.75 °C, and a
    // rise of 93.75 - 32.5 K over the oven.
    const COLORREF colour = Store().m_channelColor[11];
    auto drawnNear = [colour](const platform::test::Picture& p, const CChartState& chart,
                              float value) {
        const int x = TimeToX(chart, 250);
        const int y = ReadingToY(TempWindowOf(chart, 11, p.height), value);
        int found = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                found += p.At(x + dx, y + dy) == colour;
        return found > 0;
    };
    ASSERT_TRUE(
        platform::test::RunEventsUntil([this] { return View()->Chart().m_layoutDone == 1; }));
    View()->RedrawChart();
    const platform::test::Picture temps = platform::test::WindowImage(IDC_CHART);
    ASSERT_FALSE(temps.Empty());
    const int bottom = View()->Chart().m_tempBottom;
    EXPECT_TRUE(drawnNear(temps, View()->Chart(), 93.75f));

    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_VIEW_RISES));
    EXPECT_TRUE(MenuItem(ID_VIEW_RISES).checked);
    const CChartState& chart = View()->Chart();
    ASSERT_NE(chart.m_curveRows, nullptr);
    // The scale fits the rises (0 to 80 K), not the temperatures (20 to 100 °C), and the curve
    // is drawn at its rise: the window's picture changes where it matters.
    EXPECT_LT(chart.m_tempBottom, bottom);
    EXPECT_LE(chart.m_tempBottom, 0);
    EXPECT_GE(static_cast<float>(chart.m_tempBottom) + 10.0f * chart.m_tempPerDivision, 80.0f);
    const platform::test::Picture rises = platform::test::WindowImage(IDC_CHART);
    EXPECT_TRUE(drawnNear(rises, chart, 93.75f - 32.5f));
    EXPECT_FALSE(drawnNear(rises, chart, 93.75f));
    const auto rise = [&](int c, int k) { return chart.m_curveRows[c * kMaxSamples + k]; };
    EXPECT_FLOAT_EQ(rise(11, 4), 99.0f - 22.0f);
    EXPECT_FLOAT_EQ(rise(9, 4), 0.0f);
    EXPECT_FALSE(HasValue(rise(11, 3)));
    EXPECT_FLOAT_EQ(chart.m_limitTemp[11], 65.0f);

    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_VIEW_RISES));
    EXPECT_FALSE(MenuItem(ID_VIEW_RISES).checked);
    EXPECT_EQ(View()->Chart().m_curveRows, nullptr);
    EXPECT_FLOAT_EQ(View()->Chart().m_limitTemp[11], 90.0f);
}

// A block that cannot be read is told, file and reason; the recording opens without it.
TEST_F(FileCommands, ADamagedTestBlockIsToldAndTheRecordingStillOpens) {
    CRecordedTest test;
    test.setup.maxTemp[9] = 80.0;
    std::string bytes = EncodeRecording(*Recording(), kModelQMX, &test);
    bytes[bytes.size() - 1] ^= 0x5a; // its check sum
    std::ofstream(Path("bad.qmx"), std::ios::binary) << bytes;
    ASSERT_TRUE(Start());
    Open(Path("bad.qmx"));
    ASSERT_EQ(messages.boxes.size(), 1u);
    const std::string text = messages.Texts()[0];
    EXPECT_EQ(text.rfind("Test block unreadable\n" + Path("bad.qmx") + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("check"), std::string::npos) << text;
    ExpectRecording(Store());
    EXPECT_EQ(platform::test::MainWindowTitle(), "bad - Test Recorder");
    EXPECT_EQ(View()->RecordedTest(), nullptr);
}

TEST_F(FileCommands, SaveThatCannotCreateTheFileSaysSo) {
    ASSERT_TRUE(Start());
    Store().m_fileSaved = 1;
    files.AnswerNext(Path("missing-folder/x.qmx"));
    ASSERT_TRUE(SendCommand(ID_FILE_SAVE));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"保存文件失败"});
    EXPECT_EQ(Store().m_fileSaved, 0);
    EXPECT_FALSE(std::filesystem::exists(Path("missing-folder")));
}

TEST_F(FileCommands, SaveAsCreatesAnEmptyFileAndKeepsItsPath) {
    ASSERT_TRUE(Start());
    files.AnswerNext(Path("next.qmx"));
    ASSERT_TRUE(SendCommand(ID_FILE_SAVE_AS));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(std::string(Store().m_filePath), Path("next.qmx"));
    ASSERT_TRUE(std::filesystem::exists(Path("next.qmx")));
    EXPECT_EQ(std::filesystem::file_size(Path("next.qmx")), 0u);
    EXPECT_EQ(platform::test::MainWindowTitle(), "next - Test Recorder");
    EXPECT_EQ(files.shown.back().filter, "Test files (*.qmx)|*.qmx|All Files (*.*)|*.*||");

    files.AnswerNext(std::nullopt); // cancelled: nothing changes
    ASSERT_TRUE(SendCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(std::string(Store().m_filePath), Path("next.qmx"));
}

// A path longer than the store keeps whole is refused before anything is written: never cut
// to the name of another file.
TEST_F(FileCommands, APathTooLongToKeepIsRefusedBeforeAnythingIsWritten) {
    ASSERT_TRUE(Start());
    // Folders deep enough that the whole path and a path cut to 499 bytes could both be made.
    std::string deep = dir;
    while (deep.size() < 560)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    const std::string path = deep + "/" + std::string(60, 'r') + ".qmx";
    ASSERT_GT(path.size(), 600u);
    const std::string before = Store().m_filePath;
    for (UINT command : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_EXPORT_XLS}) {
        SCOPED_TRACE(command);
        messages.boxes.clear();
        files.AnswerNext(path);
        ASSERT_TRUE(SendCommand(command));
        ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Longer than 499 bytes: " + path});
        EXPECT_EQ(Store().m_filePath, before);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

// A pipe or a device is no file: File Open, the command line, the imports and Save refuse it
// at once instead of waiting for a writer that never comes.
TEST_F(FileCommands, APipeOrADeviceIsRefusedAtOnce) {
    const std::string pipe = Path("pipe.qmx");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(Start(pipe));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Not a file: " + pipe});
    app.reset();
    ASSERT_TRUE(Start());
    const struct {
        UINT command;
        std::string path, message;
    } cases[] = {
        // File Open names the reason, as the imports do.
        {ID_FILE_OPEN, pipe, "Not a file: " + pipe},
        {ID_FILE_OPEN, "/dev/zero", "Not a file: /dev/zero"},
        {ID_FILE_OPEN, dir, "Not a file: " + dir},
        {ID_FILE_OPEN_XLS, pipe, "Not a file: " + pipe},
        {ID_FILE_OPEN_XLS, dir, "Not a file: " + dir},
        {ID_FILE_IMPORT_UDISK, "/dev/zero", "Not a file: /dev/zero"},
        {ID_FILE_SAVE, pipe, "Not a file: " + pipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.command));
        messages.boxes.clear();
        files.AnswerNext(c.path);
        ASSERT_TRUE(SendCommand(c.command));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(Store().m_fileLoaded, 0);
    }
}

// A shutdown while a start-up message box waits for its answer (a file of another model on the
// command line) ends the program as in a session: the box goes and the main loop never runs.
TEST_F(FileCommands, TerminationSignalDuringAStartUpBoxEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string good = EncodeRecording(*Recording(), kModelQMX);
    std::ofstream(Path("other.qmx"), std::ios::binary) << "\x04QM-9" << good.substr(5);
    auto child = [&] {
        platform::InstallMessageBoxes();
        platform::EndEventLoopsOnSignals();
        // A lost signal leaves the program running: the child then ends itself with 5.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(20));
            std::_Exit(5);
        }).detach();
        int boxes = 0;
        platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
            if (window.GetKind() != platform::test::ModalWindow::Kind::MessageBox)
                return false;
            ++boxes;
            ::raise(SIGTERM); // nobody answers: the session ends
            return true;
        });
        Start(Path("other.qmx"));
        app->Run();
        app.reset();
        return boxes == 1 ? 0 : 3;
    };
    EXPECT_EXIT(std::exit(child()), ::testing::ExitedWithCode(0), "");
}

// 64 names of 70,000 bytes make a valid file: the data table shows each name cut to a bounded
// heading, while the store and a file saved again keep it whole.
TEST_F(FileCommands, VeryLongChannelNamesAreShownCutAndKeptWhole) {
    auto s = Recording();
    const std::string name = "炉" + std::string(70000, 'n');
    for (int c = 0; c < kMaxChannels; ++c) {
        s->m_channelUsed[c] = 1;
        s->m_channelName[c] = name;
    }
    ASSERT_TRUE(WriteRecordingFile(Path("long.qmx"), *s, kModelQMX).Ok());
    ASSERT_TRUE(Start());
    Open(Path("long.qmx"));
    ASSERT_TRUE(platform::test::RunEventsUntil(
        [] { return platform::test::ListColumnCount(IDC_DATA_LIST) > 2; }));
    const std::string heading = platform::test::ListHeading(IDC_DATA_LIST, 2);
    EXPECT_LT(heading.size(), 300u);
    EXPECT_EQ(heading.rfind("炉nnn", 0), 0u);
    EXPECT_EQ(heading.substr(heading.size() - 3), "…");
    EXPECT_EQ(Store().m_channelName[63], name);
    files.AnswerNext(Path("again.qmx"));
    ASSERT_TRUE(SendCommand(ID_FILE_SAVE));
    auto again = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(Path("again.qmx"), *again).Ok());
    EXPECT_EQ(again->m_channelName[0], name);
}

// Each file dialog proposes the current name with its own extension: the export never offers
// the recording's own file for its text.
TEST_F(FileCommands, EachDialogProposesTheNameWithItsOwnExtension) {
    ASSERT_TRUE(Start());
    files.AnswerNext(Path("test1.qmx"));
    ASSERT_TRUE(SendCommand(ID_FILE_SAVE));
    CancelFileDialogOf(ID_FILE_EXPORT_XLS);
    CancelFileDialogOf(ID_FILE_OPEN_XLS);
    CancelFileDialogOf(ID_FILE_SAVE);
    ASSERT_EQ(files.shown.size(), 4u);
    EXPECT_EQ(files.shown[1].fileName, Path("test1.xls"));
    EXPECT_EQ(files.shown[2].fileName, Path("test1.xls"));
    EXPECT_EQ(files.shown[3].fileName, Path("test1.qmx"));
}

// Each kind of file starts its dialog in the folder last used for it, kept in the settings, so a
// new run starts there too; before any use, in the open recording's folder.
TEST_F(FileCommands, EachKindOfFileDialogStartsInItsLastFolder) {
    for (const char* sub : {"rec", "text", "disk"})
        std::filesystem::create_directory(Path(sub));
    ASSERT_TRUE(WriteRecordingFile(Path("rec/run1.qmx"), *Recording(), kModelQMX).Ok());
    ASSERT_TRUE(Start());
    Open(Path("rec/run1.qmx"));
    files.AnswerNext(Path("text/run1.xls"));
    ASSERT_TRUE(SendCommand(ID_FILE_EXPORT_XLS));
    CancelFileDialogOf(ID_FILE_IMPORT_UDISK);
    ASSERT_EQ(files.shown.size(), 3u);
    EXPECT_EQ(files.shown[1].folder, Path("rec")); // nothing used for text yet
    EXPECT_EQ(files.shown[2].folder, Path("rec"));

    app.reset();
    ASSERT_TRUE(Start()); // a new run, nothing open
    CancelFileDialogOf(ID_FILE_OPEN_XLS);
    CancelFileDialogOf(ID_FILE_OPEN);
    CancelFileDialogOf(ID_FILE_IMPORT_UDISK);
    ASSERT_EQ(files.shown.size(), 6u);
    EXPECT_EQ(files.shown[3].folder, Path("text"));
    EXPECT_EQ(files.shown[4].folder, Path("rec"));
    EXPECT_EQ(files.shown[5].folder, ""); // never used, nothing open: the working folder
}

// The recording's own file typed into the export's toolkit dialog: the overwrite question names
// it, and No leaves the recording as it was.
TEST_F(FileCommands, TheExportAsksBeforeOverwritingAFileOfTheOtherKind) {
    using Kind = platform::test::ModalWindow::Kind;
    ASSERT_TRUE(WriteRecordingFile(Path("test1.qmx"), *Recording(), kModelQMX).Ok());
    const std::string before = Slurp(Path("test1.qmx"));
    ASSERT_TRUE(Start());
    Open(Path("test1.qmx"));
    platform::FileDialogHook answers = platform::SetFileDialogHook({});
    std::string question;
    platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
        if (window.GetKind() == Kind::MessageBox) {
            question = window.Text();
            window.Press(IDNO);
        } else if (window.GetKind() == Kind::FileDialog) {
            if (!question.empty()) {
                window.Close();
                return true;
            }
            window.ChooseFile(Path("test1.qmx"));
        }
        return false;
    });
    ASSERT_TRUE(SendCommand(ID_FILE_EXPORT_XLS));
    platform::SetFileDialogHook(std::move(answers));
    EXPECT_NE(question.find("test1.qmx"), std::string::npos) << question;
    EXPECT_EQ(Slurp(Path("test1.qmx")), before);
}

TEST_F(FileCommands, ExportedTextImportsBack) {
    ASSERT_TRUE(WriteRecordingFile(Path("run1.qmx"), *Recording(), kModelQMX).Ok());
    ASSERT_TRUE(Start());
    Open(Path("run1.qmx"));
    files.AnswerNext(Path("run1.xls"));
    ASSERT_TRUE(SendCommand(ID_FILE_EXPORT_XLS));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(files.shown.back().filter,
              "Test text (*.xls)|*.xls|Test CSV (*.csv)|*.csv|Test workbook (*.xlsx)|*.xlsx|"
              "All Files (*.*)|*.*||");
    const std::string text = Slurp(Path("run1.xls"));
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Elapsed\toven\t炉温\r\n");

    ASSERT_TRUE(SendCommand(ID_FILE_NEW));
    std::filesystem::rename(Path("run1.xls"), Path("text1.xls"));
    files.AnswerNext(Path("text1.xls"));
    ASSERT_TRUE(SendCommand(ID_FILE_OPEN_XLS));
    EXPECT_TRUE(messages.boxes.empty());
    ExpectShownAsOpened("text1", 1);
    const CRecordingStore& s = Store();
    EXPECT_EQ(s.m_fileLoaded, 1);
    EXPECT_EQ(s.m_lastIndex, 49);
    EXPECT_EQ(s.m_channelName[0], "oven"); // channels move to the lowest numbers
    EXPECT_EQ(s.m_channelName[1], "炉温");
    auto expected = Recording();
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(s.m_sampleTime[k], 10 * k);
        EXPECT_NEAR(s.Reading(0, k), expected->Reading(9, k), 0.0501f);
        EXPECT_NEAR(s.Reading(1, k), expected->Reading(11, k), 0.0501f);
    }

    // Status codes, names with a space and hours over 99 come back as well.
    ASSERT_TRUE(WriteRecordingFile(Path("a.qmx"), *RoundTripRecording(), kModelQMX).Ok());
    // The export writes CSV when its filter is chosen; the import reads either.
    for (const char* name : {"a.xls", "a.csv"}) {
        Open(Path("a.qmx"));
        files.AnswerNext(Path(name), std::string(name) == "a.csv" ? 2 : 1);
        ASSERT_TRUE(SendCommand(ID_FILE_EXPORT_XLS));
        ASSERT_TRUE(SendCommand(ID_FILE_NEW));
        files.AnswerNext(Path(name));
        ASSERT_TRUE(SendCommand(ID_FILE_OPEN_XLS));
        EXPECT_TRUE(messages.boxes.empty());
        SCOPED_TRACE(name);
        EXPECT_EQ(Slurp(Path(name)).substr(0, 10), std::string(name) == "a.csv" ? "\xEF\xBB\xBF"
                                                                                  "Elapsed"
                                                                                : "Elapsed\tov");
        ExpectImported(RoundTripImported(), Store());
    }
}

// The filter chosen in the export's dialog decides the kind written and the name's extension;
// under all files the extension typed does. A name the kind changed is asked about before it
// replaces a file.
TEST_F(FileCommands, TheChosenFilterDecidesKindAndExtension) {
    ASSERT_TRUE(WriteRecordingFile(Path("run1.qmx"), *Recording(), kModelQMX).Ok());
    ASSERT_TRUE(Start());
    Open(Path("run1.qmx"));
    const struct {
        const char* typed;
        int filter; // 1 text, 2 CSV, 3 workbook, 4 all files
        const char* written;
        const char* begins; // the written file's first bytes
    } cases[] = {
        {"win2", 2, "win2.csv",
         "\xEF\xBB\xBF"
         "Elapsed,"},
        {"win3.xls", 2, "win3.csv",
         "\xEF\xBB\xBF"
         "Elapsed,"},
        {"win4.csv", 1, "win4.xls", "Elapsed\t"},
        {"win5.xls", 3, "win5.xlsx", "PK\x03\x04"},
        {"win6.CSV", 2, "win6.CSV",
         "\xEF\xBB\xBF"
         "Elapsed,"},
        {"win7.csv", 4, "win7.csv",
         "\xEF\xBB\xBF"
         "Elapsed,"},
        {"win8.xlsx", 4, "win8.xlsx", "PK\x03\x04"},
        {"win9.txt", 4, "win9.txt", "Elapsed\t"},
    };
    for (const auto& c : cases) {
        messages.boxes.clear();
        files.AnswerNext(Path(c.typed), c.filter);
        ASSERT_TRUE(SendCommand(ID_FILE_EXPORT_XLS));
        EXPECT_TRUE(messages.boxes.empty()) << c.typed;
        const std::string written = Slurp(Path(c.written));
        EXPECT_EQ(written.substr(0, std::string(c.begins).size()), c.begins) << c.typed;
        if (std::string(c.typed) != c.written) {
            EXPECT_FALSE(std::filesystem::exists(Path(c.typed))) << c.typed;
        }
    }
    EXPECT_EQ(files.shown.back().filter,
              "Test text (*.xls)|*.xls|Test CSV (*.csv)|*.csv|Test workbook (*.xlsx)|*.xlsx|"
              "All Files (*.*)|*.*||");

    // CSV chosen for win2.xls makes it win2.csv, which exists: No leaves it as it was.
    const std::string before = Slurp(Path("win2.csv"));
    messages.boxes.clear();
    messages.AnswerNext(IDNO);
    files.AnswerNext(Path("win2.xls"), 2);
    ASSERT_TRUE(SendCommand(ID_FILE_EXPORT_XLS));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Texts().front(), "Replace " + Path("win2.csv") + "?");
    EXPECT_EQ(Slurp(Path("win2.csv")), before);
    EXPECT_FALSE(std::filesystem::exists(Path("win2.xls")));
}

// Every failed import or export says what failed, in the program's language, and names the
// file; the recording shown stays.
TEST_F(FileCommands, FileFailuresNameTheFileAndTheReason) {
    ASSERT_TRUE(WriteRecordingFile(Path("run1.qmx"), *Recording(), kModelQMX).Ok());
    std::ofstream(Path("plain.xls")) << "Hello\tworld\r\n";
    std::ofstream(Path("header.xls")) << "Time\tA\r\n";
    std::ofstream(Path("short.xls")) << "QM-X and not much else";
    std::ofstream(Path("bad.csv")) << "Time,A\n00:00:00,1\nnoon,2\n";
    std::ofstream(Path("cells.csv")) << "Time;A\n00:00:00;1,5\n00:00:10;abc\n";
    const struct {
        UINT command;
        std::string file;
        unsigned stringId;
        bool systemReason;     // the system's words follow the path
        std::string line = ""; // the line at fault follows the path
    } cases[] = {
        {ID_FILE_OPEN_XLS, Path("missing.xls"), IDS_FILE_CANNOT_OPEN, true},
        {ID_FILE_OPEN_XLS, Path("plain.xls"), IDS_NOT_SPREADSHEET_TEXT, false, "\n\"Hello\""},
        {ID_FILE_OPEN_XLS, Path("header.xls"), IDS_SPREADSHEET_NO_DATA, false},
        {ID_FILE_OPEN_XLS, Path("bad.csv"), IDS_SPREADSHEET_BAD_TIME, false, "\nRow 3"},
        {ID_FILE_OPEN_XLS, Path("cells.csv"), IDS_SPREADSHEET_BAD_READING, false,
         "\nRow 3, column 2"},
        {ID_FILE_EXPORT_XLS, Path("no-folder/out.xls"), IDS_FILE_CANNOT_WRITE, true},
        {ID_FILE_IMPORT_UDISK, Path("gone.xls"), IDS_FILE_CANNOT_OPEN, true},
        {ID_FILE_IMPORT_UDISK, Path("short.xls"), IDS_NOT_UDISK_FILE, false},
    };
    ASSERT_TRUE(Start());
    Open(Path("run1.qmx"));
    for (const auto& c : cases) {
        messages.boxes.clear();
        files.AnswerNext(c.file);
        ASSERT_TRUE(SendCommand(c.command));
        ASSERT_EQ(messages.boxes.size(), 1u) << c.file;
        const std::string expected = LoadResString(c.stringId) + "\n" + c.file + c.line;
        const std::string text = messages.Texts().front();
        EXPECT_FALSE(LoadResString(c.stringId).empty());
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_EQ(text.size() > expected.size() + 1, c.systemReason) << text;
        EXPECT_EQ(messages.boxes[0].type & MB_ICONMASK, MB_ICONERROR);
        ExpectRecording(Store());
        EXPECT_EQ(platform::test::MainWindowTitle(), "run1 - Test Recorder");
    }
    EXPECT_FALSE(std::filesystem::exists(Path("no-folder")));
}

// Each small file of a reader imported by its command over an opened recording: the store
// holds what the file says and nothing of the earlier recording.
TEST_F(FileCommands, ImportCommandsKeepWhatTheFileSays) {
    ASSERT_TRUE(WriteRecordingFile(Path("run1.qmx"), *Recording(), kModelQMX).Ok());
    ASSERT_TRUE(Start());
    const struct {
        UINT command;
        std::vector<CImportCase> cases;
    } readers[] = {{ID_FILE_OPEN_XLS, SpreadsheetCases()}, {ID_FILE_IMPORT_UDISK, UdiskCases()}};
    for (const auto& reader : readers)
        for (const CImportCase& c : reader.cases) {
            if (c.realLibraries || (!c.language.empty() && c.language != "English"))
                continue;
            Open(Path("run1.qmx"));
            std::ofstream(Path("in.xls"), std::ios::binary) << c.bytes;
            files.AnswerNext(Path("in.xls"));
            messages.boxes.clear();
            ASSERT_TRUE(SendCommand(reader.command));
            // Only a guessed code page is told, and it is named.
            if (c.codePage.empty()) {
                EXPECT_TRUE(messages.boxes.empty()) << c.name << ": " << messages.Texts().front();
            } else {
                ASSERT_EQ(messages.boxes.size(), 1u) << c.name;
                EXPECT_EQ(messages.Texts().front(), "Read in " + c.codePage);
            }
            ExpectImported(c, Store());
        }
}

TEST_F(FileCommands, UdiskImportReadsTheMarkedChannels) {
    std::string file = "QM-X \xA1\xE6 x 2026-12-12 y Group2 CH1 CH3 ";
    file.resize(512, '\0');
    file += "23:59:00 2 20.0 21.0\r\n00:01:00 2 22.0 Over\r\n00:01:30 2 1";
    file.resize(1100, '\0');
    std::ofstream(Path("disk.xls"), std::ios::binary) << file;
    ASSERT_TRUE(Start());

    ASSERT_EQ(g_groupCount, 1); // the default settings
    files.AnswerNext(Path("disk.xls"));
    ASSERT_TRUE(SendCommand(ID_FILE_IMPORT_UDISK));
    EXPECT_TRUE(messages.boxes.empty());
    const CRecordingStore& s = Store();
    EXPECT_EQ(s.m_fileLoaded, 1);
    EXPECT_EQ(s.m_lastIndex, 1);
    EXPECT_EQ(s.m_sampleTime[1], 120);
    EXPECT_EQ(s.Reading(8, 1), 22.0f);
    EXPECT_EQ(s.Reading(10, 1), kReadingOver);
    EXPECT_EQ(s.m_channelUsed[8] + s.m_channelUsed[10], 2);
    EXPECT_EQ(s.m_testDate, "2026-12-12");
    EXPECT_EQ(View()->Chart().m_timeUnit * View()->Chart().m_timePerDivision * 10 >= 120, true);
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_EQ(files.shown[0].filter, "Test disk files (*.xls)|*.xls||");
    ExpectShownAsOpened("disk", 2);
    EXPECT_EQ(platform::test::ListHeading(IDC_DATA_LIST, 2), s.m_channelName[8]);
    EXPECT_EQ(platform::test::ListCell(IDC_DATA_LIST, 1, 2), "22.0");
    EXPECT_EQ(platform::test::ListCell(IDC_DATA_LIST, 1, 3), "Over");
    // The channel list was rebuilt at that paint: channel 1 (row 1) is not in use now.
    EXPECT_EQ(platform::test::ListCheck(View()->m_channelList, 1), 0);
}

} // namespace
