// The chart's picture, checked at chosen pixels, and the per-column drawing held against the
// drawing of every segment.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "chart/chart_draw.h"
#include "chart/cursor.h"
#include "chart/layout.h"
#include "chart_fixture.h"
#include "config/config.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(150, 150, 150);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);

// A chart window of 230 × 230 at view x 100: one grid unit is 10 pixels, the plot spans
// x 20 … 220 and y 10 … 210 of the window; 300 s and 0 … 100 degrees in view.
struct Picture {
    CChartState state;
    std::unique_ptr<CRecordingStore> store;
    CDC dc;
    CBitmap bitmap;

    explicit Picture(std::vector<int> times = EvenTimes(11, 30)) : store(MakeStore(times)) {
        SetGroupCount(8);
        state.m_chartRect = CRect(100, 0, 330, 230);
        state.m_cursorX = 0; // left of the chart window, as before the first click
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(230, 230);
        dc.SelectObject(&bitmap);
    }
    void Draw(CurveDrawing curves = CurveDrawing::PerColumn) {
        DrawChart(dc, state, *store, curves);
    }
    COLORREF At(int x, int y) const { return bitmap.GetPixel(x, y); }
};

TEST(ChartPicture, AxesTicksAndGridDots) {
    Picture p;
    p.Draw();
    EXPECT_EQ(p.At(20, 55), kWhite); // temperature axis
    EXPECT_EQ(p.At(20, 209), kWhite);
    EXPECT_EQ(p.At(105, 210), kWhite); // time axis
    EXPECT_EQ(p.At(219, 210), kWhite);
    EXPECT_EQ(p.At(221, 210), kBlack);
    EXPECT_EQ(p.At(45, 211), kBlack);
    EXPECT_EQ(p.At(21, 150), kWhite); // tick of row j = 8, 0.2 units long
    EXPECT_EQ(p.At(22, 150), kBlack);
    EXPECT_EQ(p.At(60, 209), kWhite); // tick of column i = 6
    EXPECT_EQ(p.At(60, 207), kBlack);
    // Rows j = 4 … 22 (y 190 … 10) and columns i = 4 … 22 (x 40 … 220): a dot every 10 px.
    for (int x = 30; x < 220; x += 10) {
        EXPECT_EQ(p.At(x, 190), kGrey) << x;
        EXPECT_EQ(p.At(x + 5, 190), kBlack) << x + 5;
    }
    EXPECT_EQ(p.At(220, 190), kGrey); // the far column's own dot
    for (int y = 10; y < 210; y += 10) {
        EXPECT_EQ(p.At(140, y), kGrey) << y;
        EXPECT_EQ(p.At(140, y + 5), kBlack) << y + 5;
    }
    EXPECT_EQ(p.At(150, 100), kBlack); // no dot between grid lines
}

TEST(ChartPicture, LabelsAreDrawn) {
    Picture p;
    p.Draw();
    // Somewhere under each time label (window start, division size, window end) is white.
    for (int centre : {25, 120, 215}) {
        bool white = false;
        for (int y = 215; y < 230 && !white; ++y)
            for (int x = centre - 10; x <= centre + 10 && !white; ++x)
                white = p.At(x, y) != kBlack;
        EXPECT_TRUE(white) << centre;
    }
    EXPECT_EQ(p.state.m_timeEnd, 300);
}

TEST(ChartPicture, GapsAroundStatusCodes) {
    Picture p;
    // 47 degrees sits on row 116, between grid dots. Samples at x = 20, 40, …, 220.
    SetChannel(*p.store, 0, {47, 47, 47, 47, 47, kReadingCode7777, 47, kReadingError, 47, 47, 47});
    p.store->m_channelColor[0] = kRed;
    p.Draw();
    EXPECT_EQ(p.At(20, 116), kRed);
    EXPECT_EQ(p.At(99, 116), kRed);
    // Segments 4→5 and 5→6 meet the first code, 6→7 and 7→8 the second: the lone sample 6
    // between them draws nothing.
    for (int x : {100, 110, 125, 140, 150, 160, 179})
        EXPECT_EQ(p.At(x, 116), kBlack) << x;
    EXPECT_EQ(p.At(180, 116), kRed);
    EXPECT_EQ(p.At(219, 116), kRed);
    EXPECT_EQ(p.At(220, 116), kBlack); // the newest sample ends the curve
}

