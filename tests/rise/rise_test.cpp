#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "rise/rise_setup.h"
#include "rise/rise_tracker.h"
#include "support/curves.h"

namespace {

using namespace rise_test;

struct Code {
    int channel;
    double minute;
    float code;
};

struct SteadyCase {
    const char* name;
    std::vector<double> minutes;
    std::vector<Curve> curves;
    std::uint64_t ambient;
    const char* rule;
    std::optional<double> steadyMinute;
    std::vector<Code> codes = {};
    std::uint64_t watched = 0;
};

// Minute of the first whole-minute sample on or after the first-order curve's steady time:
// F e^(-t/tau) (e^(span/tau) - 1) <= D.
double FirstOrderSteady(double final, double tau, double span, double d) {
    return std::ceil(tau * std::log(final * (std::exp(span / tau) - 1.0) / d));
}

TEST(RiseSteady, CurvesAreSteadyWhenTheirRuleIsFirstMet) {
    const Curve ambient = Constant(20.0);
    const Curve ramp = Ramp(20.0, 0.1, 300.0); // 30 K in 300 min, then flat
    const SteadyCase cases[] = {
        // Change over W: the window's overlap with the ramp must fall to D / slope = 20 min.
        {"ramp 2/60", Minutes(0, 480), {ambient, ramp}, 0b1, "2/60", 340.0},
        // Readings at t, t-10, t-20 span 20 min: 10 min of ramp at most.
        {"ramp 3x10:1", Minutes(0, 480), {ambient, ramp}, 0b1, "3x10:1", 310.0},
        // Creep of 0.01 K/min after the ramp: 0.09 o + 0.6 <= 2 for an overlap o <= 15.
        {"creep 3x30:2",
         Minutes(0, 480),
         {ambient, RampThenCreep(20.0, 0.1, 300.0, 0.01)},
         0b1,
         "3x30:2",
         345.0},
        {"creep 3x30:2:rising",
         Minutes(0, 480),
         {ambient, RampThenCreep(20.0, 0.1, 300.0, 0.01)},
         0b1,
         "3x30:2:rising",
         std::nullopt},
        // Falling 0.01 K/min after the peak: the middle reading is no higher than the first
        // once the first lies at most 1.36 min before the peak.
        {"peak ul1029",
         Minutes(0, 480),
         {ambient, RampThenCreep(20.0, 0.1, 300.0, -0.01)},
         0b1,
         "ul1029",
         329.0},
        // Two ambients drifting apart keep their mean at 20; the first alone would give 328.
        {"mean ambient 2/60",
         Minutes(0, 480),
         {[](double m) { return static_cast<float>(20.0 + 0.02 * m); },
          [](double m) { return static_cast<float>(20.0 - 0.02 * m); }, ramp},
         0b11,
         "2/60",
         340.0},
        // No rise at 340 (code on the channel), 341 (code on the ambient), nor at 342 (its
        // reading 60 min before has a code); a code above any limit changes no maximum.
        {"status codes 2/60",
         Minutes(0, 480),
         {ambient, ramp},
         0b1,
         "2/60",
         343.0,
         {{1, 340.0, kReadingError},
          {0, 341.0, kReadingCode7777},
          {1, 282.0, kReadingOver},
          {1, 100.0, kReadingOver}}},
        // A pause from 200 to 330 min: until 390 the sample 60 min back is the one at 200.
        {"pause 2/60",
         Join(Minutes(0, 200), Minutes(330, 480)),
         {ambient, ramp},
         0b1,
         "2/60",
         390.0},
        {"first order 3x30:2",
         Minutes(0, 600),
         {ambient, FirstOrder(20.0, 50.0, 60.0)},
         0b1,
         "3x30:2",
         FirstOrderSteady(50.0, 60.0, 60.0, 2.0)},
        {"first order 1/15",
         Minutes(0, 600),
         {ambient, FirstOrder(20.0, 50.0, 60.0)},
         0b1,
         "1/15",
         FirstOrderSteady(50.0, 60.0, 15.0, 1.0)},
        // Every watched channel must be steady: the later ramp decides unless only the first
        // is watched.
        {"two channels 2/60",
         Minutes(0, 600),
         {ambient, ramp, Ramp(20.0, 0.1, 400.0)},
         0b1,
         "2/60",
         440.0},
        {"two channels, one watched",
         Minutes(0, 600),
         {ambient, ramp, Ramp(20.0, 0.1, 400.0)},
         0b1,
         "2/60",
         340.0,
         {},
         0b10},
        // Without an ambient the rule follows the temperatures.
        {"no ambient 2/60", Minutes(0, 480), {ramp}, 0, "2/60", 340.0},
        {"never long enough", Minutes(0, 50), {ambient, Constant(30.0)}, 0b1, "2/60", std::nullopt},
    };
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = Recording(c.minutes, c.curves);
        for (const Code& code : c.codes)
            store->Reading(code.channel, SampleAt(*store, code.minute)) = code.code;
        CRiseSetup setup;
        setup.ambient = c.ambient;
        setup.watched = c.watched;
        std::string error;
        ASSERT_TRUE(ParseSteadyRule(c.rule, &setup.rule, &error)) << error;
        ASSERT_EQ(CheckSetup(setup, store->m_channelUsed), "");
        const CRiseSummary s = Summarise(*store, setup, {});
        if (c.steadyMinute) {
            ASSERT_TRUE(s.steadyAt.has_value());
            EXPECT_EQ(*s.steadyAt, std::lround(*c.steadyMinute * 60.0));
            ASSERT_EQ(s.events.size(), 1u);
            EXPECT_EQ(s.events[0].kind, RiseEventKind::kSteady);
            EXPECT_EQ(s.events[0].time, *s.steadyAt);
        } else {
            EXPECT_FALSE(s.steadyAt.has_value()) << *s.steadyAt;
            EXPECT_TRUE(s.events.empty());
        }
    }
}

