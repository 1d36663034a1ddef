// The printed report: page count and the samples of each table page, the page geometry and the
// table's columns, and pictures of pages drawn on an image in place of a printer page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_draw.h"
#include "chart/report.h"
#include "chart_fixture.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Samples 0 … N: 45 rows on page 1, 50 on each later page, (N + 55) / 50 pages.
TEST(ReportPages, TablePageCount) {
    struct Case {
        int lastIndex, pages;
    } cases[] = {{0, 1},  {1, 1},  {44, 1},  {45, 2},  {94, 2},
                 {95, 3}, {99, 3}, {144, 3}, {145, 4}, {65529, 1311}};
    for (const Case& c : cases)
        EXPECT_EQ(TablePageCount(c.lastIndex), c.pages) << c.lastIndex;
}

TEST(ReportPages, ChartModeIsOnePageAndTableModeFollowsTheSamples) {
    auto store = MakeStore(EvenTimes(100, 1)); // N = 99
    const CRect a4(0, 0, 4958, 7017);
    CChartState state;
    EXPECT_EQ(ReportPageCount(state, *store, a4), 1);
    state.m_tableOnly = 1;
    EXPECT_EQ(ReportPageCount(state, *store, a4), 3);
}

TEST(ReportPages, SamplesOfEachTablePage) {
    struct Case {
        int lastIndex, page, first, last;
    } cases[] = {
        {44, 1, 0, 44},  {10, 1, 0, 10},  {45, 1, 0, 44},    {45, 2, 45, 45},
        {94, 2, 45, 94}, {99, 3, 95, 99}, {200, 3, 95, 144}, {0, 1, 0, 0}, // sample 0 alone
    };
    for (const Case& c : cases) {
        const CSampleSpan span = TablePageSamples(c.lastIndex, c.page);
        EXPECT_EQ(span.first, c.first) << c.lastIndex << " p" << c.page;
        EXPECT_EQ(span.last, c.last) << c.lastIndex << " p" << c.page;
    }
    // Every sample from 0 to N on exactly one page, in order, each page filled but the last.
    for (int n : {0, 45, 95, 96, 1000, 65529}) {
        const int pages = TablePageCount(n);
        int next = 0;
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
        store->m_channelUsed[c] = 1;
        store->m_channelName[c] = "c" + std::to_string(c + 1);
    }
    return store;
}

TEST(ReportTable, ColumnsKeepTheirWidthUpToSevenAndShareTheBoxBeyond) {
    const CReportGeometry g = ReportGeometry(CRect(0, 0, 9917, 14033));
    const float eighth = 8260.0f * 0.10714286f; // the width eight columns would have
    for (int k : {1, 7}) {
        const CTableLayout t = TableLayout(g, *TableStore(k), 1);
        ASSERT_EQ(t.channels.size(), static_cast<std::size_t>(k));
        EXPECT_FLOAT_EQ(t.colW, eighth) << k;
        EXPECT_EQ(t.lineX[0], g.M + Units(14, g.V));
        EXPECT_EQ(t.textX[0], g.M + Units(16, g.V)); // texts start 2V right of the line
    }
    for (int k : {8, 12}) {
        const CTableLayout t = TableLayout(g, *TableStore(k), 1);
        ASSERT_EQ(t.channels.size(), static_cast<std::size_t>(k));
        // From the first column's line to the box's right edge, the last column no narrower.
        EXPECT_NEAR(t.colW * static_cast<float>(k), g.N - t.lineX[0], 0.5f) << k;
        EXPECT_EQ(t.textX[1], t.lineX[1] + t.pad) << k;
        EXPECT_GE(t.pad, 2);
        EXPECT_EQ(t.lineX[1], g.M + TruncToPixel(t.colW + 14.0f * g.V));
    }
    // Page 1 starts the table below the header; later pages just under the box top.
    EXPECT_EQ(TableLayout(g, *TableStore(3), 1).top, g.L + Units(6, g.S));
    EXPECT_EQ(TableLayout(g, *TableStore(3), 2).top, g.L + Units(1, g.S));
}

