// The channel list as an operator uses it: rows of groups and channels, clicks on check boxes
// and headers, the current column, in-place edits and how each ends, colours, readings.
#include <cmath>
#include <optional>

#include "table/list_fixture.h"

using platform::test::ClickListCell;
using platform::test::DoubleClickListCell;
using platform::test::ListCheck;
using platform::test::ListSpot;
using platform::test::PressKey;
using platform::test::TypeKeys;

// Routes five notifications from the control with id IDC_CHANNEL_LIST (click, double-click, item
// change, and the start and end of a label edit) to ListHost's handlers.
BEGIN_MESSAGE_MAP(ListHost, CWnd)
    ON_NOTIFY(NM_CLICK, IDC_CHANNEL_LIST, &ListHost::OnClick)
    ON_NOTIFY(LVN_ENDLABELEDIT, IDC_CHANNEL_LIST, &ListHost::OnEndEdit)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_CHANNEL_LIST, &ListHost::OnChanged)
    ON_NOTIFY(LVN_BEGINLABELEDIT, IDC_CHANNEL_LIST, &ListHost::OnBeginEdit)
    ON_NOTIFY(NM_DBLCLK, IDC_CHANNEL_LIST, &ListHost::OnDblClk)
END_MESSAGE_MAP()

namespace {

// Walks row numbers through the group layout: each group has a header row, and an expanded group
// adds its eight channels below it. With only group 0 expanded, row 0 is its header, rows 1 to 8
// are channels 0 to 7, and row 9 is the header of group 1.
TEST(ChannelRows, RowsAndChannelsMapBothWays) {
    const struct {
        std::vector<int> expanded; // groups expanded
        // A channel of -1 marks a header row, whose group is still reported.
        int row, channel, group;
    } cases[] = {
        {{0}, 0, -1, 0},
        {{0}, 1, 0, 0},
        {{0}, 8, 7, 0},
        {{0}, 9, -1, 1},
        {{0}, 10, -1, 2},
        {{1}, 1, -1, 1},
        {{1}, 2, 8, 1},
        {{1}, 9, 15, 1},
        {{1}, 10, -1, 2},
        {{}, 7, -1, 7},
        {{0, 7}, 16, 56, 7},
        {{0, 7}, 23, 63, 7},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 71, 63, 7},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 63, -1, 7},
    };
    // The case with groups 0 and 7 expanded gives rows 0 to 8 for group 0 and headers for groups 1
    // to 6 at rows 9 to 14. Group 7's header is row 15, so channels 56 to 63 fall on rows 16 to
    // 23. With all groups expanded there are 72 rows, and row 63 (7 times 9) is group 7's header.
    for (const auto& c : cases) {
        CChannelListCtrl list;
        std::fill(std::begin(list.m_bGroupExpanded), std::end(list.m_bGroupExpanded), 0);
        for (int g : c.expanded)
            list.m_bGroupExpanded[g] = 1;
        // Started at 99 so that an output the call leaves unwritten shows up as a mismatch.
        int channel = 99, group = 99, row = 99;
        list.RowToChannel(c.row, &channel, &group);
        EXPECT_EQ(channel, c.channel) << "row " << c.row;
        EXPECT_EQ(group, c.group) << "row " << c.row;
        // Header rows have no channel, so only channel rows are mapped back.
        if (c.channel >= 0) {
            list.ChannelToRow(c.channel, &row);
            EXPECT_EQ(row, c.row) << "channel " << c.channel;
        }
    }
}

// For each mask, bit g expands group g. Mask 0x81, for example, opens groups 0 and 7 only.
TEST(ChannelRows, EveryExpandedChannelRoundTripsAndCollapsedOnesHaveNoRow) {
    for (int mask : {0x00, 0x01, 0x02, 0x81, 0x5A, 0xFF}) {
        CChannelListCtrl list;
        for (int g = 0; g < kMaxGroups; ++g)
            list.m_bGroupExpanded[g] = (mask >> g) & 1;
        for (int c = 0; c < kMaxChannels; ++c) {
            int row, channel, group;
            list.ChannelToRow(c, &row);
            // A channel's group is c / 8. A collapsed group's channels have no row, which is
            // reported as -1.
            if (!list.m_bGroupExpanded[c / 8]) {
                EXPECT_EQ(row, -1);
                continue;
            }
            // An expanded channel maps to a row, and that row maps back to the same channel and
            // group.
            list.RowToChannel(row, &channel, &group);
            EXPECT_EQ(channel, c) << "mask " << mask;
            EXPECT_EQ(group, c / 8);
        }
    }
}

