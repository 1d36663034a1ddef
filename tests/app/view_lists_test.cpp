// The view's two lists in the running program: the channel list built at the first paint, its
// notifications reaching the view's handlers, and the data table following them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "app_fixture.h"
#include "config/config.h"
#include "platform/program_folder.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"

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
    EXPECT_EQ(test::ListRowCount(IDC_DATA_LIST), 1); // the emptied store's one sample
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

} // namespace
