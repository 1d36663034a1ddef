// The curves kept from one drawing to the next: after any change, a redraw that may use them
// gives the picture of drawing every segment afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "chart/chart_draw.h"
#include "chart/cursor.h"
#include "chart_fixture.h"
#include "config/config.h"

namespace {

// The bitmap's size, which is also the width and height of the chart rectangle.
constexpr int kWidth = 400, kHeight = 333;
constexpr int kSamples = 5000; // one a second; 6000 s in view

// Holds one chart with everything a drawing needs. `Draw` clears the bitmap, draws with the chosen
// curve mode and returns every pixel row by row, so two pictures can be compared pixel for pixel.
struct Chart {
    CChartState state;
    std::unique_ptr<CRecordingStore> store;
    CDC dc;
    CBitmap bitmap;
    std::vector<float> rises; // rows in place of the readings, when asked for

    Chart() : store(Filled(0)) {
        SetGroupCount(8);
        state.m_chartRect = CRect(100, 0, 100 + kWidth, kHeight);
        // 600 s per division.
        state.m_timePerDivision = 600;
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight);
        dc.SelectObject(&bitmap);
    }

    // Four wavy noisy channels; seed tells one store's readings from another's.
    static std::unique_ptr<CRecordingStore> Filled(unsigned seed) {
        auto store = MakeStore(EvenTimes(kSamples, 1));
        // A fixed seed makes equal seeds give equal stores. The seed is also added to the sine
        // phase, so different seeds move the whole waves, not only the noise. Readings stay within
        // 50 ± 30 ± 2, that is 18 to 82.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
        const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 200, 0), RGB(40, 90, 255),
                                    RGB(250, 250, 0)};
        for (int c = 0; c < 4; ++c) {
            std::vector<float> v(kSamples);
            for (int k = 0; k < kSamples; ++k)
                v[static_cast<std::size_t>(k)] =
                    50.0f +
                    30.0f * std::sin(static_cast<float>(k) * 0.002f + static_cast<float>(c) +
                                     static_cast<float>(seed)) +
                    noise(random);
            SetChannel(*store, c, v);
            // Four distinct colours, so a curve drawn in the wrong colour changes pixels.
            store->m_channelColor[c] = colours[c];
        }
        return store;
    }

    std::vector<COLORREF> Draw(CurveDrawing curves) {
        // A smaller chart leaves the rest of the bitmap as it is: clear it all first.
        CBrush black(RGB(0, 0, 0));
        const CRect all(0, 0, kWidth, kHeight);
        dc.FillRect(&all, &black);
        // The same state and store are drawn in the mode asked for. The tests compare the
        // per-column mode, which may reuse curves, against drawing every segment.
        DrawChart(dc, state, *store, curves);
        std::vector<COLORREF> pixels;
        pixels.reserve(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(bitmap.GetPixel(x, y));
        return pixels;
    }
};

// Rows of rises over an ambient of 20 degrees in place of the readings.
void DrawRises(Chart& c) {
    // Copies the whole reading block, every channel × every sample, and subtracts 20; a reading of
    // 50.0 becomes a rise of 30.0. `m_curveRows` then points into `rises`, which lives as long as
    // the `Chart`.
    const CRecordingStore& s = *c.store;
    c.rises.assign(s.m_reading.data(), s.m_reading.data() + kMaxChannels * kMaxSamples);
    for (float& v : c.rises)
        v -= 20.0f;
    c.state.m_curveRows = c.rises.data();
}

// Counts pixels that differ. Both vectors come from the same bitmap, so they have the same size.
int Differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// `picture_changes` says whether the change must alter the picture. It is false only for
// "nothing".
struct Change {
    const char* name;
    std::function<void(Chart&)> apply;
    bool picture_changes = true;
};

const Change kChanges[] = {
    {"nothing", [](Chart&) {}, false},
    {"cursor placed", [](Chart& c) { PlaceCursor(c.state, *c.store, 250); }},
    {"sample appended",
     [](Chart& c) {
         // Extends the recording by one sample at time k, with all four channels reading 5.0, far
         // below the curves.
         const int k = ++c.store->m_lastIndex;
         c.store->m_sampleTime[k] = k;
         for (int ch = 0; ch < 4; ++ch)
             c.store->Reading(ch, k) = 5.0f;
     }},
    {"many samples appended",
     [](Chart& c) {
         // 700 samples are added, cycling through readings 20 to 69.
         for (int n = 0; n < 700; ++n) {
             const int k = ++c.store->m_lastIndex;
             c.store->m_sampleTime[k] = k;
             for (int ch = 0; ch < 4; ++ch)
                 c.store->Reading(ch, k) = 20.0f + static_cast<float>(n % 50);
         }
     }},
    {"a reading changed", [](Chart& c) { c.store->Reading(1, 2500) = 95.0f; }},
    {"readings written through the row",
     [](Chart& c) {
         // Channel 2's row is written through the raw pointer from `data()`. The stamp test below
         // expects such writes to move the array's stamp.
         float* row = c.store->m_reading.data() + 2 * kMaxSamples;
         std::fill(row + 1000, row + 1400, 12.0f);
     }},
    {"a time changed", [](Chart& c) { c.store->m_sampleTime[3000] = 3500; }},
    {"a reading became a status code",
     [](Chart& c) { c.store->Reading(0, 1200) = kReadingCode7777; }},
    {"temperature scale", [](Chart& c) { c.state.m_tempPerDivision = 5.0f; }},
    {"temperature bottom", [](Chart& c) { c.state.m_tempBottom = 20; }},
    {"time scale", [](Chart& c) { c.state.m_timePerDivision = 300; }},
    {"scrolled", [](Chart& c) { c.state.m_timeOffset = 900; }},
    {"channel hidden", [](Chart& c) { c.store->m_channelShown[1] = 0; }},
    {"channel shifted", [](Chart& c) { c.state.m_channelShift[3] = 15.0f; }},
    {"colour changed", [](Chart& c) { c.store->m_channelColor[2] = RGB(255, 0, 255); }},
    {"window resized", [](Chart& c) { c.state.m_chartRect = CRect(100, 0, 100 + 350, 300); }},
    {"file loaded",
     [](Chart& c) {
         // As a load does: the other arrays filled, then swapped in whole.
         auto other = Chart::Filled(9);
         // The time and reading arrays are swapped for those of another store, seed 9. The store
         // object itself stays the same.
         c.store->m_sampleTime.swap(other->m_sampleTime);
         c.store->m_reading.swap(other->m_reading);
     }},
    {"another store in its place",
     [](Chart& c) {
         // The old store is freed first, so the new one may take the same memory. A new store at
         // an old address must still be drawn anew.
         c.store.reset();
         c.store = Chart::Filled(5);
     }},
    {"rises drawn instead", [](Chart& c) { DrawRises(c); }},
};