// Rows given in place of the store's readings are drawn as the store's own would be, by
// either drawing; status codes in them leave their gaps.
TEST(ChartPicture, RowsInPlaceOfTheReadingsDrawAsTheStoreWould) {
    for (CurveDrawing curves : {CurveDrawing::PerColumn, CurveDrawing::EverySegment}) {
        Picture temps, rises;
        for (Picture* p : {&temps, &rises}) {
            SetChannel(*p->store, 2, {60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80});
            p->store->m_channelColor[2] = kRed;
        }
        SetChannel(*rises.store, 2, {40, 41, 42, 43, kReadingError, 45, 46, 47, 48, 49, 50});
        const std::vector<float> rows(rises.store->m_reading.data(),
                                      rises.store->m_reading.data() + kMaxChannels * kMaxSamples);
        SetChannel(*rises.store, 2, {60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80});
        Picture plain;
        SetChannel(*plain.store, 2, {40, 41, 42, 43, kReadingError, 45, 46, 47, 48, 49, 50});
        plain.store->m_channelColor[2] = kRed;
        rises.state.m_curveRows = rows.data();
        temps.Draw(curves);
        rises.Draw(curves);
        plain.Draw(curves);
        int differ = 0;
        for (int y = 0; y < 230; ++y)
            for (int x = 0; x < 230; ++x) {
                ASSERT_EQ(rises.At(x, y), plain.At(x, y)) << x << "," << y;
                differ += temps.At(x, y) != plain.At(x, y);
            }
        EXPECT_GT(differ, 0);
        ClearTestMarks(rises.state);
        EXPECT_EQ(rises.state.m_curveRows, nullptr);
    }
}

TEST(ChartPicture, HigherChannelCoversLowerAndGroupsLimitChannels) {
    Picture p;
    SetChannel(*p.store, 2, std::vector<float>(11, 47.0f));
    SetChannel(*p.store, 5, std::vector<float>(11, 47.0f));
    SetChannel(*p.store, 9, std::vector<float>(11, 20.0f)); // row 170, group 2
    p.store->m_channelColor[2] = kRed;
    p.store->m_channelColor[5] = kGreen;
    p.store->m_channelColor[9] = kRed;
    p.Draw();
    EXPECT_EQ(p.At(65, 116), kGreen);
    EXPECT_EQ(p.At(65, 170), kRed);
    SetGroupCount(1);
    p.Draw();
    EXPECT_EQ(p.At(65, 170), kBlack);
    SetGroupCount(8);
}

TEST(ChartPicture, ShiftRaisesTheCurve) {
    Picture p;
    SetChannel(*p.store, 0, std::vector<float>(11, 27.0f));
    p.store->m_channelColor[0] = kRed;
    p.state.m_channelShift[0] = 20.0f;
    p.Draw();
    EXPECT_EQ(p.At(65, 116), kRed);
    EXPECT_EQ(p.At(65, 156), kBlack);
}

TEST(ChartPicture, CursorInvertsAndASecondDrawRestores) {
    Picture p;
    SetChannel(*p.store, 0, std::vector<float>(11, 47.0f));
    p.store->m_channelColor[0] = kRed;
    p.state.m_cursorX = 250; // window x 150, not placed by a click: no line
    p.Draw();
    EXPECT_EQ(p.At(150, 55), kBlack);
    PlaceCursor(p.state, *p.store, 250); // 195 s snaps to the sample at 210 s...
    EXPECT_EQ(p.state.m_cursorTime, 210);
    EXPECT_EQ(p.state.m_cursorX, 260); // ...drawn at window x 160
    p.Draw();
    EXPECT_EQ(p.At(160, 55), kWhite);             // black inverted
    EXPECT_EQ(p.At(160, 50), RGB(105, 105, 105)); // a grid dot inverted
    EXPECT_EQ(p.At(160, 116), RGB(0, 255, 255));  // the curve in its complementary colour
    EXPECT_EQ(p.At(160, 11), kWhite);
    EXPECT_EQ(p.At(160, 207), kWhite); // above the grid column's tick
    EXPECT_EQ(p.At(160, 210), kWhite); // the axis stays: the line's end pixel is not drawn
    EXPECT_EQ(p.At(150, 55), kBlack);
    EXPECT_EQ(p.state.m_currentValues[0], 47.0f);
    DrawCursorLine(p.dc, p.state, 260, 230);
    EXPECT_EQ(p.At(160, 55), kBlack);
    EXPECT_EQ(p.At(160, 50), kGrey);
    EXPECT_EQ(p.At(160, 116), kRed);
    EXPECT_EQ(p.At(160, 207), kBlack);
}

TEST(ChartPicture, ZeroDivisionsAndEmptyRecordingsDrawWithoutFault) {
    Picture p({0});
    p.state.m_timePerDivision = 0;
    p.state.m_tempPerDivision = 0.0f;
    SetChannel(*p.store, 0, {47.0f});
    p.Draw();
    EXPECT_EQ(p.At(20, 55), kWhite);
    EXPECT_EQ(p.state.m_cursorTime, 0);
}

