// The list control of the window layer: hit tests, styles, the header's order, states and
// their notifications, refused clicks, virtual rows, scrolling, and custom drawing by stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/ui/framework.h"
#include "platform/ui/winapp.h"

namespace {

// Control ID the list is created with in SetUp; the parent's message map routes notifications by
// it, so the two must stay equal.
constexpr UINT kListId = 1027;

// Records what the list sends and answers clicks with a chosen result.
class Parent : public CWnd {
public:
    // The notification code of each NM_CLICK and NM_DBLCLK the list sends, in arrival order.
    std::vector<UINT> codes;
    // A copy of each LVN_ITEMCHANGED payload, so later state changes cannot overwrite earlier
    // records.
    std::vector<NMLISTVIEW> changes;
    // Written into the result of every click notification; the click test sets it to -1 to refuse
    // a check box toggle and back to 0 to allow it.
    LRESULT clickAnswer = 0;

protected:
    void OnClick(NMHDR* hdr, LRESULT* result) {
        codes.push_back(hdr->code);
        *result = clickAnswer;
    }
    void OnChanged(NMHDR* hdr, LRESULT* result) {
        // The header is the first member of NMLISTVIEW, so the cast reaches the whole structure.
        changes.push_back(*reinterpret_cast<NMLISTVIEW*>(hdr));
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Parent, CWnd)
    ON_NOTIFY(NM_CLICK, kListId, &Parent::OnClick)
    ON_NOTIFY(NM_DBLCLK, kListId, &Parent::OnClick)
    ON_NOTIFY(LVN_ITEMCHANGED, kListId, &Parent::OnChanged)
END_MESSAGE_MAP()

// Draws its own rows: records the stages and sets colours by the rule of the stage.
class DrawnList : public CListCtrl {
public:
    // Only the frame's prepaint and row 1's stages are kept, so the custom draw test can compare
    // one row exactly.
    std::vector<std::pair<DWORD, int>> stages; // stage, sub-item
protected:
    void OnCustomDraw(NMHDR* hdr, LRESULT* result) {
        auto* d = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        // Rows other than 1 still get the answers below, but are not recorded.
        if (d->nmcd.dwItemSpec == 1 || d->nmcd.dwDrawStage == CDDS_PREPAINT)
            stages.emplace_back(d->nmcd.dwDrawStage, d->iSubItem);
        switch (d->nmcd.dwDrawStage) {
        // Asking for item draws is what makes the per-row stages arrive at all; returning 0 here
        // would end the sequence after prepaint.
        case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; return;
        case CDDS_ITEMPREPAINT:
            d->clrText = 0x0000FF;
            d->clrTextBk = 0x00FF00;
            *result = CDRF_NOTIFYSUBITEMDRAW;
            return;
        case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
            *result = CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYSUBITEMDRAW;
            return;
        case CDDS_SUBITEM | CDDS_ITEMPOSTPAINT:
            // Colours set after column 0 is drawn are not reset by the list, so column 1 of the
            // same row is drawn with them while column 0 keeps the item prepaint values.
            if (d->iSubItem == 0) { // what follows in the row
                d->clrText = 0xFFFFFF;
                d->clrTextBk = 0xFF0000;
            }
            *result = 0;
            return;
        default: *result = 0;
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrawnList, CListCtrl)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &DrawnList::OnCustomDraw)
END_MESSAGE_MAP()

class Texts : public CListTextSource {
public:
    // Every call counts toward asked, and the text is "row:column", for example "99999:2", so the
    // virtual test can check both the number of requests and the content.
    void GetCellText(int row, int column, std::string& text) const override {
        ++asked;
        text = std::to_string(row) + ":" + std::to_string(column);
    }
    mutable int asked = 0;
};

class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::EnsureGuiApplication();
        // An assert in SetUp stops the test before any body runs on a missing window.
        ASSERT_TRUE(platform::test::CreateTestWindow(parent, 700, 500));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 300), &parent, kListId));
        list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        // Three centred columns of 100 pixels, so cells begin at multiples of 100 from the row's
        // left edge; CellPoint and the hit and picture tests rely on this width.
        for (int c = 0; c < 3; ++c)
            list.InsertColumn(c, "H" + std::to_string(c), LVCFMT_CENTER, 100);
        for (int r = 0; r < 5; ++r) {
            list.InsertItem(r, "R" + std::to_string(r));
            list.SetItemText(r, 1, "x");
        }
    }
    // The middle of a cell in client coordinates, or its check box.
    CPoint CellPoint(int row, int column, bool checkBox = false) {
        CRect r;
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        int x = r.left + column * 100 + (checkBox ? 10 : 60);
        return CPoint{x, (r.top + r.bottom) / 2};
    }
    Parent parent;
    DrawnList list;
};

