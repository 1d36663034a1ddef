// The printed report: page count and the samples of each table page, the page geometry and the
// table's columns, and pictures of pages drawn on an image in place of a printer page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "chart/chart_draw.h"
#include "chart/report.h"
#include "chart_fixture.h"
#include "platform/core/reslib.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

TEST(ReportPages, TablePageCount) {
    struct Case {
        int lastIndex, pages;
    } cases[] = {{0, 1}, {1, 1}, {45, 1}, {46, 2}, {95, 2}, {96, 3}, {99, 3}, {65529, 1311}};
    for (const Case& c : cases)
        EXPECT_EQ(TablePageCount(c.lastIndex), c.pages) << c.lastIndex;
}

TEST(ReportPages, ChartModeIsOnePageAndTableModeFollowsTheSamples) {
    auto store = MakeStore(EvenTimes(100, 1)); // N = 99
    CChartState state;
    EXPECT_EQ(ReportPageCount(state, *store), 1);
    state.m_tableOnly = 1;
    EXPECT_EQ(ReportPageCount(state, *store), 3);
}

TEST(ReportPages, SamplesOfEachTablePage) {
    struct Case {
        int lastIndex, page, first, last;
    } cases[] = {
        {45, 1, 1, 45},  {10, 1, 1, 10},  {46, 1, 1, 45},    {46, 2, 46, 46},
        {95, 2, 46, 95}, {99, 3, 96, 99}, {200, 3, 96, 145}, {0, 1, 1, 0}, // nothing but sample 0
    };
    for (const Case& c : cases) {
        const CSampleSpan span = TablePageSamples(c.lastIndex, c.page);
        EXPECT_EQ(span.first, c.first) << c.lastIndex << " p" << c.page;
        EXPECT_EQ(span.last, c.last) << c.lastIndex << " p" << c.page;
    }
    // Every sample from 1 to N on exactly one page, in order, each page filled but the last.
    for (int n : {46, 95, 96, 1000, 65529}) {
        const int pages = TablePageCount(n);
        int next = 1;
        for (int p = 1; p <= pages; ++p) {
            const CSampleSpan span = TablePageSamples(n, p);
            EXPECT_EQ(span.first, next) << n << " p" << p;
            if (p < pages) {
                EXPECT_EQ(span.Count(), p == 1 ? 45 : 50) << n << " p" << p;
            }
            next = span.last + 1;
        }
        EXPECT_EQ(next, n + 1) << n;
        EXPECT_EQ(TablePageSamples(n, pages + 1).Count(), 0) << n;
    }
}

TEST(ReportGeometry, TwelfthsOfTheDrawingArea) {
    // A4 on a 1200-dpi printer.
    const CReportGeometry g = ReportGeometry(CRect(0, 0, 9917, 14033));
    EXPECT_EQ(g.hU, 826);
    EXPECT_EQ(g.vU, 1169);
    EXPECT_EQ(g.M, 826);
    EXPECT_EQ(g.N, 9086);
    EXPECT_EQ(g.L, 1169);
    EXPECT_EQ(g.K, 12859);
    EXPECT_EQ(g.boxW, 8260);
    EXPECT_EQ(g.boxH, 11690);
    EXPECT_EQ(Units(3, g.S), 746);   // 11690 / 47 = 248.7
    EXPECT_EQ(Units(14, g.V), 1284); // 8260 / 90 = 91.78
    const CPaperChart paper = PaperChart(g);
    EXPECT_EQ(paper.bottom, 1169 + 10521 + 1492); // L + 9/10 of boxH + 6S
    EXPECT_EQ(paper.X(2), 826 + 718);
}

// Shown channels with names "c<n>" (or the given name).
std::unique_ptr<CRecordingStore> TableStore(int shown, int lastIndex = 10) {
    auto store = MakeStore(EvenTimes(lastIndex + 1, 1));
    for (int c = 0; c < shown; ++c) {
        store->m_channelShown[c] = 1;
        store->m_channelName[c] = "c" + std::to_string(c + 1);
    }
    return store;
}