TEST(CurveCache, RedrawAfterEachChangeEqualsEverySegment) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        Chart chart;
        // The first drawing fills the kept curves. The second, `before`, is then drawn from them.
        chart.Draw(CurveDrawing::PerColumn);
        const std::vector<COLORREF> before = chart.Draw(CurveDrawing::PerColumn);
        change.apply(chart);
        const std::vector<COLORREF> kept = chart.Draw(CurveDrawing::PerColumn);
        const std::vector<COLORREF> fresh = chart.Draw(CurveDrawing::EverySegment);
        // Kept curves must give exactly the fresh picture. Comparing `before` with `fresh` then
        // shows the change really mattered.
        EXPECT_EQ(Differing(kept, fresh), 0);
        // A picture that moved on is what catches curves kept too long.
        if (change.picture_changes)
            EXPECT_GT(Differing(before, fresh), 0);
        else
            EXPECT_EQ(Differing(before, fresh), 0);
    }
}

// Back from another view: the rises gone, a channel shown again, the first scale again.
TEST(CurveCache, ReturningToAnEarlierViewDrawsItAgain) {
    Chart chart;
    const std::vector<COLORREF> first = chart.Draw(CurveDrawing::PerColumn);
    DrawRises(chart);
    chart.store->m_channelShown[0] = 0;
    chart.state.m_tempPerDivision = 5.0f;
    EXPECT_GT(Differing(first, chart.Draw(CurveDrawing::PerColumn)), 0);
    // The same row pointer with new contents, 70 everywhere. Curves kept for the old rises must
    // not be reused.
    chart.rises.assign(chart.rises.size(), 70.0f); // other rises in the same rows
    const std::vector<COLORREF> other = chart.Draw(CurveDrawing::PerColumn);
    EXPECT_EQ(Differing(other, chart.Draw(CurveDrawing::EverySegment)), 0);
    // Clearing `m_curveRows` draws readings again. Together with channel 0 shown and 10 per
    // division restored, the picture must equal the first one.
    chart.state.m_curveRows = nullptr;
    chart.store->m_channelShown[0] = 1;
    chart.state.m_tempPerDivision = 10.0f;
    EXPECT_EQ(Differing(first, chart.Draw(CurveDrawing::PerColumn)), 0);
}

// Reads through a const reference leave both stamps alone. Each kind of write through a non-const
// reference (`Reading`, `operator[]`, `data()`, `swap`) moves the stamp of the written array only.
TEST(SampleStamp, MovesOnWhateverMayWriteAndOnlyThen) {
    auto store = MakeStore(EvenTimes(10, 1));
    const CRecordingStore& read = *store;
    const CSampleStamp times = store->m_sampleTime.Stamp();
    const CSampleStamp readings = store->m_reading.Stamp();
    // The test expects the unwritten readings to read 0 and the times at 2 and 4 to read 2 and 4,
    // so the sum is 6.
    float sum = read.Reading(0, 3) + read.m_reading[5] + read.m_reading.data()[7];
    sum += static_cast<float>(read.m_sampleTime[2] + read.m_sampleTime.data()[4]);
    EXPECT_EQ(sum, 6.0f);
    EXPECT_EQ(store->m_sampleTime.Stamp(), times);
    EXPECT_EQ(store->m_reading.Stamp(), readings);

    const std::vector<std::function<void(CRecordingStore&)>> writes = {
        [](CRecordingStore& s) { s.Reading(1, 1) = 3.0f; },
        [](CRecordingStore& s) { s.m_reading[9] = 3.0f; },
        [](CRecordingStore& s) { s.m_reading.data()[0] = 3.0f; },
        [](CRecordingStore& s) {
            // Even a swap with a fresh array counts as a write.
            CSampleReadings other;
            s.m_reading.swap(other);
        },
    };
    for (const auto& write : writes) {
        const CSampleStamp was = store->m_reading.Stamp();
        write(*store);
        EXPECT_NE(store->m_reading.Stamp(), was);
        // Reading writes must not move the time stamp.
        EXPECT_EQ(store->m_sampleTime.Stamp(), times);
    }
    // A write through the times' non-const `operator[]` moves their stamp.
    store->m_sampleTime[0] = 1;
    EXPECT_NE(store->m_sampleTime.Stamp(), times);
    // Arrays are told apart even when each has had the same writes.
    EXPECT_NE(CSampleTimes().Stamp(), CSampleTimes().Stamp());
}

} // namespace