TEST_F(ListTest, BuildShowsGroupOneExpandedUnderHeaders) {
    // Row 0 is the expanded group's header, rows 1 to 8 its channels, and rows 9 to 15 the headers
    // of the seven other groups.
    ASSERT_EQ(list.GetItemCount(), 16); // 8 headers and the 8 channels of group 1
    EXPECT_EQ(list.GetColumnCount(), 4);
    EXPECT_EQ(list.GetExtendedStyle(), 0x25u);
    // The columns share the room beside the scroll bar, none cut short.
    int total = 0;
    for (int c = 0; c < 4; ++c)
        total += list.GetColumnWidth(c);
    // The usable width is 600 less two client edges and one vertical scroll bar.
    const int room = 600 - 2 * GetSystemMetrics(SM_CXEDGE) - GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_LE(total, room);
    // Each of the four widths may lose up to a pixel when its share is rounded down, hence the
    // allowance of 4.
    EXPECT_GE(total, room - 4); // rounding of the four shares
    EXPECT_EQ(platform::test::ClippedListHeadings(list), std::vector<std::string>{});
    // A header's label starts with '-' when its group is expanded and '+' when it is collapsed.
    EXPECT_EQ(list.GetItemText(0, 0), "-Group 1");
    EXPECT_EQ(list.GetItemText(0, 1), Str(IDS_GROUP_EXPANDED));
    EXPECT_EQ(list.GetItemText(9, 0), "+Group 2");
    EXPECT_EQ(list.GetItemText(9, 1), Str(IDS_GROUP_COLLAPSED));
    EXPECT_EQ(list.GetItemText(9, 2), "+");
    // Row 3 is the third channel, named CH3, since default names count from 1.
    EXPECT_EQ(list.GetItemText(3, 0), "CH3");
    EXPECT_EQ(list.GetItemText(3, 1), "CH3");
    EXPECT_EQ(list.GetItemText(3, 3), "0.0");
    EXPECT_EQ(ListCheck(list, 3), 1);
    EXPECT_EQ(ListCheck(list, 7), 0); // channel 7 is not recorded, so not shown
    EXPECT_EQ(ListCheck(list, 0), 1);
    // Row 11 is the header of the fourth group, counted as rows 9, 10, 11 after the first group's
    // nine rows.
    EXPECT_EQ(ListCheck(list, 11), 0); // group 4 has nothing shown
}

// The current column ranges from -1 to 3. Left at 0 goes to -1, and neither key moves past either
// end.
TEST_F(ListTest, ArrowKeysMoveTheCurrentColumnAndStopAtTheEnds) {
    const struct {
        int start;
        UINT key;
        int expected;
    } cases[] = {
        {0, VK_LEFT, -1}, {-1, VK_LEFT, -1}, {1, VK_LEFT, 0},
        {3, VK_RIGHT, 3}, {2, VK_RIGHT, 3},  {-1, VK_RIGHT, 0},
    };
    // Key presses reach the focused window, so the list must hold the focus before any key is
    // sent.
    list.SetFocus();
    ASSERT_EQ(platform::test::FocusWindow(), &list);
    for (const auto& c : cases) {
        list.m_nCurColumn = c.start;
        PressKey(c.key);
        EXPECT_EQ(list.m_nCurColumn, c.expected) << c.start << " key " << c.key;
    }
}

