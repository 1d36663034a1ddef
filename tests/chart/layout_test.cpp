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

} // namespace
