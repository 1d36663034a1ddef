// The view's two lists in the running program: the channel list built at the first paint, its
// notifications reaching the view's handlers, and the data table following them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "app_fixture.h"
#include "config/config.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/program_folder.h"

namespace {

namespace test = platform::test;

class ViewListsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app = std::make_unique<CQMXApp>();
        ASSERT_TRUE(app->InitInstance());
        view = ActiveView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(
            test::RunEventsUntil([this] { return view->m_channelList.GetItemCount() > 0; }));
    }
    void TearDown() override {
        AppFixture::TearDown();
        g_groupCount = 1;
    }
    uitest::ProgramFolder folder;
    test::MessageBoxLog messages;
    test::FileDialogAnswers files;
    CQMXView* view = nullptr;
};

TEST_F(ViewListsTest, ChannelListIsBuiltAtTheFirstPaintWithColumnsThatFitTheList) {
    EXPECT_EQ(test::ListRowCount(IDC_CHANNEL_LIST), 16);
    EXPECT_EQ(test::ListColumnCount(IDC_CHANNEL_LIST), 4);
    EXPECT_EQ(test::ClippedListHeadings(IDC_CHANNEL_LIST), std::vector<std::string>{});
    int shown = 0;
    for (int c = 0; c < 8 * g_groupCount; ++c)
        shown += view->Store().m_channelShown[c] != 0;
    EXPECT_EQ(test::ListColumnCount(IDC_DATA_LIST), 2 + shown);
    EXPECT_EQ(test::ListRowCount(IDC_DATA_LIST), 0); // nothing recorded yet
}

TEST_F(ViewListsTest, CheckBoxAndColourReachTheStoreTheTableAndConfig) {
    CChannelListCtrl& list = view->m_channelList;
    CRecordingStore& store = view->Store();
    store.m_channelUsed[0] = store.m_channelShown[0] = 1;
    view->FillDataTable();
    view->BuildChannelList();
    const int columns = test::ListColumnCount(IDC_DATA_LIST);
    ASSERT_TRUE(test::ClickListCell(list, 1, 0, test::ListSpot::CheckBox));
    EXPECT_EQ(store.m_channelShown[0], 0);
    EXPECT_EQ(test::ListCheck(list, 1), 0);
    EXPECT_EQ(test::ListColumnCount(IDC_DATA_LIST), columns - 1);

    test::ColorDialogAnswers colours;
    colours.AnswerNext(0x00123456u);
    ASSERT_TRUE(test::DoubleClickListCell(list, 1, 1));
    EXPECT_EQ(store.m_channelColor[0], 0x123456u);
    EXPECT_EQ(list.m_crChannel[0], 0x123456u);
    auto read = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadConfig(*read));
    EXPECT_EQ(read->m_channelColor[0], 0x123456u);
}

// A double click on the name of the row in focus opens the colour dialog alone, at the
// channel's colour; the name's editor, which the first press opens, is gone unchanged.
TEST_F(ViewListsTest, DoubleClickOnANameOpensOnlyTheColourDialogAtTheChannelsColour) {
    CChannelListCtrl& list = view->m_channelList;
    CRecordingStore& store = view->Store();
    store.m_channelUsed[0] = store.m_channelShown[0] = 1;
    store.m_channelColor[0] = 0x00ABCDEFu;
    store.m_channelName[0] = "Oven";
    view->FillDataTable();
    view->BuildChannelList();
    ASSERT_TRUE(test::ClickListCell(list, 1, 1)); // the row takes the focus
    test::ColorDialogAnswers colours;
    colours.AnswerNext(std::nullopt);
    ASSERT_TRUE(test::DoubleClickListCell(list, 1, 1));
    EXPECT_EQ(colours.shown, std::vector<std::uint32_t>{0x00ABCDEFu});
    test::RunEventsUntil([] { return false; }, 50);
    EXPECT_EQ(view->m_cellEdit, nullptr) << "the name's editor opened as well";
    EXPECT_EQ(store.m_channelName[0], "Oven");
    EXPECT_EQ(store.m_channelColor[0], 0x00ABCDEFu);
}

// Readings never taken show nothing, at start-up and after File New; File New ticks again the
// channels it shows (all used ones), also those the user had hidden.
TEST_F(ViewListsTest, NoReadingBeforeASampleAndFileNewTicksWhatItShows) {
    CChannelListCtrl& list = view->m_channelList;
    CRecordingStore& store = view->Store();
    for (int c = 0; c < 4; ++c)
        store.m_channelUsed[c] = 1;
    ASSERT_TRUE(WriteConfig(store));
    ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    ASSERT_EQ(test::ListCheck(list, 1), 1);
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(test::ListCell(list, row, 2), "") << row;
    EXPECT_EQ(test::ListRowCount(IDC_DATA_LIST), 0);

    ASSERT_TRUE(test::ClickListCell(list, 1, 0, test::ListSpot::CheckBox));
    ASSERT_EQ(store.m_channelShown[0], 0);
    ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    EXPECT_EQ(store.m_channelShown[0], 1);
    EXPECT_EQ(test::ListCheck(list, 1), 1) << "the chart shows channel 1, the box says hidden";
    EXPECT_EQ(test::ListCheck(list, 0), 1); // its group's header
    EXPECT_EQ(test::ListCell(list, 1, 2), "");
    EXPECT_EQ(test::ListRowCount(IDC_DATA_LIST), 0);
}

// A spreadsheet of 4 channels imported over a recording of 8: channels 5-8 are neither drawn
// nor ticked, and their old readings are not listed; what the file holds is.
TEST_F(ViewListsTest, ImportedFileShowsOnlyTheChannelsItHolds) {
    CChannelListCtrl& list = view->m_channelList;
    CRecordingStore& store = view->Store();
    store.m_lastIndex = 2;
    for (int c = 0; c < 8; ++c) {
        store.m_channelUsed[c] = store.m_channelShown[c] = 1;
        for (int k = 0; k <= 2; ++k)
            store.Reading(c, k) = 50.0f + static_cast<float>(c);
    }
    const std::string file = folder.dir + "/four.xls";
    std::ofstream(file) << "Time\tA\tB\tC\tD\r\n00:00:00\t1\t2\t3\t4\r\n"
                           "00:00:10\t1.5\t2.5\t3.5\t4.5\r\n";
    files.AnswerNext(file);
    ASSERT_TRUE(test::SendCommand(ID_FILE_OPEN_XLS));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts()[0];
    ASSERT_TRUE(test::RunEventsUntil([this] { return view->Chart().m_layoutDone == 1; }));
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(store.m_channelShown[c], c < 4 ? 1 : 0) << c;
    for (int row = 1; row <= 8; ++row)
        EXPECT_EQ(test::ListCheck(list, row), row <= 4 ? 1 : 0) << row;
    EXPECT_EQ(test::ListColumnCount(IDC_DATA_LIST), 2 + 4);
    EXPECT_EQ(test::ListHeading(IDC_DATA_LIST, 5), "D");
    EXPECT_EQ(test::ListRowCount(IDC_DATA_LIST), 2);
}

} // namespace