TEST(ReportTable, ColumnsKeepTheirWidthUpToSevenAndShareSixSeventhsBeyond) {
    const CReportGeometry g = ReportGeometry(CRect(0, 0, 9917, 14033));
    const float eighth = 8260.0f * 0.10714286f; // the width eight columns would have
    for (int k : {1, 7}) {
        const CTableLayout t = TableLayout(g, *TableStore(k), 1);
        ASSERT_EQ(t.channels.size(), static_cast<std::size_t>(k));
        EXPECT_FLOAT_EQ(t.colW, eighth) << k;
        EXPECT_EQ(t.lineX[0], g.M + Units(14, g.V));
        EXPECT_EQ(t.textX[0], g.M + Units(16, g.V)); // texts start 2V right of the line
    }
    for (int k : {8, 64}) {
        const CTableLayout t = TableLayout(g, *TableStore(k), 1);
        ASSERT_EQ(t.channels.size(), static_cast<std::size_t>(k));
        EXPECT_NEAR(t.colW * k, 8260.0f * 6 / 7, 0.5f) << k;
        EXPECT_EQ(t.textX, t.lineX) << k; // narrowed: texts start on the line
        EXPECT_EQ(t.lineX[1], g.M + TruncToPixel(t.colW + 14.0f * g.V));
    }
    // Page 1 starts the table below the header; later pages just under the box top.
    EXPECT_EQ(TableLayout(g, *TableStore(3), 1).top, g.L + Units(6, g.S));
    EXPECT_EQ(TableLayout(g, *TableStore(3), 2).top, g.L + Units(1, g.S));
}

TEST(ReportTable, ShownChannelWithEmptyNameKeepsItsColumn) {
    auto store = TableStore(0);
    for (int c : {2, 5, 9})
        store->m_channelShown[c] = 1;
    store->m_channelName[2] = "A";
    store->m_channelName[9] = "C"; // channel 5 has no name
    const CReportGeometry g = ReportGeometry(CRect(0, 0, 9917, 14033));
    const CTableLayout t = TableLayout(g, *store, 1);
    EXPECT_EQ(t.channels, (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(t.lineX.size(), 3u);
}

TEST(ReportChart, OnlyTheFirstEightShownChannels) {
    auto store = TableStore(0);
    for (int c : {1, 3, 4, 10, 11, 20, 30, 40, 50, 63})
        store->m_channelShown[c] = 1;
    EXPECT_EQ(ChartPageChannels(*store), (std::vector<int>{1, 3, 4, 10, 11, 20, 30, 40}));
}

// Report pages drawn on a 1200 × 1600 image standing in for a printer page: hU 100, vU 133,
// the box from (100, 133) to (1100, 1463).
class ReportPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_library = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + "/QMXEnRes.so", nullptr);
        platform::AfxSetResourceHandle(s_library.get());
    }
    static void TearDownTestSuite() {
        platform::AfxSetResourceHandle(nullptr);
        s_library.reset();
    }

    void SetUp() override {
        g_groupCount = 8;
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(1200, 1600);
        dc.SelectObject(&bitmap);
        CBrush white(kWhite);
        const CRect all(0, 0, 1200, 1600);
        dc.FillRect(&all, &white);
        // 300 s in view, 0 … 1000 degrees: 11 samples 30 s apart.
        store = MakeStore(EvenTimes(11, 30));
        state.m_tempPerDivision = 100.0f;
    }
    void Print(int page = 1, int pages = 1) {
        PrintReportPage(dc, CRect(0, 0, 1200, 1600), page, pages, state, *store);
    }
    COLORREF At(int x, int y) const { return bitmap.GetPixel(x, y); }
    // Pixels of the colour in the rectangle.
    int Count(COLORREF colour, int left, int top, int right, int bottom) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += At(x, y) == colour;
        return n;
    }
    // A 2-unit line through (x, y) covers one of the pixels around it.
    bool BlackNear(int x, int y) const { return Count(kBlack, x - 1, y - 1, x + 2, y + 2) > 0; }
    CReportGeometry Geometry() const { return ReportGeometry(CRect(0, 0, 1200, 1600)); }

    static std::unique_ptr<platform::CResourceLibrary> s_library;
    CDC dc;
    CBitmap bitmap;
    CChartState state;
    std::unique_ptr<CRecordingStore> store;
};

std::unique_ptr<platform::CResourceLibrary> ReportPicture::s_library;