TEST(RiseSteady, StatusCodesChangeNoMaximumAndRampsPeakWhenTheyStop) {
    auto store = Recording(Minutes(0, 480), {Constant(20.0), Ramp(20.0, 0.1, 300.0)});
    store->Reading(1, SampleAt(*store, 100.0)) = kReadingOver;
    store->Reading(0, SampleAt(*store, 120.0)) = kReadingError;
    CRiseSetup setup;
    setup.ambient = 0b1;
    const CRiseSummary s = Summarise(*store, setup, {});
    EXPECT_NEAR(s.channel[1].max, 50.0, 1e-4);
    EXPECT_EQ(s.channel[1].maxAt, 300 * 60);
    EXPECT_NEAR(s.channel[1].maxRise, 30.0, 1e-4);
    EXPECT_EQ(s.channel[1].maxRiseAt, 300 * 60);
    EXPECT_FALSE(s.channel[0].anyRise); // the ambient has no rise of its own
    EXPECT_NEAR(*s.ambientEnd, 20.0, 1e-9);
    EXPECT_EQ(s.duration, 480 * 60);
}

// Up 0.1 K/min to 50 °C at 300 min, back down to 20 °C at 600 min.
float Triangle(double m) { return static_cast<float>(20.0 + 0.1 * (m <= 300.0 ? m : 600.0 - m)); }

std::unique_ptr<CRecordingStore> TriangleRecording() {
    auto store = Recording(Minutes(0, 600),
                           {Constant(20.0), Triangle, Ramp(20.0, 0.1, 253.0), Constant(25.0)});
    store->Reading(1, SampleAt(*store, 100.0)) = kReadingOver;
    for (int k = 0; k <= store->m_lastIndex; ++k)
        store->Reading(3, k) = kReadingError; // a channel that never reads
    return store;
}

CRiseSetup TriangleSetup() {
    CRiseSetup setup;
    setup.ambient = 0b1;
    setup.maxTemp[1] = 45.0;
    setup.maxRise[1] = 28.0;
    setup.maxTemp[2] = 45.3; // exactly its maximum: within the limit
    setup.maxTemp[3] = 40.0; // status codes above it are no temperatures
    return setup;
}