TEST(ReportTable, ShownChannelWithEmptyNameKeepsItsColumn) {
    auto store = TableStore(0);
    for (int c : {2, 5, 9})
        store->m_channelShown[c] = store->m_channelUsed[c] = 1;
    store->m_channelName[2] = "A";
    store->m_channelName[9] = "C"; // channel 5 has no name
    const CReportGeometry g = ReportGeometry(CRect(0, 0, 9917, 14033));
    const CTableLayout t = TableLayout(g, *store, 1);
    EXPECT_EQ(t.channels, (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(t.lineX.size(), 3u);
}

TEST(ReportChart, EveryShownChannelThatTheRecordingUses) {
    auto store = TableStore(0);
    for (int c : {1, 3, 4, 10, 11, 20, 30, 40, 50, 63}) {
        store->m_channelShown[c] = 1;
        store->m_channelUsed[c] = c != 30; // shown but not in the recording
    }
    store->m_channelUsed[5] = 1; // used but not shown
    EXPECT_EQ(PrintedChannels(*store), (std::vector<int>{1, 3, 4, 10, 11, 20, 40, 50, 63}));
}

// The lightest shade of a colour's hue that small text on white needs (4.5 : 1), the colour
// itself when it has it.
TEST(ReportChart, NameColoursLegibleOnWhite) {
    const COLORREF colours[] = {RGB(255, 255, 0),   RGB(0, 255, 0),   RGB(255, 255, 255),
                                RGB(200, 200, 200), RGB(0, 255, 255), RGB(255, 128, 0),
                                RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 0, 255)};
    for (COLORREF c : colours) {
        const COLORREF text = LegibleOnWhite(c);
        EXPECT_GE(ContrastRatio(text, kWhite), 4.5) << std::hex << c;
        if (ContrastRatio(c, kWhite) >= 4.5) {
            EXPECT_EQ(text, c) << std::hex << c;
        } else { // darker, same hue: no channel grows, the order of the channels stays
            EXPECT_LE(GetRValue(text), GetRValue(c));
            EXPECT_LE(GetGValue(text), GetGValue(c));
            EXPECT_LE(GetBValue(text), GetBValue(c));
            EXPECT_EQ(GetRValue(c) >= GetGValue(c), GetRValue(text) >= GetGValue(text));
            EXPECT_LT(ContrastRatio(text, kWhite), 5.0) << std::hex << c; // no darker than needed
        }
    }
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

// Many samples to a device column, zigzags, gaps for status codes and readings past the
// paper's limit: the curve cut to a few points per column prints the very pixels of every
// segment, in a 2-unit pen, from far fewer segments.
TEST_F(ReportPicture, ACurveCutByColumnsPrintsThePixelsOfEverySegment) {
    store = MakeStore(EvenTimes(6000, 1));
    std::vector<float> v(6000);
    unsigned seed = 7;
    for (std::size_t k = 0; k < v.size(); ++k) {
        seed = seed * 1103515245u + 12345u;
        const float noise = static_cast<float>((seed >> 16) % 5) - 2.0f;
        // Spikes up and down inside columns: only a column's own extremes show them.
        const float spike = k % 97 == 3 ? 150.0f : k % 89 == 4 ? -150.0f : 0.0f;
        v[k] = 300.0f + 200.0f * std::sin(static_cast<float>(k) / 400.0f) + noise + spike;
    }
    for (std::size_t k = 1000; k < 1003; ++k)
        v[k] = kReadingError;
    v[2500] = 900.0f;  // beyond the paper's 600: a gap
    v[4000] = v[4001]; // a run of equal points
    SetChannel(*store, 0, v);
    state.m_timeUnit = 60;
    state.m_timePerDivision = 10; // the 6000 s in view: about 6 samples a column
    const CPaperChart paper = PaperChart(Geometry());
    const std::vector<CPrintedSegment> every = PrintedCurveEverySegment(state, *store, paper, 0);
    const std::vector<CPrintedSegment> cut = PrintedCurve(state, *store, paper, 0);
    EXPECT_LT(cut.size() * 2, every.size());
    EXPECT_EQ(cut.back().x1, every.back().x1);
    EXPECT_EQ(cut.back().y1, every.back().y1);

    CDC other;
    CBitmap otherBitmap;
    other.CreateCompatibleDC(nullptr);
    otherBitmap.CreateBitmap(1200, 1600);
    other.SelectObject(&otherBitmap);
    const CRect all(0, 0, 1200, 1600);
    CBrush white(kWhite);
    other.FillRect(&all, &white);
    CPen pen(PS_SOLID, 2, kRed);
    CPen otherPen(PS_SOLID, 2, kRed);
    dc.SelectObject(&pen);
    other.SelectObject(&otherPen);
    DrawJoined(dc, cut);
    DrawJoined(other, every);
    int red = 0;
    for (int y = 0; y < 1600; ++y)
        for (int x = 0; x < 1200; ++x) {
            ASSERT_EQ(At(x, y), otherBitmap.GetPixel(x, y)) << x << "," << y;
            red += At(x, y) == kRed;
        }
    EXPECT_GT(red, 5000);
}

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

TEST_F(ReportPicture, ChartPagePrintsEveryShownUsedChannel) {
    // Twelve flat channels at different heights, each its own colour; the eleventh is shown but
    // not in the recording, the twelfth recorded but not shown.
    for (int c = 0; c < 12; ++c) {
        SetChannel(*store, c, std::vector<float>(11, 50.0f + 60.0f * static_cast<float>(c)),
                   c != 11);
        store->m_channelColor[c] = RGB(10 + 20 * c, 100, 200 - 15 * c);
    }
    store->m_channelUsed[10] = 0;
    store->m_colorPrint = 1;
    Print();
    const CPaperChart paper = PaperChart(Geometry());
    for (int c = 0; c < 12; ++c) {
        const int n =
            Count(store->m_channelColor[c], paper.X(2), paper.Y(22), paper.X(22), paper.Y(2));
        if (c < 10) {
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
    // Rules across at the heading's top and every row's top (samples 0 … 10), and the one
    // closing the table.
    for (int row : {0, 1, 2, 10, 11, 12}) {
        EXPECT_TRUE(BlackNear(g.M + 5, t.RowTop(row))) << row;
    }
    EXPECT_NE(At(g.M + 5, t.RowTop(13)), kBlack); // nothing below the closing rule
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

// Channels of one colour (1 and 9 of the eight-colour palette, or the user's own): the first
// prints a plain curve, each later one a shape of its own along its curve and on its legend chip.
TEST_F(ReportPicture, ChannelsOfOneColourCarryShapesOnTheCurveAndInTheLegend) {
    const float levels[] = {200, 400, 600};
    const int channels[] = {0, 8, 16};
    for (int k = 0; k < 3; ++k) {
        SetChannel(*store, channels[k], std::vector<float>(11, levels[k] - 100));
        store->m_channelColor[channels[k]] = kRed;
    }
    store->m_colorPrint = 1;
    Print();
    const CReportGeometry g = Geometry();
    const CPaperChart paper = PaperChart(g);
    const int r = std::max(2, Units(0.2f, g.S));
    std::vector<int> above; // red pixels in a band just above each two-unit curve
    for (int c : channels) {
        const int y = PrintedCurve(state, *store, paper, c).front().y0;
        above.push_back(Count(kRed, paper.X(2), y - r - 1, paper.X(22), y - 2));
    }
    EXPECT_EQ(above[0], 0);
    EXPECT_GT(above[1], 5);
    EXPECT_GT(above[2], 5);
    // The shapes differ: a square's top edge is a run, a circle's top only a few pixels.
    EXPECT_GT(above[1], above[2]);
    // Each legend chip: the first is the plain colour, the later ones carry black shapes.
    for (int k = 0; k < 3; ++k) {
        const int slot = g.M + k * g.boxW / 8, top = g.K;
        const int inside =
            Count(kBlack, slot + 3, top + 3, slot + Units(2, g.V) - 3, top + Units(1, g.S) - 3);
        if (k == 0) {
            EXPECT_EQ(inside, 0);
        } else {
            EXPECT_GT(inside, 3) << k;
        }
    }
}

// In black and white every curve is plain: the names at the curve ends tell them apart.
TEST_F(ReportPicture, WithoutColourNoShapes) {
    SetChannel(*store, 0, std::vector<float>(11, 200));
    SetChannel(*store, 1, std::vector<float>(11, 500));
    store->m_colorPrint = 0;
    Print();
    const CPaperChart paper = PaperChart(Geometry());
    const int r = std::max(2, Units(0.2f, Geometry().S));
    const int y = PrintedCurve(state, *store, paper, 1).front().y0;
    EXPECT_EQ(Count(kBlack, paper.X(2) + 3, y - r - 1, paper.X(22), y - 2), 0);
}

// Names at the curve ends never print over one another: one that would cover an earlier name is
// left out (the legend names its curve), one with room of its own prints.
TEST_F(ReportPicture, ACurveEndNameThatWouldCoverAnotherIsLeftOut) {
    SetChannel(*store, 0, std::vector<float>(11, 300));
    SetChannel(*store, 1, std::vector<float>(11, 302));
    SetChannel(*store, 2, std::vector<float>(11, 500));
    const COLORREF colours[] = {kBlue, kRed, RGB(0, 128, 0)};
    for (int c = 0; c < 3; ++c) {
        store->m_channelColor[c] = colours[c];
        store->m_channelName[c] = "NAME" + std::to_string(c + 1);
    }
    store->m_colorPrint = 1;
    store->m_printChannelMark = 1;
    Print();
    const CPaperChart paper = PaperChart(Geometry());
    for (int c = 0; c < 3; ++c) {
        const CPrintedSegment last = PrintedCurve(state, *store, paper, c).back();
        const int text = Count(colours[c], last.x1 - 40, last.y1 + 4, last.x1 + 40, last.y1 + 25);
        if (c == 1) {
            EXPECT_EQ(text, 0);
        } else {
            EXPECT_GT(text, 10) << c;
        }
    }
}

// Eight channels in eight colours, crossing one another, with the colour legend: the chart page
// as it was drawn before the page took more than eight channels.
void EightCrossingChannels(CRecordingStore& store) {
    for (int c = 0; c < 8; ++c) {
        std::vector<float> v;
        for (int k = 0; k < 11; ++k)
            v.push_back(static_cast<float>(60 + 60 * c + ((k + c) % 4) * 45));
        SetChannel(store, c, v);
        store.m_channelColor[c] = RGB(30 * c, 200 - 20 * c, (90 * c) & 0xFF);
        store.m_channelName[c] = "CH" + std::to_string(c + 1);
    }
    store.m_colorPrint = 1;
}

std::string GoldenPath(const char* name) { return std::string(QMX_CHART_DATA_DIR "/") + name; }

TEST_F(ReportPicture, EightChannelChartAsBeforePixelForPixel) {
    EightCrossingChannels(*store);
    Print();
    if (std::getenv("QMX_WRITE_GOLDEN")) {
        ASSERT_TRUE(bitmap.SaveAsPng(GoldenPath("report_chart8.png")));
        GTEST_SKIP() << "golden picture written";
    }
    CBitmap golden;
    ASSERT_TRUE(golden.LoadPng(GoldenPath("report_chart8.png")));
    ASSERT_EQ(golden.Width(), 1200);
    const CReportGeometry g = Geometry();
    // Everything above the legend (whose chips had a 2-unit outline reaching 1 unit above K):
    // header, caption, frame, grid, labels and the eight curves.
    int differing = 0;
    for (int y = 0; y < g.K - 1; ++y)
        for (int x = 0; x < 1200; ++x)
            differing += At(x, y) != golden.GetPixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(ReportPicture, SixteenChannelsAddTheirCurvesAndASecondLegendRow) {
    EightCrossingChannels(*store);
    for (int c = 8; c < 16; ++c) {
        std::vector<float> v;
        for (int k = 0; k < 11; ++k)
            v.push_back(static_cast<float>(8 + 6 * (c - 8)) + 0.5f * static_cast<float>(k));
        SetChannel(*store, c, v);
        store->m_channelColor[c] = RGB(250, 20 * (c - 8), 250 - 20 * (c - 8));
        store->m_channelName[c] = "CH" + std::to_string(c + 1);
    }
    Print();
    CBitmap golden;
    ASSERT_TRUE(golden.LoadPng(GoldenPath("report_chart8.png")));
    const CReportGeometry g = Geometry();
    // Above the legend the page is the eight-channel page but for the new curves' pixels.
    int foreign = 0;
    for (int y = 0; y < g.K - 1; ++y)
        for (int x = 0; x < 1200; ++x) {
            const COLORREF p = At(x, y);
            bool added = false;
            for (int c = 8; c < 16; ++c)
                added = added || p == store->m_channelColor[c];
            foreign += p != golden.GetPixel(x, y) && !added;
        }
    EXPECT_EQ(foreign, 0);
    // Every curve drawn, the new ones' chips in the second legend row, eight to a row.
    const CPaperChart paper = PaperChart(g);
    const int secondRow = g.K + Units(1.2f, g.S);
    for (int c = 0; c < 16; ++c) {
        EXPECT_GT(Count(store->m_channelColor[c], paper.X(2), paper.Y(22), paper.X(22) + 2,
                        paper.Y(2) + 2),
                  50)
            << c;
        const int slot = g.M + (c % 8) * g.boxW / 8;
        const int rowTop = c < 8 ? g.K : secondRow;
        EXPECT_EQ(At(slot + 3, rowTop + 3), store->m_channelColor[c]) << c;
    }
    // The names beside the chips are black on white.
    EXPECT_GT(Count(kBlack, g.M + Units(2.5f, g.V), secondRow, g.M + g.boxW / 8, secondRow + 20),
              10);
}

TEST_F(ReportPicture, LongHeaderFieldStopsShortOfTheNextColumn) {
    store->m_instrumentType = std::string(120, 'W');
    store->m_manufacturer = "M";
    Print();
    const CReportGeometry g = Geometry();
    const int right = g.M + (g.boxW - Units(8, g.V)) / 2 + Units(2, g.V);
    const int rowTop = g.L + Units(3, g.S), rowBottom = g.L + Units(4, g.S);
    EXPECT_GT(Count(kBlack, g.M, rowTop, right - Units(2, g.V), rowBottom), 100);
    EXPECT_EQ(Count(kBlack, right - Units(1, g.V), rowTop, right, rowBottom), 0);
}

// A name cut to its slot ends in "…", so two long names that begin alike are not read as two
// short ones; the cut is never inside a character.
TEST(ReportText, FitTextEndsACutTextWithAnEllipsis) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    font.CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN,
                    "Courier New");
    dc.SelectObject(&font);
    const std::string ellipsis = "\u2026";
    const std::string texts[] = {"CH1", "Temperature probe 12",
                                 "\xe7\x82\x89\xe6\xb8\xa9\xe4\xb8\x8a\xe5\xb1\x82"
                                 "A"};
    auto nextCharacter = [](const std::string& text, std::size_t from) {
        std::size_t next = from + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        return next;
    };
    for (const std::string& text : texts)
        for (int width : {0, 5, 30, 61, 100, 400}) {
            SCOPED_TRACE(text + " " + std::to_string(width));
            const std::string fit = FitText(dc, text, width);
            EXPECT_LE(dc.GetTextExtent(fit).cx, width);
            if (fit == text)
                continue;
            const bool marked =
                fit.size() >= ellipsis.size() &&
                fit.compare(fit.size() - ellipsis.size(), std::string::npos, ellipsis) == 0;
            // Without room for the mark itself, the plain start that fits.
            EXPECT_EQ(marked, dc.GetTextExtent(ellipsis).cx <= width);
            const std::string stem = marked ? fit.substr(0, fit.size() - ellipsis.size()) : fit;
            EXPECT_EQ(text.compare(0, stem.size(), stem), 0);
            EXPECT_NE(static_cast<unsigned char>(text[stem.size()]) & 0xC0, 0x80);
            // One more character would not fit.
            const std::string longer =
                text.substr(0, nextCharacter(text, stem.size())) + (marked ? ellipsis : "");
            EXPECT_GT(dc.GetTextExtent(longer).cx, width);
        }
    EXPECT_EQ(FitText(dc, "Oven top 2", 400), "Oven top 2");
    EXPECT_EQ(
        FitText(dc, "Oven top 2", dc.GetTextExtent("Oven t").cx + dc.GetTextExtent(ellipsis).cx),
        "Oven t" + ellipsis);
}

// Every reading text, status text and heading of a 64-channel table measured in the table font
// against its column, on A4 and on the test page, with the texts of both language libraries.
TEST(ReportTable, EveryCellTextFitsItsColumnWith64Channels) {
    auto store = TableStore(64, 100);
    for (int c = 0; c < 64; ++c) {
        store->m_channelUsed[c] = 1;
        store->m_channelName[c] =
            c % 2 ? "CH" + std::to_string(c + 1) : "Furnace zone " + std::to_string(c + 1);
    }
    for (const char* library : {"/QMXEnRes.so", "/QMXCsRes.so"}) {
        auto lib = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + library, nullptr);
        ASSERT_TRUE(lib) << library;
        platform::AfxSetResourceHandle(lib.get());
        const std::string texts[] = {"-100.0",
                                     "1000.0",
                                     "-99.9",
                                     "888.8",
                                     LoadResString(IDS_READING_CODE7777),
                                     LoadResString(IDS_READING_ERROR),
                                     LoadResString(IDS_READING_OUT_OF_RANGE)};
        for (const CRect& page : {CRect(0, 0, 4958, 7017), CRect(0, 0, 1200, 1600)}) {
            const CReportGeometry g = ReportGeometry(page);
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            CFont table;
            table.CreateFont(-(g.boxH / 90), 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                             FIXED_PITCH | FF_MODERN, "Courier New");
            dc.SelectObject(&table);
            const int columnPages = TableColumnPages(g, 64);
            EXPECT_GT(columnPages, 1);
            std::vector<int> seen;
            for (int p = 1; p <= columnPages; ++p) {
                const CTableLayout t = TableLayout(g, *store, p);
                EXPECT_EQ(t.rowPage, 1);
                EXPECT_GE(t.channels.size(), 8u);
                seen.insert(seen.end(), t.channels.begin(), t.channels.end());
                for (std::size_t j = 0; j < t.channels.size(); ++j) {
                    EXPECT_GE(t.textX[j], t.lineX[j] + 2);
                    const int room = t.TextLimit(j) - t.textX[j];
                    for (const std::string& text : texts)
                        EXPECT_LE(dc.GetTextExtent(text).cx, room) << library << " " << text;
                    const std::string name = FitText(dc, store->m_channelName[t.channels[j]], room);
                    EXPECT_FALSE(name.empty());
                    EXPECT_LE(dc.GetTextExtent(name).cx, room);
                }
                EXPECT_LE(static_cast<float>(t.lineX.back()) + t.colW,
                          static_cast<float>(g.N) + 1.0f);
            }
            std::vector<int> all(64);
            for (int c = 0; c < 64; ++c)
                all[static_cast<std::size_t>(c)] = c;
            EXPECT_EQ(seen, all); // each channel once, in order
            // The next page is the next page of rows, starting again with the first columns.
            const CTableLayout next = TableLayout(g, *store, columnPages + 1);
            EXPECT_EQ(next.rowPage, 2);
            EXPECT_EQ(next.channels.front(), 0);
        }
        platform::AfxSetResourceHandle(nullptr);
    }
}

TEST(ReportText, OneDecimalAsTheFormatCall) {
    std::vector<float> values = {-100.0f, 1000.0f, 0.0f,  -0.0f,   -0.04f,  -0.05f, 0.05f,
                                 0.15f,   0.25f,   2.45f, 999.95f, -99.95f, 25.55f, 1e-7f};
    for (int t = -1000; t <= 10000; ++t) { // every tenth and the halves between them
        values.push_back(static_cast<float>(t) / 10.0f);
        values.push_back((static_cast<float>(t) + 0.5f) / 10.0f);
    }
    char buf[32], expected[64];
    for (float v : values) {
        std::snprintf(expected, sizeof expected, "%0.1f", static_cast<double>(v));
        EXPECT_EQ(OneDecimalText(v, buf), expected) << v;
    }
}

} // namespace