TEST_F(ReportPicture, ColourCurvesLegendAndNothingAbove600) {
    // Channel 0 climbs to 700 and back: on screen a peak, on paper a gap.
    SetChannel(*store, 0, {100, 200, 300, 700, 700, 700, 300, 200, 100, 100, 100});
    store->m_channelColor[0] = kRed;
    store->m_channelName[0] = "T1";
    store->m_colorPrint = 1;
    Print();
    const CPaperChart paper = PaperChart(Geometry());
    const std::vector<CPrintedSegment> curve = PrintedCurve(state, *store, paper, 0);
    EXPECT_EQ(curve.size(), 6u); // segments 0-1, 1-2, 6-7, 7-8, 8-9, 9-10
    // Red only inside the chart's frame, except the legend's first slot below the box.
    const CReportGeometry g = Geometry();
    EXPECT_GT(Count(kRed, paper.X(2), paper.Y(22), paper.X(22) + 2, paper.Y(2) + 2), 100);
    EXPECT_EQ(Count(kRed, 0, 0, 1200, paper.Y(22) - 2), 0);
    EXPECT_EQ(At(g.M + 3, g.K + 3), kRed);
    EXPECT_EQ(Count(kRed, 0, paper.Y(2) + 3, 1200, g.K - 1), 0);
    // No red where the curve would reach 700: the plot's upper part between samples 3 and 5.
    const int x3 = paper.X(2) + 3 * 87, x5 = paper.X(2) + 5 * 87; // 30 s is 86.96 units
    EXPECT_EQ(Count(kRed, x3, paper.Y(22), x5, paper.Y(8)), 0);

    // The screen chart draws the same readings, 700 included.
    CChartState screen;
    screen.m_tempPerDivision = 100.0f;
    screen.m_chartRect = CRect(0, 0, 230, 230);
    CDC screenDc;
    screenDc.CreateCompatibleDC(nullptr);
    CBitmap screenBitmap;
    screenBitmap.CreateBitmap(230, 230);
    screenDc.SelectObject(&screenBitmap);
    DrawChart(screenDc, screen, *store);
    // 700 degrees is y 230 - 20 - 140 = 70; samples 3 … 5 at x 80 … 120.
    EXPECT_EQ(screenBitmap.GetPixel(100, 70), kRed);
}

TEST_F(ReportPicture, WithoutColourPrintingCurvesAreBlackAndThereIsNoLegend) {
    SetChannel(*store, 0, std::vector<float>(11, 500.0f));
    store->m_channelColor[0] = kRed;
    store->m_channelName[0] = "T1";
    store->m_colorPrint = 0;
    Print();
    const CReportGeometry g = Geometry();
    const CPaperChart paper = PaperChart(g);
    EXPECT_EQ(Count(kRed, 0, 0, 1200, 1600), 0);
    // The curve at 500 degrees: half-way up the plot.
    EXPECT_TRUE(BlackNear(paper.X(12), paper.Y(12)));
    // The legend's slots stay empty: white from K to K + S across the box.
    EXPECT_EQ(Count(kWhite, g.M, g.K + 1, g.N, g.K + Units(1, g.S)),
              (g.N - g.M) * (Units(1, g.S) - 1));
}

TEST_F(ReportPicture, ChartPagePrintsTheFirstEightShownChannels) {
    // Nine flat channels at different heights, each its own colour; the ninth is not printed.
    for (int c = 0; c < 9; ++c) {
        SetChannel(*store, c, std::vector<float>(11, 50.0f + 60.0f * c));
        store->m_channelColor[c] = RGB(10 + 20 * c, 100, 200 - 20 * c);
    }
    store->m_colorPrint = 1;
    Print();
    const CPaperChart paper = PaperChart(Geometry());
    for (int c = 0; c < 9; ++c) {
        const int n =
            Count(store->m_channelColor[c], paper.X(2), paper.Y(22), paper.X(22), paper.Y(2));
        if (c < 8) {
            EXPECT_GT(n, 100) << c;
        } else {
            EXPECT_EQ(n, 0) << c;
        }
    }
}