TEST_F(ListCtrlTest, SubItemHitTestTellsCheckBoxLabelAndNowhere) {
    // The last row's bounds give a height for points below all rows and beside the last row.
    CRect last;
    list.GetItemRect(4, &last, LVIR_BOUNDS);
    const struct {
        CPoint point;
        int item, subItem;
        UINT flags;
    } cases[] = {
        {CellPoint(2, 0, true), 2, 0, LVHT_ONITEMSTATEICON},
        {CellPoint(2, 0), 2, 0, LVHT_ONITEMLABEL},
        {CellPoint(3, 2), 3, 2, LVHT_ONITEMLABEL},
        {CPoint{50, last.bottom + 5}, -1, 0, LVHT_NOWHERE},
        {CPoint{50, 2}, -1, 0, LVHT_NOWHERE},                             // the header
        {CPoint{350, (last.top + last.bottom) / 2}, -1, 0, LVHT_NOWHERE}, // past the columns
    };
    for (const auto& c : cases) {
        LVHITTESTINFO hit;
        hit.pt = c.point;
        EXPECT_EQ(list.SubItemHitTest(&hit), c.item) << c.point.x << "," << c.point.y;
        EXPECT_EQ(hit.iItem, c.item);
        // The sub-item is only compared when a row was hit, since for a miss only the item and
        // flags are checked.
        if (c.item >= 0) {
            EXPECT_EQ(hit.iSubItem, c.subItem);
        }
        EXPECT_EQ(hit.flags, c.flags);
    }
}

TEST_F(ListCtrlTest, ExtendedStylesAreReplacedAndTheHeaderOrderKept) {
    // The previous value is returned and the new one replaces it as a whole rather than being
    // merged with the old bits.
    EXPECT_EQ(list.SetExtendedStyle(0x39), 0x25u);
    EXPECT_EQ(list.GetExtendedStyle(), 0x39u);
    const int order[] = {2, 0, 1};
    ASSERT_TRUE(list.SetColumnOrderArray(3, order));
    int read[3] = {};
    ASSERT_TRUE(list.GetHeaderCtrl()->GetOrderArray(read, 3));
    EXPECT_EQ(std::vector<int>(read, read + 3), std::vector<int>(order, order + 3));
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 3);
    // Removing the first column shifts the others down, so the heading at index 0 becomes "H1".
    ASSERT_TRUE(list.DeleteColumn(0));
    EXPECT_EQ(platform::test::ListHeading(list, 0), "H1");
}

TEST_F(ListCtrlTest, ClickFocusesTheRowAndItsCheckBoxFollowsTheAnswer) {
    ASSERT_TRUE(platform::test::ClickListCell(list, 1, 1));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(list.GetItemState(1, LVIS_FOCUSED | LVIS_SELECTED), LVIS_FOCUSED | LVIS_SELECTED);
    ASSERT_FALSE(parent.changes.empty());
    EXPECT_EQ(parent.changes.back().iItem, 1);
    EXPECT_TRUE(parent.changes.back().uNewState & LVIS_FOCUSED);

    // The list leaves the check box unchanged when the click notification answers -1.
    parent.clickAnswer = -1; // refused: the box stays
    ASSERT_TRUE(platform::test::ClickListCell(list, 3, 0, platform::test::ListSpot::CheckBox));
    EXPECT_FALSE(list.GetCheck(3));
    parent.clickAnswer = 0;
    ASSERT_TRUE(platform::test::ClickListCell(list, 3, 0, platform::test::ListSpot::CheckBox));
    EXPECT_TRUE(list.GetCheck(3));
    // The checked state is state image 2, held in the state image bits that start at bit 12.
    EXPECT_EQ(list.GetItemState(3, LVIS_STATEIMAGEMASK), 2u << 12);
    // Clicking a label cell rather than the box leaves the check as it was.
    ASSERT_TRUE(platform::test::ClickListCell(list, 3, 1)); // the label leaves it
    EXPECT_TRUE(list.GetCheck(3));
    // All four clicks send NM_CLICK, the refused one included.
    EXPECT_EQ(parent.codes, (std::vector<UINT>{NM_CLICK, NM_CLICK, NM_CLICK, NM_CLICK}));
}