TEST(ChartPicture, RedrawGoesThroughAMemoryBitmapToTheWindow) {
    Picture p;
    SetChannel(*p.store, 0, std::vector<float>(11, 47.0f));
    p.store->m_channelColor[0] = kRed;
    CDC window;
    window.CreateCompatibleDC(nullptr);
    CBitmap backing;
    backing.CreateBitmap(230, 230);
    window.SelectObject(&backing);
    EXPECT_TRUE(RedrawChart(window, 230, 230, p.state, *p.store));
    EXPECT_EQ(backing.GetPixel(65, 116), kRed);
    EXPECT_EQ(backing.GetPixel(20, 55), kWhite);
    EXPECT_FALSE(RedrawChart(window, 0, 230, p.state, *p.store));

    // The next redraw leaves nothing of the last one behind.
    SetChannel(*p.store, 0, std::vector<float>(11, 20.0f));
    EXPECT_TRUE(RedrawChart(window, 230, 230, p.state, *p.store));
    EXPECT_EQ(backing.GetPixel(65, 116), kBlack);
    EXPECT_EQ(backing.GetPixel(65, 170), kRed);

    // Where the chart does not reach, the window keeps its picture.
    CBitmap wide;
    wide.CreateBitmap(260, 240);
    window.SelectObject(&wide);
    CBrush green(kGreen);
    const CRect all(0, 0, 260, 240);
    window.FillRect(&all, &green);
    EXPECT_TRUE(RedrawChart(window, 260, 240, p.state, *p.store));
    EXPECT_EQ(wide.GetPixel(65, 170), kRed);
    EXPECT_EQ(wide.GetPixel(245, 100), kGreen);
    EXPECT_EQ(wide.GetPixel(200, 236), kGreen); // below the chart, clear of its labels
}

// Per-column drawing against every segment, pixel for pixel.

struct Shape {
    const char* name;
    int samples;
    int timeStep; // 0: 1 to 5 s at random; −1: from time
    int timeOffset;
    int timePerDivision; // seconds (unit 1)
    std::function<float(int channel, int k, std::mt19937& random)> reading;
    std::function<int(int k)> time = nullptr;
};

float Noise(std::mt19937& random, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
}

// About one second a pixel column: second s holds 1 + 7s mod 45 samples.
int SecondOfWidthCycle(int k) {
    static const std::vector<int> seconds = [] {
        std::vector<int> t;
        for (int s = 0; t.size() < 20000; ++s)
            t.insert(t.end(), static_cast<std::size_t>(1 + s * 7 % 45), s);
        return t;
    }();
    return seconds[static_cast<std::size_t>(k)];
}