// Of columns 0 to 3, only 1 and 3 open an editor. Columns 0 and 2 still send the begin-edit
// notification but get no editor, and clicks on the check box send none.
TEST_F(ListTest, SecondClickOnTheSameColumnOfTheFocusedRowStartsAnEdit) {
    const struct {
        int firstColumn;
        ListSpot firstSpot;
        int secondColumn;
        ListSpot secondSpot;
        bool beginSent;
        bool editor;
    } cases[] = {
        {1, ListSpot::Label, 1, ListSpot::Label, true, true},
        {3, ListSpot::Label, 3, ListSpot::Label, true, true},
        {1, ListSpot::Label, 3, ListSpot::Label, false, false}, // another column
        {0, ListSpot::CheckBox, 0, ListSpot::CheckBox, false, false},
        {0, ListSpot::Label, 0, ListSpot::Label, true, false}, // the label is never edited
        {2, ListSpot::Label, 2, ListSpot::Label, true, false}, // nor the reading
    };
    int row = Row(2);
    for (const auto& c : cases) {
        // Another row takes the focus first, so that the first click only selects.
        ASSERT_TRUE(ClickListCell(list, Row(4), 2));
        // Only the notifications of this pair of clicks are counted.
        host.sent.clear();
        ASSERT_TRUE(ClickListCell(list, row, c.firstColumn, c.firstSpot));
        EXPECT_EQ(cellEdit, nullptr);
        ASSERT_TRUE(ClickListCell(list, row, c.secondColumn, c.secondSpot));
        bool began = false;
        for (const auto& s : host.sent)
            if (s.code == LVN_BEGINLABELEDIT) {
                began = true;
                EXPECT_EQ(s.row, row);
                EXPECT_EQ(s.column, c.secondColumn);
                EXPECT_EQ(s.text, list.GetItemText(row, c.secondColumn));
            }
        EXPECT_EQ(began, c.beginSent) << c.firstColumn << " then " << c.secondColumn;
        EXPECT_EQ(cellEdit != nullptr, c.editor) << c.firstColumn << " then " << c.secondColumn;
        if (cellEdit) {
            EXPECT_EQ(cellEdit->m_nRow, row);
            EXPECT_EQ(cellEdit->m_nColumn, c.secondColumn);
            // Moving the focus off the editor closes it before the next case.
            list.SetFocus(); // ends it
            EXPECT_EQ(cellEdit, nullptr);
        }
    }
}

// A click on column 3 makes it current, and two Left presses leave column 1. F2 then opens the
// editor there, filled with the row's name.
TEST_F(ListTest, F2EditsTheCurrentColumnOfTheFocusedRow) {
    ASSERT_TRUE(ClickListCell(list, Row(1), 3));
    ASSERT_EQ(list.m_nCurColumn, 3);
    PressKey(VK_LEFT);
    PressKey(VK_LEFT);
    PressKey(VK_F2);
    ASSERT_NE(cellEdit, nullptr);
    EXPECT_EQ(cellEdit->m_nColumn, 1);
    EXPECT_EQ(cellEdit->GetWindowText(), "CH2");
}

// In each case the name is reset and the configuration file deleted first, so the existence check
// below proves this pass wrote it. Escape drops the typed name; every other way of leaving keeps
// it.
TEST_F(ListTest, EachWayOfLeavingAnEditEndsItOnce) {
    enum class End { Escape, Enter, FocusElsewhere, ClickOtherRow, Scroll };
    const struct {
        End end;
        bool keeps; // the typed name is taken
    } cases[] = {
        {End::Escape, false},       {End::Enter, true},  {End::FocusElsewhere, true},
        {End::ClickOtherRow, true}, {End::Scroll, true},
    };
    for (const auto& c : cases) {
        store->m_channelName[2] = "CH3";
        list.SetItemText(Row(2), 1, "CH3");
        std::filesystem::remove(ConfigPath());
        StartEdit(Row(2), 1);
        EXPECT_EQ(cellEdit->GetWindowText(), "CH3");
        // The editor opens with its text selected, so typing replaces it rather than appending.
        TypeKeys("Oven"); // replaces the selected text
        host.sent.clear();
        switch (c.end) {
        case End::Escape: PressKey(VK_ESCAPE); break;
        case End::Enter: PressKey(VK_RETURN); break;
        case End::FocusElsewhere: dataList.SetFocus(); break;
        case End::ClickOtherRow: ASSERT_TRUE(ClickListCell(list, Row(5), 2)); break;
        case End::Scroll: platform::test::ScrollListLines(list, true, 1); break;
        }
        // Exactly one end per case: two ends, say one from the lost focus and one from the key,
        // would give 2.
        EXPECT_EQ(EndEdits(), 1) << static_cast<int>(c.end);
        EXPECT_EQ(cellEdit, nullptr);
        const std::string expected = c.keeps ? "Oven" : "CH3";
        EXPECT_EQ(store->m_channelName[2], expected);
        EXPECT_EQ(list.GetItemText(Row(2), 1), expected);
        for (const auto& s : host.sent)
            if (s.code == LVN_ENDLABELEDIT) {
                // The end notification carries text only when the name is kept.
                EXPECT_EQ(s.hasText, c.keeps);
                EXPECT_EQ(s.row, Row(2));
                EXPECT_EQ(s.column, 1);
            }
        // The configuration is written either way, with the name as it now stands.
        auto read = std::make_unique<CRecordingStore>();
        ASSERT_TRUE(std::filesystem::exists(ConfigPath()));
        ASSERT_TRUE(ReadConfig(*read));
        EXPECT_EQ(read->m_channelName[2], expected);
    }
}