TEST_F(ReportPicture, ChannelMarkAtTheEndOfTheLastSegment) {
    SetChannel(*store, 0, {100, 100, 100, 100, 100, 900, 900, 900, 900, 900, 900});
    SetChannel(*store, 1, std::vector<float>(11, 800.0f)); // no segment: no mark
    store->m_channelName[0] = "MARK";
    store->m_channelName[1] = "NONE";
    store->m_channelColor[0] = kBlue;
    store->m_channelColor[1] = kRed;
    store->m_colorPrint = 1;
    store->m_printChannelMark = 1;
    Print();
    const CPaperChart paper = PaperChart(Geometry());
    const std::vector<CPrintedSegment> curve = PrintedCurve(state, *store, paper, 0);
    ASSERT_EQ(curve.size(), 4u); // 0-1 … 3-4; 900 is beyond the paper's limit
    const CPrintedSegment last = curve.back();
    // The mark's blue text hangs below the segment's end, centred on it.
    EXPECT_GT(Count(kBlue, last.x1 - 40, last.y1 + 4, last.x1 + 40, last.y1 + 25), 10);
    // Channel 1's red appears only in its legend slot.
    const CReportGeometry g = Geometry();
    EXPECT_EQ(Count(kRed, 0, 0, 1200, g.K - 1), 0);
}

TEST_F(ReportPicture, TableRulesAndTheEmptyNamedColumn) {
    state.m_tableOnly = 1;
    for (int c : {0, 1, 2})
        SetChannel(*store, c, std::vector<float>(11, 20.0f));
    store->m_channelName[0] = "A";
    store->m_channelName[2] = "C"; // channel 1 shown without a name
    Print();
    const CReportGeometry g = Geometry();
    const CTableLayout t = TableLayout(g, *store, 1);
    const int headMid = (t.RowTop(0) + t.RowTop(1)) / 2, rowMid = (t.RowTop(1) + t.RowTop(2)) / 2;
    // Rules across at the heading's top and every row's top, and the one closing the table.
    for (int row : {0, 1, 2, 10, 11}) {
        EXPECT_TRUE(BlackNear(g.M + 5, t.RowTop(row))) << row;
    }
    EXPECT_NE(At(g.M + 5, t.RowTop(12)), kBlack); // nothing below the closing rule
    // Vertical lines: the box edges and the index column in the heading and in the rows.
    for (int x : {g.M, g.M + Units(5, g.V), g.N}) {
        EXPECT_TRUE(BlackNear(x, headMid)) << x;
        EXPECT_TRUE(BlackNear(x, rowMid)) << x;
    }
    // A named channel's column line in the heading; the unnamed one's only in the rows.
    EXPECT_TRUE(BlackNear(t.lineX[0], headMid));
    EXPECT_FALSE(BlackNear(t.lineX[1], headMid));
    EXPECT_TRUE(BlackNear(t.lineX[1], rowMid));
    EXPECT_TRUE(BlackNear(t.lineX[2], headMid));
    // The third column's heading text sits in its own column.
    EXPECT_GT(Count(kBlack, t.textX[2], t.RowTop(0) + 3, t.textX[2] + 30, t.RowTop(1) - 3), 5);
    EXPECT_EQ(Count(kBlack, t.textX[1], t.RowTop(0) + 3, t.lineX[2] - 3, t.RowTop(1) - 3), 0);
}

TEST_F(ReportPicture, HeaderTitleLineAndFooter) {
    state.m_tableOnly = 1;
    store = MakeStore(EvenTimes(100, 1)); // 3 pages
    store->m_printHeader = 1;
    const CReportGeometry g = Geometry();
    Print(1, 3);
    // Page 1: the header rows between 3S and 6S below the box top hold text.
    EXPECT_GT(Count(kBlack, g.M, g.L + Units(3, g.S), g.N, g.L + Units(5.9f, g.S)), 100);
    EXPECT_TRUE(BlackNear(g.M + 50, g.L)); // the title rule
    CBrush white(kWhite);
    const CRect all(0, 0, 1200, 1600);
    dc.FillRect(&all, &white);
    Print(2, 3);
    // Page 2: the table starts right below the box top.
    const CTableLayout t = TableLayout(g, *store, 2);
    EXPECT_EQ(t.top, g.L + Units(1, g.S));
    EXPECT_TRUE(BlackNear(g.M + 5, t.top));
    // The footer below the box on both.
    EXPECT_GT(Count(kBlack, g.M, g.K + Units(3, g.S), g.N, 1600), 50);
}

} // namespace