TEST_F(ListCtrlTest, VirtualRowsAreAskedOnlyWhenShownAndGrowOneByOne) {
    Texts texts;
    list.SetTextSource(&texts);
    ASSERT_TRUE(list.SetItemCountEx(100000));
    EXPECT_EQ(list.GetItemCount(), 100000);
    texts.asked = 0;
    int drawn = platform::test::DrawListNow(list);
    EXPECT_GT(drawn, 0);
    // Bound: three columns for each visible row plus two partial rows, doubled, so the count stays
    // far below 100000 rows.
    EXPECT_LE(texts.asked, 3 * (list.GetCountPerPage() + 2) * 2); // shown rows only
    EXPECT_EQ(list.GetItemText(99999, 2), "99999:2");
    // Growing by one row makes the new last row readable at once through the text source.
    ASSERT_TRUE(list.SetItemCountEx(100001));
    EXPECT_EQ(list.GetItemText(100000, 1), "100000:1");
    ASSERT_TRUE(list.EnsureVisible(100000, FALSE));
    CRect row, client;
    list.GetItemRect(100000, &row, LVIR_BOUNDS);
    list.GetClientRect(&client);
    EXPECT_GE(row.top, 0);
    EXPECT_LE(row.bottom, client.bottom);
}

TEST_F(ListCtrlTest, ScrollMovesTheRowsSidewaysByPixels) {
    list.SetColumnWidth(2, 900);
    CRect before, after;
    list.GetItemRect(0, &before, LVIR_BOUNDS);
    ASSERT_TRUE(list.Scroll(CSize{40, 0}));
    list.GetItemRect(0, &after, LVIR_BOUNDS);
    EXPECT_EQ(after.left, before.left - 40);
    // The widths are 100, 100 and 900, so the row spans 1100 pixels, and scrolling moves it but
    // does not change its width.
    EXPECT_EQ(after.Width(), 1100);
}

TEST_F(ListCtrlTest, CustomDrawRunsByStageAndColoursCarryOverWithinARow) {
    list.stages.clear();
    platform::test::DrawListNow(list);
    std::vector<std::pair<DWORD, int>> row1 = {
        {CDDS_ITEMPREPAINT, 0},
        {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 0},
        {CDDS_SUBITEM | CDDS_ITEMPOSTPAINT, 0},
        {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 1},
        {CDDS_SUBITEM | CDDS_ITEMPOSTPAINT, 1},
        {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 2},
        {CDDS_SUBITEM | CDDS_ITEMPOSTPAINT, 2},
    };
    ASSERT_FALSE(list.stages.empty());
    EXPECT_EQ(list.stages.front().first, CDDS_PREPAINT);
    // The first record is the frame's prepaint; the rest must be exactly row 1's stages in order.
    const std::vector<std::pair<DWORD, int>> seen(list.stages.begin() + 1, list.stages.end());
    EXPECT_EQ(seen, row1);
    auto first = platform::test::ListCellColors(list, 1, 0);
    auto second = platform::test::ListCellColors(list, 1, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text, 0x0000FFu);
    EXPECT_EQ(first->background, 0x00FF00u);
    EXPECT_EQ(second->text, 0xFFFFFFu);
    EXPECT_EQ(second->background, 0xFF0000u);
    platform::test::Picture picture = platform::test::ListPicture(list);
    CRect r;
    list.GetItemRect(1, &r, LVIR_BOUNDS);
    // At 150 pixels in, the point lies in column 1, whose background is the value set in column
    // 0's postpaint.
    EXPECT_EQ(picture.At(r.left + 150, r.top + 2), 0xFF0000u);
}

} // namespace