// The typed text goes through atof: "abc" gives 0, "12.5xyz" stops at the letters and gives 12.5,
// and a leading space is skipped.
TEST_F(ListTest, ShiftColumnReadsNumbersAsAtofDoes) {
    const struct {
        const char* typed;
        float shift;
    } cases[] = {{"abc", 0.0f}, {"12.5xyz", 12.5f}, {"-3", -3.0f}, {" 7", 7.0f}, {"", 0.0f}};
    for (const auto& c : cases) {
        // Set to 99 so that a 0 result is seen to come from the edit.
        shift[1] = 99.0f;
        StartEdit(Row(1), 3);
        // An empty entry is made by deleting the selected text, since there is nothing to type.
        if (*c.typed)
            TypeKeys(c.typed);
        else
            PressKey(VK_DELETE);
        int before = redraws;
        PressKey(VK_RETURN);
        EXPECT_FLOAT_EQ(shift[1], c.shift) << c.typed;
        // The cell keeps the text exactly as typed, not the parsed number.
        EXPECT_EQ(list.GetItemText(Row(1), 3), c.typed);
        EXPECT_GT(redraws, before);
    }
}

// Channel 6 is not recorded. One click and two double-clicks give five notifications, because a
// double-click arrives as a click and a double-click, so 1 + 2 × 2 = 5. Each one answers -1 and
// changes nothing.
TEST_F(ListTest, ClicksOnChannelsNotRecordedAreRefused) {
    int row = Row(6);
    const bool wasShown = store->m_channelShown[6];
    ASSERT_TRUE(ClickListCell(list, row, 0, ListSpot::CheckBox));
    ASSERT_TRUE(DoubleClickListCell(list, row, 1));
    ASSERT_TRUE(DoubleClickListCell(list, row, 0, ListSpot::CheckBox));
    int refused = 0;
    for (const auto& s : host.sent)
        if (s.code == NM_CLICK || s.code == NM_DBLCLK) {
            EXPECT_EQ(s.result, -1);
            ++refused;
        }
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(store->m_channelShown[6], wasShown);
    EXPECT_EQ(ListCheck(list, row), 0);
    // No redraw either: a refused click leaves the chart alone.
    EXPECT_EQ(redraws, 0);
}

TEST_F(ListTest, GroupHeaderBoxSetsAllEightAlsoWhileCollapsed) {
    // Row 9 is the second group's header while it is collapsed, and row 0 the first group's while
    // it is expanded.
    for (int header : {9, 0}) { // group 2 collapsed, group 1 expanded
        int group = header == 0 ? 0 : 1;
        // The second group starts with channels shown, so the first click clears all eight and the
        // second sets all eight.
        for (bool checked : {false, true}) {
            // The box shows checked when any channel is shown; a click sets all to its opposite.
            ASSERT_TRUE(ClickListCell(list, header, 0, ListSpot::CheckBox));
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(store->m_channelShown[group * 8 + k], checked ? 1 : 0) << header;
                // Only the expanded group has channel rows whose boxes can be read.
                if (group == 0) {
                    EXPECT_EQ(ListCheck(list, header + 1 + k), checked ? 1 : 0);
                }
            }
            EXPECT_EQ(ListCheck(list, header), checked ? 1 : 0);
        }
    }
    // Index and time columns, plus one for each of the sixteen channels these two groups now show.
    EXPECT_EQ(dataList.GetColumnCount(), 2 + 16);
}

