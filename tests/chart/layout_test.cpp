// The form's proportional layout at the client sizes of two common screens.
#include <gtest/gtest.h>

#include <algorithm>

#include "chart/layout.h"
#include "resources/resource.h"

namespace {

CControlPlace Find(const std::vector<CControlPlace>& places, unsigned id) {
    auto it = std::find_if(places.begin(), places.end(),
                           [id](const CControlPlace& p) { return p.id == id; });
    EXPECT_NE(it, places.end()) << id;
    return it == places.end() ? CControlPlace{} : *it;
}

struct PlaceCase {
    int cx, cy;
    unsigned id;
    int x, y, w, h;
    bool shownInChartMode;
};

// Rectangles worked out by hand from the fractions: products truncated, n/25 as integers.
const PlaceCase kPlaces[] = {
    {1600, 900, IDC_CHART, 352, 0, 1248, 877, true},
    {1600, 900, IDC_TIME_SCROLL, 352, 877, 1248, 22, true},
    {1600, 900, IDC_DATA_LIST, 0, 0, 1600, 900, false},
    {1600, 900, IDC_CHANNEL_LIST, 8, 7, 328, 630, true},
    {1600, 900, IDC_SHOW_ALL, 16, 648, 96, 27, false},
    {1600, 900, IDC_ELAPSED_TIME, 200, 648, 136, 27, true},
    {1600, 900, IDC_TEMP_DIV_EDIT, 96, 756, 64, 27, true},
    {1600, 900, IDC_TEMP_BOTTOM_LABEL, 8, 799, 80, 54, true},
    {1600, 900, IDC_APPLY, 128, 856, 96, 27, true},
    {1280, 800, IDC_CHART, 281, 0, 999, 780, true},
    {1280, 800, IDC_TIME_SCROLL, 281, 780, 998, 20, true},
    {1280, 800, IDC_DATA_LIST, 0, 0, 1280, 800, false},
    {1280, 800, IDC_CHANNEL_LIST, 6, 6, 262, 560, true},
    {1280, 800, IDC_ELAPSED_TIME, 160, 576, 108, 24, true},
    {1280, 800, IDC_TEMP_DIV_EDIT, 76, 672, 51, 24, true},
    {1280, 800, IDC_TEMP_BOTTOM_LABEL, 6, 710, 64, 48, true},
    {1280, 800, IDC_APPLY, 102, 761, 76, 24, true},
};

TEST(Layout, ControlsSitAtFractionsOfTheClientSize) {
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " control " << c.id);
        const CControlPlace chart = Find(LayoutControlTable(c.cx, c.cy, false), c.id);
        EXPECT_EQ(chart.rect, CRect(c.x, c.y, c.x + c.w, c.y + c.h));
        EXPECT_EQ(chart.shown, c.shownInChartMode);
        // Table mode shows the data list alone and leaves every rectangle where it was.
        const CControlPlace table = Find(LayoutControlTable(c.cx, c.cy, true), c.id);
        EXPECT_EQ(table.rect, chart.rect);
        EXPECT_EQ(table.shown, c.id == IDC_DATA_LIST);
    }
}

TEST(Layout, EveryControlPlacedOnceInTableOrder) {
    const auto places = LayoutControlTable(1600, 900, false);
    ASSERT_EQ(places.size(), 21u);
    EXPECT_EQ(places.front().id, IDC_CHART);
    EXPECT_EQ(places[3].id, IDC_CHANNEL_LIST);
    EXPECT_EQ(places.back().id, IDC_APPLY);
}

TEST(Layout, ChartRectangleAndGridUnits) {
    CChartState state;
    ApplyLayout(state, 1600, 900);
    EXPECT_EQ(state.m_clientWidth, 1600);
    EXPECT_EQ(state.m_clientHeight, 900);
    EXPECT_EQ(state.m_chartRect, CRect(352, 0, 1600, 877));
    EXPECT_FLOAT_EQ(state.m_unitX, 1248 * 0.04347826f);
    EXPECT_FLOAT_EQ(state.m_unitY, 877 * 0.04347826f);
    ApplyLayout(state, 1280, 800);
    EXPECT_EQ(state.m_chartRect, CRect(281, 0, 1280, 780));
    EXPECT_FLOAT_EQ(state.m_unitX, 999 * 0.04347826f);
}

// A window narrower than the left controls need: they take their shares of the wider width
// and the chart the rest, its scroll bar under it; a pane no wider than the window changes
// nothing.
TEST(Layout, LeftControlsKeepTheirWidthWhenTheWindowIsNarrower) {
    const auto places = LayoutControlTable(970, 520, false, 1500);
    EXPECT_EQ(Find(places, IDC_CHART).rect, CRect(330, 0, 970, 507));
    EXPECT_EQ(Find(places, IDC_TIME_SCROLL).rect, CRect(330, 507, 970, 520));
    EXPECT_EQ(Find(places, IDC_CHANNEL_LIST).rect, CRect(7, 4, 7 + 307, 4 + 364));
    EXPECT_EQ(Find(places, IDC_APPLY).rect, CRect(120, 495, 120 + 90, 495 + 15));
    CChartState state;
    ApplyLayout(state, 970, 520, 1500);
    EXPECT_EQ(state.m_chartRect, CRect(330, 0, 970, 507));
    EXPECT_FLOAT_EQ(state.m_unitX, 640 * 0.04347826f);
    for (int pane : {0, 1000, 1600}) {
        const auto own = LayoutControlTable(1600, 900, false);
        const auto with = LayoutControlTable(1600, 900, false, pane);
        for (std::size_t k = 0; k < own.size(); ++k)
            EXPECT_EQ(with[k].rect, own[k].rect) << pane << " " << own[k].id;
    }
}

// The width at which a control's share first reaches the pixels asked, the share truncated.
TEST(Layout, PaneWidthForAControlsPixels) {
    const struct {
        unsigned id;
        int pixels, width;
    } cases[] = {
        {IDC_CHANNEL_LIST, 300, 1464},
        {IDC_CHANNEL_LIST, 123, 601}, // 0.205 x 600 is 122.99999...
        {IDC_ELAPSED_LABEL, 41, 1367},
        {IDC_TEMP_BOTTOM_LABEL, 70, 1400},
        {IDC_CHART, 500, 0}, // takes what the others leave
        {IDC_APPLY, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaneWidthFor(c.id, c.pixels), c.width) << c.id << " " << c.pixels;
        if (c.width > 0) {
            const auto places = LayoutControlTable(500, 500, false, c.width);
            EXPECT_EQ(Find(places, c.id).rect.Width(), c.pixels) << c.id;
        }
    }
}

} // namespace