TEST(RiseLimits, CrossingsAndReturnsAreEventsAndDecideTheVerdict) {
    auto store = TriangleRecording();
    std::vector<CRiseEvent> told(2);
    told[0].time = 260 * 60;
    told[0].text = "door opened";
    told[1].time = 5 * 60; // a limit event of an old setup is made again from the samples
    told[1].kind = RiseEventKind::kLimitCrossed;
    told[1].channel = 2;
    const CRiseSummary s = Summarise(*store, TriangleSetup(), told);

    struct Expected {
        int minute;
        RiseEventKind kind;
        int channel;
        double value;
    };
    const Expected expected[] = {
        {251, RiseEventKind::kLimitCrossed, 1, 45.1},
        {260, RiseEventKind::kNote, -1, 0.0},
        {281, RiseEventKind::kRiseLimitCrossed, 1, 28.1},
        {320, RiseEventKind::kRiseLimitBack, 1, 28.0},
        {350, RiseEventKind::kLimitBack, 1, 45.0},
    };
    ASSERT_EQ(s.events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.events[i].time, expected[i].minute * 60);
        EXPECT_EQ(s.events[i].kind, expected[i].kind);
        EXPECT_EQ(s.events[i].channel, expected[i].channel);
        EXPECT_NEAR(s.events[i].value, expected[i].value, 1e-4);
    }
    EXPECT_EQ(s.events[1].text, "door opened");
    EXPECT_FALSE(s.pass);
    EXPECT_TRUE(s.channel[1].exceeded);
    EXPECT_FALSE(s.channel[2].exceeded);
    EXPECT_FALSE(s.channel[3].exceeded);
    EXPECT_FALSE(s.channel[3].anyValue);

    CRiseSetup relaxed = TriangleSetup();
    relaxed.maxTemp[1] = 50.0;
    relaxed.maxRise[1] = 30.0;
    const CRiseSummary unchecked = Summarise(*store, relaxed, {});
    EXPECT_TRUE(unchecked.events.empty());
    // Channel 4 never read: its limit was never checked, so the test is not passed.
    EXPECT_FALSE(unchecked.pass);
    EXPECT_EQ(ResultOf(relaxed, unchecked.channel[3], 3), ChannelResult::kNoReading);
    EXPECT_EQ(ResultOf(relaxed, unchecked.channel[1], 1), ChannelResult::kPass);
    EXPECT_EQ(ResultOf(relaxed, unchecked.channel[0], 0), ChannelResult::kNoLimit);
    relaxed.maxTemp[3].reset();
    EXPECT_TRUE(Summarise(*store, relaxed, {}).pass);
}

TEST(RiseTracker, SampleBySampleComesToTheSummary) {
    auto whole = TriangleRecording();
    CRiseSetup setup = TriangleSetup();
    setup.rule = {CSteadyRule::kChange, 2.0, 3600, 0, 0, false};
    setup.watched = 0b100;
    setup.maxTemp[1] = 48.0;
    const CRiseSummary s = Summarise(*whole, setup, {});
    EXPECT_EQ(s.steadyAt, 293 * 60); // channel 3's ramp ends at 253 min
    EXPECT_EQ(s.events.size(), 5u);
    CRiseTracker live(setup);
    const int last = whole->m_lastIndex;
    for (int k = 0; k <= last; ++k) {
        whole->m_lastIndex = k;
        live.Advance(*whole);
    }
    EXPECT_EQ(live.Events(), s.events);
    EXPECT_EQ(live.SteadyAt(), s.steadyAt);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(live.Channel(c).max, s.channel[c].max);
        EXPECT_EQ(live.Channel(c).maxRiseAt, s.channel[c].maxRiseAt);
    }
    EXPECT_NEAR(*live.Channel(1).rise, 0.0, 1e-4);
    // A new recording in the same store starts the test over.
    whole->m_lastIndex = 10;
    live.Advance(*whole);
    EXPECT_TRUE(live.Events().empty());
    EXPECT_FALSE(live.SteadyAt().has_value());
    EXPECT_NEAR(live.Channel(1).max, 21.0, 1e-4);
}