// The header's box is checked while at least one of its eight channels is shown.
TEST_F(ListTest, HeaderBoxFollowsItsChannels) {
    for (int c = 0; c < 8; ++c)
        store->m_channelShown[c] = 0;
    store->m_channelShown[3] = 1;
    handlers->BuildChannelList();
    ASSERT_EQ(ListCheck(list, 0), 1);
    // Hiding the group's only shown channel clears the header's box as well.
    ASSERT_TRUE(ClickListCell(list, Row(3), 0, ListSpot::CheckBox)); // the last one shown
    EXPECT_EQ(store->m_channelShown[3], 0);
    EXPECT_EQ(ListCheck(list, Row(3)), 0);
    EXPECT_EQ(ListCheck(list, 0), 0);
    // A click in column 0 outside the box still toggles the channel, here turning channel 5 on
    // again.
    ASSERT_TRUE(ClickListCell(list, Row(5), 0, ListSpot::Label)); // column 0 away from the box
    EXPECT_EQ(store->m_channelShown[5], 1);
    EXPECT_EQ(ListCheck(list, Row(5)), 1);
    EXPECT_EQ(ListCheck(list, 0), 1);
}

// A click on a header's column 1 toggles its group: 16 rows drop to 8, and every header then reads
// '+'.
TEST_F(ListTest, CollapseAndExpandRemoveAndRestoreEightRowsAsTheyNowAre) {
    ASSERT_TRUE(ClickListCell(list, 0, 1));
    ASSERT_EQ(list.GetItemCount(), 8);
    EXPECT_EQ(list.GetItemText(0, 0), "+Group 1");
    EXPECT_EQ(list.GetItemText(0, 2), "+");
    EXPECT_EQ(list.GetItemText(1, 0), "+Group 2");
    // What changes while the group is hidden shows when it comes back.
    store->m_channelName[4] = "Door";
    shift[4] = 2.5f;
    current[4] = 21.25f;
    handlers->RefreshReadings();
    // Clicking the collapsed header's box hides all eight channels, which is why every box reads 0
    // after expanding.
    ASSERT_TRUE(ClickListCell(list, 0, 0, ListSpot::CheckBox)); // hides all 8
    ASSERT_TRUE(ClickListCell(list, 0, 1));
    ASSERT_EQ(list.GetItemCount(), 16);
    EXPECT_EQ(list.GetItemText(0, 0), "-Group 1");
    EXPECT_EQ(list.GetItemText(0, 1), Str(IDS_GROUP_EXPANDED));
    EXPECT_EQ(list.GetItemText(5, 0), "CH5");
    EXPECT_EQ(list.GetItemText(5, 1), "Door");
    // A reading of 21.25 is shown with one decimal as "21.2".
    EXPECT_EQ(list.GetItemText(5, 2), "21.2");
    EXPECT_EQ(list.GetItemText(5, 3), "2.5");
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(ListCheck(list, k), 0);
    EXPECT_EQ(list.GetItemText(9, 0), "+Group 2");
    // Collapsing and expanding do not redraw the chart; only the box click does.
    EXPECT_EQ(redraws, 1); // only the check box redraws the chart
}

// The colour dialog is answered in queue order: the first answer picks a colour, and the empty
// second one stands for Cancel.
TEST_F(ListTest, DoubleClickOnTheNameChoosesTheColourAndSavesIt) {
    platform::test::ColorDialogAnswers answers;
    answers.AnswerNext(0x00336699u);
    answers.AnswerNext(std::nullopt);
    const COLORREF before = store->m_channelColor[2];
    ASSERT_TRUE(DoubleClickListCell(list, Row(2), 1));
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0], before) << "the dialog starts at the channel's colour";
    EXPECT_EQ(cellEdit, nullptr); // not an edit
    // The chosen colour reaches the store, the list's own copy and the saved configuration.
    EXPECT_EQ(store->m_channelColor[2], 0x336699u);
    EXPECT_EQ(list.m_crChannel[2], 0x336699u);
    auto read = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadConfig(*read));
    EXPECT_EQ(read->m_channelColor[2], 0x336699u);
    // Cancel changes nothing.
    ASSERT_TRUE(DoubleClickListCell(list, Row(3), 1));
    EXPECT_EQ(answers.shown.size(), 2u);
    // After Cancel, channel 3 keeps 0x102030 × 4 masked to 24 bits, which is 0x4080C0.
    EXPECT_EQ(store->m_channelColor[3], 0x102030u * 4 & 0xFFFFFF);
}

