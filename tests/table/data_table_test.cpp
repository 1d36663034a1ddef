// The data table: its columns follow the group count and the shown flags, its rows are the
// samples, asked for when shown, and a new sample is one more row.
#include "table/list_fixture.h"

namespace {

// Only channels in the first g_groupCount groups give columns. With 1 group only channels 0 and 3
// count; 9, 17 and 40 join at 2, 3 and 8 groups. Names are used as they stand, so "%s%n" is not
// treated as a format and an empty name gives an empty heading.
TEST_F(ListTest, DataTableColumnsFollowGroupCountAndShownFlagsWithNamesVerbatim) {
    std::fill(std::begin(store->m_channelShown), std::end(store->m_channelShown), 0);
    for (int c : {0, 3, 9, 17, 40})
        store->m_channelShown[c] = 1;
    store->m_channelName[3] = "%s%n";
    store->m_channelName[9] = "";
    const struct {
        int groups;
        std::vector<std::string> headings;
    } cases[] = {
        {1, {"CH1", "%s%n"}},
        {2, {"CH1", "%s%n", ""}},
        {3, {"CH1", "%s%n", "", "CH18"}},
        {8, {"CH1", "%s%n", "", "CH18", "CH41"}},
    };
    for (const auto& c : cases) {
        g_groupCount = c.groups;
        // Set before the fill so that its clearing shows the fill consumed the request.
        refillPending = 1;
        handlers->FillDataTable();
        EXPECT_EQ(refillPending, 0);
        EXPECT_EQ(dataList.GetExtendedStyle(), 0x39u);
        // The first two columns are the index and the time, then one per channel counted above.
        ASSERT_EQ(dataList.GetColumnCount(), 2 + static_cast<int>(c.headings.size()));
        EXPECT_EQ(platform::test::ListHeading(dataList, 0), Str(IDS_COL_INDEX));
        EXPECT_EQ(platform::test::ListHeading(dataList, 1), Str(IDS_COL_TIME));
        for (size_t i = 0; i < c.headings.size(); ++i)
            EXPECT_EQ(platform::test::ListHeading(dataList, 2 + static_cast<int>(i)),
                      c.headings[i]);
        EXPECT_EQ(dataList.GetColumnWidth(0), 50);
        EXPECT_EQ(dataList.GetColumnWidth(1), 80);
        EXPECT_EQ(dataList.GetColumnWidth(2), 50);
    }
}

// Rows list the shown channels in channel order, so column 2 is channel 1 and column 3 is channel
// 5.
TEST_F(ListTest, DataTableRowsAreTheSamplesUpToTheNewest) {
    std::fill(std::begin(store->m_channelShown), std::end(store->m_channelShown), 0);
    store->m_channelShown[1] = store->m_channelShown[5] = 1;
    // Times are seconds shown as hours:minutes:seconds with hours not wrapping. 3725 is 01:02:05,
    // 90000 is 25:00:00 and 360000 is 100:00:00.
    const struct {
        int sample;
        std::int32_t time;
        float ch1, ch5;
        std::string timeText, ch1Text, ch5Text;
    } cases[] = {
        {0, 0, 0.0f, -100.0f, "00:00:00", "0.0", "-100.0"},
        {1, 3725, 1000.0f, 1000.05f, "01:02:05", "1000.0", Str(IDS_READING_OUT_OF_RANGE)},
        {2, 90000, 65533.0f, 65534.0f, "25:00:00", Str(IDS_READING_CODE7777),
         Str(IDS_READING_ERROR)},
        {3, 360000, 65535.0f, 21.25f, "100:00:00", Str(IDS_READING_OUT_OF_RANGE), "21.2"},
    };
    for (const auto& c : cases) {
        store->m_sampleTime[c.sample] = c.time;
        store->Reading(1, c.sample) = c.ch1;
        store->Reading(5, c.sample) = c.ch5;
    }
    store->m_lastIndex = 3;
    handlers->FillDataTable();
    ASSERT_EQ(dataList.GetItemCount(), 4); // samples 0 to m_lastIndex
    for (const auto& c : cases) {
        EXPECT_EQ(platform::test::ListCell(dataList, c.sample, 0), std::to_string(c.sample));
        EXPECT_EQ(platform::test::ListCell(dataList, c.sample, 1), c.timeText);
        EXPECT_EQ(platform::test::ListCell(dataList, c.sample, 2), c.ch1Text);
        EXPECT_EQ(platform::test::ListCell(dataList, c.sample, 3), c.ch5Text);
    }
    // A new sample is one more row; the rows before keep their texts.
    store->m_lastIndex = 4;
    store->m_sampleTime[4] = 3726;
    store->Reading(1, 4) = 12.5f;
    // Appending adds only the row for the new m_lastIndex and leaves earlier rows as they are.
    handlers->AppendDataRow();
    ASSERT_EQ(dataList.GetItemCount(), 5);
    EXPECT_EQ(platform::test::ListCell(dataList, 4, 1), "01:02:06");
    EXPECT_EQ(platform::test::ListCell(dataList, 4, 2), "12.5");
    EXPECT_EQ(platform::test::ListCell(dataList, 1, 1), "01:02:05");
}

// With the table one short of kMaxSamples rows, appending the last sample must scroll it fully
// inside the client area.
TEST_F(ListTest, AppendingToAFullTableKeepsTheNewestRowInView) {
    store->m_lastIndex = kMaxSamples - 2;
    handlers->FillDataTable();
    store->m_lastIndex = kMaxSamples - 1;
    handlers->AppendDataRow();
    ASSERT_EQ(dataList.GetItemCount(), kMaxSamples);
    CRect row, client;
    ASSERT_TRUE(dataList.GetItemRect(kMaxSamples - 1, &row, LVIR_BOUNDS));
    dataList.GetClientRect(&client);
    EXPECT_GE(row.top, 0);
    EXPECT_LE(row.bottom, client.bottom);
}

} // namespace