TEST(SteadyRule, TextsOfBothFormsAndThePresets) {
    struct Case {
        const char* text;
        std::optional<CSteadyRule> rule;
        const char* formatted;
    };
    const Case cases[] = {
        {"2/60", CSteadyRule{CSteadyRule::kChange, 2.0, 3600, 0, 0, false}, "2/60"},
        {"0.5/0.25", CSteadyRule{CSteadyRule::kChange, 0.5, 15, 0, 0, false}, "0.5/0.25"},
        {"3x30:2:rising", CSteadyRule{CSteadyRule::kReadings, 2.0, 0, 3, 1800, true},
         "3x30:2:rising"},
        {"3x5:1", CSteadyRule{CSteadyRule::kReadings, 1.0, 0, 3, 300, false}, "3x5:1"},
        {"ul1029", CSteadyRule{CSteadyRule::kReadings, kNoChangeBound, 0, 3, 900, true},
         "3x15:-:rising"},
        {"iec60598", CSteadyRule{CSteadyRule::kChange, 1.0, 3600, 0, 0, false}, "1/60"},
        {"3x15:-", std::nullopt, ""}, // no bound needs "not rising"
        {"2/0", std::nullopt, ""},
        {"-1/60", std::nullopt, ""},
        {"2/60x", std::nullopt, ""},
        {"1x30:2", std::nullopt, ""},
        {"17x30:2", std::nullopt, ""},
        {"3x30:2:falling", std::nullopt, ""},
        {"3x30:2:", std::nullopt, ""},
        {"3x30", std::nullopt, ""},
        {"2/20000", std::nullopt, ""}, // more than a week
        {"nan/60", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CSteadyRule rule;
        std::string error;
        const bool ok = ParseSteadyRule(c.text, &rule, &error);
        ASSERT_EQ(ok, c.rule.has_value());
        if (!ok) {
            EXPECT_NE(error, "");
            continue;
        }
        EXPECT_EQ(rule, *c.rule);
        EXPECT_EQ(FormatSteadyRule(rule), c.formatted);
        CSteadyRule again;
        ASSERT_TRUE(ParseSteadyRule(FormatSteadyRule(rule), &again, &error));
        EXPECT_EQ(again, rule);
    }
}

TEST(RiseSetup, CheckNamesWhatCannotBeUsed) {
    std::int32_t used[kMaxChannels] = {1, 1, 1};
    struct Case {
        std::function<void(CRiseSetup&)> change;
        const char* error; // a piece of the message; "" when the setup is fine
    };
    const Case cases[] = {
        {[](CRiseSetup& s) { s.ambient = 0b1; }, ""},
        {[](CRiseSetup& s) { s.ambient = 0b1000; }, "ambient channel 4"},
        {[](CRiseSetup& s) { s.maxTemp[5] = 80.0; }, "channel 6, which is not used"},
        {[](CRiseSetup& s) { s.maxRise[1] = 40.0; }, "needs an ambient"},
        {[](CRiseSetup& s) {
             s.ambient = 0b1;
             s.maxRise[0] = 40.0;
         },
         "ambient channel"},
        {[](CRiseSetup& s) {
             s.ambient = 0b111;
             s.rule.form = CSteadyRule::kChange;
             s.rule.maxChange = 2.0;
             s.rule.windowSeconds = 60;
         },
         "watches no used channel"},
        {[](CRiseSetup& s) { s.stopWhenSteady = true; }, "needs a steady-state rule"},
        {[](CRiseSetup& s) {
             s.rule.form = CSteadyRule::kReadings;
             s.rule.readings = 40;
         },
         "out of range"},
    };
    for (const Case& c : cases) {
        CRiseSetup setup;
        c.change(setup);
        const std::string error = CheckSetup(setup, used);
        SCOPED_TRACE(error);
        if (!*c.error)
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos);
    }
}

} // namespace