// Up to 1000.0 a reading is shown as a number. 1000.05 is past the range, and the codes 65533 and
// 65534 get their own texts. 65535 falls back to the out-of-range text.
TEST_F(ListTest, ReadingColumnShowsTheReadingTextRule) {
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {-100.0f, "-100.0"},
        {1000.0f, "1000.0"},
        {1000.05f, Str(IDS_READING_OUT_OF_RANGE)},
        {65533.0f, Str(IDS_READING_CODE7777)},
        {65534.0f, Str(IDS_READING_ERROR)},
        {65535.0f, Str(IDS_READING_OUT_OF_RANGE)},
    };
    for (const auto& c : cases) {
        current[1] = c.value;
        // Channel 6 is not recorded, so its cell stays empty whatever its value.
        current[6] = c.value; // not recorded: always empty
        handlers->RefreshReadings();
        EXPECT_EQ(list.GetItemText(Row(1), 2), c.text) << c.value;
        EXPECT_EQ(readingText[1], c.text);
        EXPECT_EQ(list.GetItemText(Row(6), 2), "");
    }
    // A reading in a collapsed group has no row, but its text is still kept.
    current[9] = 5.0f; // group 2 is collapsed: only the text is kept
    handlers->RefreshReadings();
    EXPECT_EQ(readingText[9], "5.0");
}

// Channel names stay readable on every fill: black or white text, whichever stands out more,
// keeps at least 4.5:1 (the usual bar for body text) on any colour, the eight defaults included.
TEST(ChannelRowText, StandsOutOnEveryChannelColour) {
    const struct {
        COLORREF fill, text;
    } defaults[] = {
        {16512, 0xFFFFFF}, {255, 0x000000},      {33023, 0x000000},   {65535, 0x000000},
        {65280, 0x000000}, {16776960, 0x000000}, {8388736, 0xFFFFFF}, {8421504, 0x000000},
    };
    for (const auto& d : defaults)
        EXPECT_EQ(ContrastingText(d.fill), d.text) << std::hex << d.fill;
    // Steps of 17 give 16 levels of each component, 0 to 255, so 4096 fills are checked.
    for (COLORREF r = 0; r < 256; r += 17)
        for (COLORREF g = 0; g < 256; g += 17)
            for (COLORREF b = 0; b < 256; b += 17) {
                // A COLORREF holds red in its low byte and blue in its third.
                const COLORREF fill = r | g << 8 | b << 16;
                const COLORREF text = ContrastingText(fill);
                EXPECT_TRUE(text == 0x000000 || text == 0xFFFFFF);
                EXPECT_GE(ContrastRatio(fill, text), 4.5) << std::hex << fill;
            }
    // Black on white is the highest ratio, 21:1, and a colour on itself the lowest, 1:1.
    EXPECT_DOUBLE_EQ(ContrastRatio(0x000000, 0xFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0x00FFFF, 0x00FFFF), 1.0);
}

// A maximised window on a 1600-pixel screen gives the list 20.5 % of its width: every heading
// shows whole in both languages, and all four columns fit beside the vertical scroll bar that
// 72 rows bring.
TEST_F(ListTest, AllFourColumnsFitTheirHeadingsInBothLanguagesAtTheDefaultWidth) {
    // All groups are expanded, so the list has 72 rows and needs a vertical scroll bar.
    for (int g = 0; g < kMaxGroups; ++g)
        list.m_bGroupExpanded[g] = 1;
    // 1600 × 205 / 1000 gives a list 328 pixels wide.
    list.MoveWindow(CRect(0, 0, 1600 * 205 / 1000, 260));
    const platform::CResourceLibrary* before = platform::AfxGetResourceHandle();
    for (const char* file : {"QMXEnRes.so", "QMXCsRes.so"}) {
        auto library = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + "/" + file, nullptr);
        ASSERT_NE(library, nullptr) << file;
        // Building the list again under each library loads its headings in that language.
        platform::AfxSetResourceHandle(library.get());
        handlers->BuildChannelList();
        EXPECT_EQ(list.GetItemCount(), 72) << file;
        EXPECT_EQ(platform::test::ListHeading(list, 2), library->String(IDS_COL_READING));
        EXPECT_EQ(platform::test::ClippedListHeadings(list), std::vector<std::string>{}) << file;
    }
    // The resource handle in use before the loop is put back for the tests that follow.
    platform::AfxSetResourceHandle(before);
}