const Shape kShapes[] = {
    {"ramps", 20000, 1, 0, 2000,
     [](int c, int k, std::mt19937&) {
         return (c % 2 ? 100.0f : 0.0f) + (c % 2 ? -1.0f : 1.0f) * static_cast<float>(k) * 0.005f;
     }},
    {"noise", 20000, 1, 0, 2000, [](int, int, std::mt19937& r) { return Noise(r, 0, 100); }},
    {"gentle noise", 30000, 1, 0, 3000,
     [](int c, int k, std::mt19937& r) {
         return 50 + 30 * std::sin(static_cast<float>(k) * 0.0007f + static_cast<float>(c)) +
                Noise(r, -0.5f, 0.5f);
     }},
    {"single spikes", 20000, 1, 0, 2000,
     [](int c, int k, std::mt19937&) {
         return k % 137 == 0 ? 95.0f : (k % 211 == 5 ? 3.0f : 40.0f + static_cast<float>(c));
     }},
    {"flat lines and steps", 20000, 1, 0, 2000,
     [](int c, int k, std::mt19937&) {
         return c == 0 ? 50.0f : 10.0f * static_cast<float>((k / (30 + c)) % 9);
     }},
    {"status codes between samples", 20000, 1, 0, 2000,
     [](int c, int k, std::mt19937& r) {
         if ((k + c) % 7 == 3)
             return kReadingCode7777;
         if (k % 50 >= 40)
             return k % 3 ? kReadingError : kReadingOver;
         return Noise(r, 20, 80);
     }},
    {"one drawable sample between two codes", 6000, 1, 0, 600,
     [](int, int k, std::mt19937& r) {
         // code, lone sample, code, then a run of three
         const int phase = k % 6;
         if (phase == 0 || phase == 2)
             return phase == 0 ? kReadingOver : -150.0f;
         return Noise(r, 10, 90);
     }},
    {"unreadable values", 8000, 1, 0, 800,
     [](int, int k, std::mt19937& r) {
         if (k % 97 == 0)
             return std::numeric_limits<float>::quiet_NaN();
         if (k % 89 == 0)
             return 1000.5f;
         return k % 83 == 0 ? 1000.0f : Noise(r, -100, 100);
     }},
    {"samples beyond the window", 20000, 1, 5000, 500,
     [](int, int, std::mt19937& r) { return Noise(r, 30, 70); }},
    {"sparse samples beyond the window", 400, 37, 3000, 700,
     [](int, int, std::mt19937& r) { return Noise(r, 0, 100); }},
    {"clamped at top and bottom", 20000, 1, 0, 2000,
     [](int c, int k, std::mt19937& r) {
         return 50 + static_cast<float>(120 + 20 * c) * std::sin(static_cast<float>(k) * 0.003f) +
                Noise(r, -5, 5);
     }},
    {"uneven times", 20000, 0, 0, 3000, [](int, int, std::mt19937& r) { return Noise(r, 40, 60); }},
    // Columns from 1 to about 45 samples wide, so that every length of a column's last partial
    // block of eight occurs, with codes and NaN at every place in it.
    {"every column width, codes anywhere", 12000, -1, 0, 35,
     [](int c, int k, std::mt19937& r) {
         if ((k + c) % 37 == 0)
             return std::numeric_limits<float>::quiet_NaN();
         if ((k + 2 * c) % 29 == 0)
             return kReadingError;
         return Noise(r, 30, 70);
     },
     SecondOfWidthCycle},
    {"one sample a column, steep", 345, 1, 0, 35,
     [](int, int, std::mt19937& r) { return Noise(r, 44, 56); }},
    {"readings on whole degrees", 20000, 1, 0, 2000,
     [](int, int, std::mt19937& r) { return std::round(Noise(r, 40, 46)); }},
    {"times out of order", 6000, -1, 0, 600,
     [](int, int, std::mt19937& r) { return Noise(r, 20, 80); },
     [](int k) { return k % 500 == 499 ? k - 300 : k; }},
};

TEST(ChartCurves, PerColumnDrawingEqualsEverySegment) {
    for (bool plain : {false, true})
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(testing::Message() << shape.name << (plain ? ", plain scan" : ""));
            std::mt19937 random(7);
            std::vector<int> times(static_cast<std::size_t>(shape.samples));
            int t = 0;
            for (std::size_t k = 0; k < times.size(); ++k) {
                times[k] = shape.time ? shape.time(static_cast<int>(k)) : t;
                t += shape.timeStep ? shape.timeStep : 1 + static_cast<int>(random() % 5);
            }
            Picture reduced(times), every(times);
            for (Picture* p : {&reduced, &every}) {
                p->state.m_chartRect = CRect(100, 0, 500, 333);
                p->bitmap.CreateBitmap(400, 333);
                p->dc.SelectObject(&p->bitmap);
                p->state.m_timeOffset = shape.timeOffset;
                p->state.m_timePerDivision = shape.timePerDivision;
            }
            const COLORREF colours[] = {kRed, kGreen, RGB(40, 90, 255), RGB(250, 250, 0)};
            for (int c = 0; c < 4; ++c) {
                std::mt19937 channelRandom(static_cast<std::mt19937::result_type>(100 + c));
                std::vector<float> readings(times.size());
                for (int k = 0; k < shape.samples; ++k)
                    readings[static_cast<std::size_t>(k)] = shape.reading(c, k, channelRandom);
                for (Picture* p : {&reduced, &every}) {
                    SetChannel(*p->store, c, readings);
                    p->store->m_channelColor[c] = colours[c];
                    p->state.m_channelShift[c] = 7.5f * static_cast<float>(c); // channel shifts
                }
            }
            reduced.Draw(plain ? CurveDrawing::PerColumnPlain : CurveDrawing::PerColumn);
            every.Draw(CurveDrawing::EverySegment);
            int differing = 0, curvePixels = 0;
            for (int y = 0; y < 333; ++y) {
                for (int x = 0; x < 400; ++x) {
                    const COLORREF a = reduced.At(x, y), b = every.At(x, y);
                    if (a != b && differing++ < 3)
                        ADD_FAILURE()
                            << "pixel " << x << "," << y << ": " << std::hex << a << " vs " << b;
                    for (COLORREF colour : colours)
                        curvePixels += b == colour;
                }
            }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(curvePixels, 100); // the shape did draw curves
        }
}

} // namespace
