// Time and temperature windows, fits, labels and the scale edit fields.
#include <gtest/gtest.h>

#include <iterator>

#include "chart/layout.h"
#include "chart/scale.h"
#include "chart_fixture.h"
#include "config/config.h"
#include "resources/resource.h"

namespace {

// A 230 × 230 chart window: one grid unit is 10 pixels.
CChartState TenPixelUnits() {
    CChartState state;
    state.m_chartRect = CRect(0, 0, 230, 230);
    RecomputeUnits(state);
    return state;
}

TEST(TimeFit, DurationChoosesUnitAndDivision) {
    struct Case {
        std::vector<int> times;
        int unit, perDivision;
    };
    const Case cases[] = {
        {{0, 45}, 1, 6},      {{0, 100}, 1, 10},    {{0, 101}, 60, 1},
        {{0, 6000}, 60, 10},  {{0, 6060}, 3600, 1}, {{0}, 1, 6}, // only sample 0
        {{0, 6059}, 3600, 1}, // 101 minutes begun: ten divisions of 10 would end before it
        {{0, 189}, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times.back());
        auto store = MakeStore(c.times);
        CChartState state;
        state.m_timeOffset = 177; // scrolled or followed on
        FitTimeScale(state, *store);
        EXPECT_EQ(state.m_timeUnit, c.unit);
        EXPECT_EQ(state.m_timePerDivision, c.perDivision);
        // The window shows the recording from its start to its newest sample.
        EXPECT_EQ(state.m_timeOffset, 0);
        EXPECT_GE(TimeEnd(state), c.times.back());
    }
}

// The one step the window and qmx-cli chart and report take after reading a file.
TEST(OpenedRecording, GroupCountFromTheLastUsedChannelThenBothFits) {
    struct Case {
        std::vector<int> used;
        int groups; // with 5 before
    };
    const Case cases[] = {{{3}, 1}, {{3, 17}, 3}, {{63}, 8}, {{}, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        auto store = MakeStore({0, 3000, 6000});
        for (int channel : c.used)
            SetChannel(*store, channel, {-12.5f, 87.0f, 20.0f});
        SetGroupCount(5);
        CChartState state;
        PrepareOpenedRecording(state, *store);
        EXPECT_EQ(g_groupCount, c.groups);
        EXPECT_EQ(state.m_timeUnit, 60); // 100 minutes: ten divisions of 10
        EXPECT_EQ(state.m_timePerDivision, 10);
        // The readings give the window, -13 … 87; without any it is 0 … 100.
        EXPECT_EQ(state.m_tempBottom, c.used.empty() ? 0 : -13);
        EXPECT_FLOAT_EQ(state.m_tempPerDivision, 10.0f);
    }
    SetGroupCount(1);
}

TEST(TemperatureFit, ShownReadingsChooseBottomAndDivision) {
    struct Case {
        const char* name;
        std::vector<float> readings; // channel 0, shown; the last is the newest sample
        int bottom;
        float perDivision;
    };
    const Case cases[] = {
        {"21.3 to 85.2", {21.3f, 50.0f, 85.2f, 999.0f}, 20, 7.0f},
        // Every scanned reading lies inside the window, whatever side of 0 or 400 it is on.
        {"all negative", {-20.0f, -5.5f, -80.0f, -1.0f}, -80, 8.0f},
        {"just below zero", {-0.05f, -0.02f, 0.0f}, -1, 1.0f},
        {"all at 400 or above", {400.0f, 700.0f, 0.0f}, 399, 31.0f},
        {"the whole drawable band", {-100.0f, 1000.0f, 0.0f}, -100, 110.0f},
        {"status codes ignored", {30.0f, kReadingOver, kReadingError, 40.0f, 0.0f}, 29, 2.0f},
        {"only sample 0", {55.0f}, 0, 10.0f},
        {"nothing drawable", {1000.5f, kReadingError, 0.0f}, 0, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = MakeStore(EvenTimes(static_cast<int>(c.readings.size()), 1));
        SetChannel(*store, 0, c.readings);
        SetChannel(*store, 1, std::vector<float>(c.readings.size(), 900.0f), false); // hidden
        CChartState state;
        FitTemperatureScale(state, *store);
        EXPECT_EQ(state.m_tempBottom, c.bottom);
        EXPECT_FLOAT_EQ(state.m_tempPerDivision, c.perDivision);
        const float top = static_cast<float>(state.m_tempBottom) + 10 * state.m_tempPerDivision;
        for (std::size_t k = 0; k + 1 < c.readings.size(); ++k)
            if (IsDrawable(c.readings[k])) {
                EXPECT_GE(c.readings[k], static_cast<float>(state.m_tempBottom));
                EXPECT_LE(c.readings[k], top);
            }
        // The fields can show it: tenths of a degree and the bottom inside their ranges.
        EXPECT_LE(static_cast<int>(10 * state.m_tempPerDivision), kTempDivFieldHigh);
        EXPECT_GE(state.m_tempBottom, kTempBottomFieldLow);
    }
}

TEST(VisibleRange, FirstSampleInsideToFirstSampleAtOrAfterTheEnd) {
    auto store = MakeStore(EvenTimes(11, 10)); // 0, 10, …, 100; N = 10
    struct Case {
        int offset, end, first, last;
    };
    const Case cases[] = {
        {25, 55, 3, 6},    // a sample beyond the window closes the curve
        {0, 1000, 0, 10},  // the whole recording
        {30, 60, 3, 6},    // samples exactly on both edges
        {95, 200, 10, 10}, // only the newest sample is later: nothing inside
        {500, 800, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const CVisibleRange range = VisibleRange(*store, c.offset, c.end);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
    auto single = MakeStore({0});
    EXPECT_EQ(VisibleRange(*single, 0, 300).first, 0);
    EXPECT_EQ(VisibleRange(*single, 0, 300).last, 0);
}

TEST(Mapping, TimeAndReadingToPixels) {
    CChartState state = TenPixelUnits(); // 300 s window, 0 to 100 degrees
    EXPECT_EQ(TimeToX(state, 0), 20);
    EXPECT_EQ(TimeToX(state, 150), 120);
    EXPECT_EQ(TimeToX(state, 300), 220);
    EXPECT_EQ(TimeToX(state, 600), 420); // right of the plot, not clamped
    state.m_timeOffset = 60;
    EXPECT_EQ(TimeToX(state, 90), 40);

    const CTempWindow w = TempWindowOf(state, 0, 230);
    EXPECT_EQ(ReadingToY(w, 0.0f), 210);
    EXPECT_EQ(ReadingToY(w, 50.0f), 110);
    EXPECT_EQ(ReadingToY(w, 150.0f), 10); // above the window: on the top edge
    EXPECT_EQ(ReadingToY(w, -50.0f), 210);
    state.m_channelShift[3] = 20.0f; // drawn as if the bottom were −20
    EXPECT_EQ(ReadingToY(TempWindowOf(state, 3, 230), 30.0f), 110);
}

TEST(Mapping, ZeroDivisionsDrawAsTheSmallestOnes) {
    CChartState state = TenPixelUnits();
    state.m_timePerDivision = 0;
    state.m_tempPerDivision = 0.0f;
    EXPECT_EQ(TimeSpan(state), 10);
    EXPECT_EQ(TimeToX(state, 5), 120);
    const CTempWindow w = TempWindowOf(state, 0, 230);
    EXPECT_EQ(ReadingToY(w, 0.5f), 110);
    EXPECT_EQ(ReadingToY(w, 500.0f), 10);
    state.m_timePerDivision = -4; // a signed field can hold it
    EXPECT_EQ(TimeEnd(state), 10);
}

// Each grid line's label is its value; the division sizes stand apart with their units, so
// "7.5 °C/div" is never read as a temperature on the axis.
TEST(Labels, GridLinesCarryTheirValuesAndDivisionsTheirUnits) {
    CChartState state;
    state.m_timeOffset = 3725;
    state.m_timePerDivision = 2;
    state.m_timeUnit = 3600;
    state.m_tempBottom = -20;
    state.m_tempPerDivision = 7.5f;
    state.m_timeEnd = TimeEnd(state);
    EXPECT_EQ(TimeUnitStringId(1), IDS_UNIT_SECONDS);
    EXPECT_EQ(TimeUnitStringId(60), IDS_UNIT_MINUTES);
    EXPECT_EQ(TimeUnitStringId(3600), IDS_UNIT_HOURS);
    const auto labels = ChartLabels(state, "h");
    using A = CChartLabel::Align;
    const struct {
        const char* text;
        float i, j;
        A align;
        bool middle;
    } expected[] = {
        {"01:02:05", 2, 1.85f, A::kCentre, false},
        {"05:02:05", 6, 1.85f, A::kCentre, false},
        {"09:02:05", 10, 1.85f, A::kCentre, false},
        {"13:02:05", 14, 1.85f, A::kCentre, false},
        {"17:02:05", 18, 1.85f, A::kCentre, false},
        {"21:02:05", 22.95f, 1.85f, A::kRight, false},
        {"-20.0", 1.85f, 2, A::kRight, true},
        {"-12.5", 1.85f, 4, A::kRight, true},
        {"-5.0", 1.85f, 6, A::kRight, true},
        {"2.5", 1.85f, 8, A::kRight, true},
        {"10.0", 1.85f, 10, A::kRight, true},
        {"17.5", 1.85f, 12, A::kRight, true},
        {"25.0", 1.85f, 14, A::kRight, true},
        {"32.5", 1.85f, 16, A::kRight, true},
        {"40.0", 1.85f, 18, A::kRight, true},
        {"47.5", 1.85f, 20, A::kRight, true},
        {"55.0", 1.85f, 22, A::kRight, true},
        {"7.5 \u00B0C/div", 0.15f, 1.05f, A::kLeft, false},
        {"2 h/div", 12, 1.05f, A::kCentre, false},
    };
    ASSERT_EQ(labels.size(), std::size(expected));
    for (std::size_t n = 0; n < labels.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(labels[n].text, expected[n].text);
        EXPECT_FLOAT_EQ(labels[n].i, expected[n].i);
        EXPECT_FLOAT_EQ(labels[n].j, expected[n].j);
        EXPECT_EQ(labels[n].align, expected[n].align);
        EXPECT_EQ(labels[n].middle, expected[n].middle);
    }
    // Whole degrees print without a decimal; the language's formats are used as given.
    state.m_tempBottom = 0;
    state.m_tempPerDivision = 10.0f;
    state.m_timeUnit = 1;
    state.m_timePerDivision = 30;
    const auto whole = ChartLabels(state, "\u79D2", {"%1 \u00B0C/\u683C", "%1 %2/\u683C"});
    EXPECT_EQ(whole[6].text, "0");
    EXPECT_EQ(whole[16].text, "100");
    EXPECT_EQ(whole[17].text, "10 \u00B0C/\u683C");
    EXPECT_EQ(whole[18].text, "30 \u79D2/\u683C");
}

CChartState TimeScale(int unit, int perDivision) {
    CChartState state;
    state.m_timeUnit = unit;
    state.m_timePerDivision = perDivision;
    return state;
}

TEST(ScaleFields, FirstNotificationOnlySetsTheReadyFlag) {
    CChartState state;
    EXPECT_FALSE(ScaleFieldReady(state.m_tempBottomReady));
    EXPECT_TRUE(ScaleFieldReady(state.m_tempBottomReady));
    EXPECT_TRUE(ScaleFieldReady(state.m_tempBottomReady));
    EXPECT_FALSE(ScaleFieldReady(state.m_timeDivReady)); // each field has its own flag
}

TEST(ScaleFields, BottomAndTenthsOfADegreeInsideTheirRangesOnly) {
    CChartState state;
    EXPECT_TRUE(SetTempBottomFromField(state, -35));
    EXPECT_EQ(state.m_tempBottom, -35);
    EXPECT_TRUE(SetTempDivFromField(state, 75));
    EXPECT_FLOAT_EQ(state.m_tempPerDivision, 7.5f);
    EXPECT_TRUE(SetTempDivFromField(state, 1100));
    EXPECT_FLOAT_EQ(state.m_tempPerDivision, 110.0f);
    // What the spin would refuse changes nothing.
    for (int refused : {0, -5, 1101}) {
        EXPECT_FALSE(SetTempDivFromField(state, refused)) << refused;
        EXPECT_FLOAT_EQ(state.m_tempPerDivision, 110.0f);
    }
    for (int refused : {-101, 1001}) {
        EXPECT_FALSE(SetTempBottomFromField(state, refused)) << refused;
        EXPECT_EQ(state.m_tempBottom, -35);
    }
}

TEST(ScaleFields, ArrowPastAnEndOfTheRangeGoesOnIntoTheNextUnit) {
    const struct {
        int unit, per, direction;
        int unitAfter, perAfter; // 0: nothing changes
    } cases[] = {
        {60, 1, -1, 1, 60}, {3600, 1, -1, 60, 60},   {1, 60, +1, 60, 1}, {60, 60, +1, 3600, 1},
        {1, 1, -1, 0, 0},   {3600, 10000, +1, 0, 0}, {60, 30, -1, 0, 0}, {60, 30, +1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.per << " x " << c.unit << " " << c.direction);
        CChartState state = TimeScale(c.unit, c.per);
        const CTimeDivCascade r = StepTimeDivPastEnd(state, c.direction);
        EXPECT_EQ(r.setLabel, c.unitAfter != 0);
        if (!c.unitAfter) {
            EXPECT_EQ(state.m_timeUnit, c.unit);
            EXPECT_EQ(state.m_timePerDivision, c.per);
            continue;
        }
        EXPECT_EQ(state.m_timeUnit, c.unitAfter);
        EXPECT_EQ(state.m_timePerDivision, c.perAfter);
        EXPECT_EQ(r.labelId, TimeUnitStringId(c.unitAfter));
        EXPECT_EQ(r.spinHigh, TimeDivFieldHigh(c.unitAfter));
        EXPECT_EQ(r.spinPos, c.perAfter);
        EXPECT_EQ(c.unit * c.per, c.unitAfter * c.perAfter); // the seconds are kept
    }
}

TEST(ScaleFields, TimeDivisionUnitCascade) {
    struct Case {
        int unitBefore, perBefore, n;
        int unitAfter, perAfter;
        unsigned label; // 0: label untouched
        int spinHigh;   // 0: spin untouched
    };
    const Case cases[] = {
        {3600, 2, 1, 60, 60, IDS_UNIT_MINUTES, 60},
        {60, 2, 1, 1, 60, IDS_UNIT_SECONDS, 60},
        {1, 2, 1, 1, 1, IDS_UNIT_SECONDS, 0},
        {1, 59, 60, 60, 1, IDS_UNIT_MINUTES, 60},
        {60, 59, 60, 3600, 1, IDS_UNIT_HOURS, 10000},
        {3600, 59, 60, 3600, 60, IDS_UNIT_HOURS, 0},
        {60, 1, 1, 60, 1, 0, 0},    // 1 without a direction: the spin's own rewrite
        {60, 61, 60, 60, 60, 0, 0}, // 60 going down
        {60, 5, 7, 60, 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unitBefore << " " << c.perBefore << "->" << c.n);
        CChartState state = TimeScale(c.unitBefore, c.perBefore);
        const CTimeDivCascade r = SetTimeDivFromField(state, c.n);
        EXPECT_EQ(state.m_timeUnit, c.unitAfter);
        EXPECT_EQ(state.m_timePerDivision, c.perAfter);
        EXPECT_EQ(r.setLabel, c.label != 0);
        if (c.label) {
            EXPECT_EQ(r.labelId, c.label);
        }
        EXPECT_EQ(r.setSpin, c.spinHigh != 0);
        if (c.spinHigh) {
            EXPECT_EQ(r.spinLow, 1);
            EXPECT_EQ(r.spinHigh, c.spinHigh);
            EXPECT_EQ(r.spinPos, c.perAfter);
        }
        EXPECT_FALSE(r.refused);
        // The spin's rewrite of the field finds no direction and cascades no further.
        const CChartState before = state;
        EXPECT_FALSE(SetTimeDivFromField(state, state.m_timePerDivision).setLabel);
        EXPECT_EQ(state.m_timeUnit, before.m_timeUnit);
    }
}

TEST(ScaleFields, TimeDivisionOutsideItsRangeIsRefused) {
    const struct { int unit, n; } cases[] = {{1, 0}, {60, 0}, {1, 61}, {60, -3}, {3600, 10001}};
    for (const auto& c : cases) {
        CChartState state = TimeScale(c.unit, 5);
        EXPECT_TRUE(SetTimeDivFromField(state, c.n).refused) << c.unit << " " << c.n;
        EXPECT_EQ(state.m_timePerDivision, 5);
        EXPECT_EQ(state.m_timeUnit, c.unit);
    }
}

} // namespace