TEST_F(ListTest, RowsAreDrawnInTheirChannelColoursAndTheCurrentNameCellFramed) {
    using platform::test::ListCellColors;
    // A header cell is white on black.
    auto header = ListCellColors(list, 0, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text, 0xFFFFFFu);
    EXPECT_EQ(header->background, 0x000000u);
    auto used = ListCellColors(list, Row(2), 0);
    ASSERT_TRUE(used);
    EXPECT_EQ(used->background, store->m_channelColor[2]);
    EXPECT_EQ(used->text, ContrastingText(store->m_channelColor[2]));
    // A channel that is not recorded is greyed out, whatever its colour.
    auto unused = ListCellColors(list, Row(6), 0);
    ASSERT_TRUE(unused);
    EXPECT_EQ(unused->text, 0x969696u);
    EXPECT_EQ(unused->background, 0xC8C8C8u);
    // The reading column keeps black on white, whatever the channel's fill.
    auto reading = ListCellColors(list, Row(2), 2);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->text, 0x000000u);
    EXPECT_EQ(reading->background, 0xFFFFFFu);

    // A reading drawn alone, after its text changed, keeps the colours of its place in the row.
    current[2] = 30.0f;
    handlers->RefreshReadings();
    auto alone = platform::test::ListCellColorsAlone(list, Row(2), 2);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->text, 0x000000u);
    EXPECT_EQ(alone->background, 0xFFFFFFu);

    // Over a limit of the rise test: the readings white on red, the name in its colour.
    list.m_overLimit[2] = true;
    for (auto colors :
         {ListCellColors(list, Row(2), 2), platform::test::ListCellColorsAlone(list, Row(2), 2)}) {
        ASSERT_TRUE(colors);
        EXPECT_EQ(colors->text, 0xFFFFFFu);
        EXPECT_EQ(colors->background, 0x0000C0u);
    }
    EXPECT_EQ(ListCellColors(list, Row(2), 1)->background, store->m_channelColor[2]);
    EXPECT_EQ(ListCellColors(list, Row(3), 2)->background, 0xFFFFFFu);
    list.m_overLimit[2] = false;

    // The focused row's name cell, with the name column current, is framed instead.
    ASSERT_TRUE(ClickListCell(list, Row(2), 1));
    CRect bounds;
    ASSERT_TRUE(list.GetItemRect(Row(2), &bounds, LVIR_BOUNDS));
    platform::test::Picture picture = platform::test::ListPicture(list);
    // The name column starts where column 0 ends.
    int left = bounds.left + list.GetColumnWidth(0);
    // The frame is drawn in three layers from the cell's corner inward: a shadow line, a darker
    // shadow one pixel in, and button face at three pixels in.
    EXPECT_EQ(picture.At(left, bounds.top), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(picture.At(left + 1, bounds.top + 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(picture.At(left + 3, bounds.top + 3), GetSysColor(COLOR_BTNFACE));
}

// The frame follows the current column on screen at once: the arrow keys invalidate the list,
// and that repaints its cells.
TEST_F(ListTest, ArrowKeysMoveTheFrameOnScreen) {
    ASSERT_TRUE(ClickListCell(list, Row(2), 1));
    CRect bounds;
    ASSERT_TRUE(list.GetItemRect(Row(2), &bounds, LVIR_BOUNDS));
    const int left = bounds.left + list.GetColumnWidth(0);
    const std::uint32_t shadow = GetSysColor(COLOR_3DDKSHADOW);
    const struct {
        UINT key;
        bool framed;
    } steps[] = {{VK_LEFT, false}, {VK_RIGHT, true}};
    auto framedOnScreen = [&] {
        platform::test::Picture screen = platform::test::ListOnScreen(list);
        return !screen.Empty() && screen.At(left + 1, bounds.top + 1) == shadow;
    };
    ASSERT_TRUE(framedOnScreen()); // the click's own repaint has run
    // The screen shows what was last painted: a change that nothing repaints does not show.
    list.m_nCurColumn = 0;
    EXPECT_TRUE(framedOnScreen());
    list.m_nCurColumn = 1;
    for (const auto& step : steps) {
        // Left moves the current column to 0 and repaints, removing the frame. Right brings it
        // back to 1 and the frame returns.
        PressKey(step.key);
        EXPECT_EQ(framedOnScreen(), step.framed) << step.key;
    }
}

} // namespace
