// The rise test following a live recording: the simulator's instrument heats in process, the
// sampling thread reads it on a clock the test moves, and the recording stops when steady.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "acquisition/mailbox.h"
#include "acquisition/recording_control.h"
#include "acquisition/sampling_thread.h"
#include "acquisition/store.h"
#include "rise/rise_tracker.h"
#include "support/in_process_line.h"
#include "support/manual_clock.h"

namespace {

class RiseLive : public ::testing::Test {
protected:
    void TearDown() override {
        g_samplingRunning = 0;
        m_clock.Release();
        EXPECT_TRUE(WaitForSamplingThread(10000));
        platform::SetClock(nullptr);
        m_instrument.line.Close();
        g_sampleMailbox.ClearFull();
    }

    ManualClock m_clock;
    InProcessInstrument m_instrument{kModelQMX, 1};
};

TEST_F(RiseLive, AHeatRunStopsTheSetTimeAfterItIsSteady) {
    constexpr double kTau = 600.0;  // seconds
    constexpr int kInterval = 10;   // seconds
    constexpr double kFinal = 35.0; // channel 8's rise, the largest of the group
    constexpr double kD = 2.0;      // K over
    constexpr int kWindow = 600;    // seconds
    constexpr int kAfter = 300;     // stop 5 minutes after steady state
    m_clock.SetEndedCheck([] { return !SamplingThreadAlive(); });
    m_instrument.line.SetHeat(kTau);
    m_instrument.line.SetReadExtraPolls(20);
    ASSERT_TRUE(m_instrument.Open());
    g_instrumentType = kModelQMX;
    g_groupCount = 1;
    g_sampleInterval = kInterval;
    g_sampleMailbox.ClearFull();
    platform::SetClock(&m_clock);

    auto store = std::make_unique<CRecordingStore>();
    for (int c = 0; c < 8; ++c)
        store->m_settingsChannelUsed[c] = 1; // Start records the selection it finds
    store->m_recordHours = 10.0f;
    // Sample 0, as Start takes it: the instrument's first reading starts its heating.
    std::uint8_t raw[2 * kMaxChannels + 8];
    ASSERT_EQ(m_instrument.link.ReadGroupReadings(raw, 1), 0);
    float zero[kMaxChannels];
    std::fill(std::begin(zero), std::end(zero), 20.0f);
    BeginLiveRecording(*store, zero);
    ASSERT_TRUE(StartSamplingThread(m_instrument.link, platform::Clock().Seconds()));
    ASSERT_TRUE(m_clock.WaitUntilSleeping());

    CRiseSetup setup;
    setup.ambient = 0b1;
    setup.rule = {CSteadyRule::kChange, kD, kWindow, 0, 0, false};
    setup.stopWhenSteady = true;
    setup.stopAfterSeconds = kAfter;
    CRiseTracker tracker(setup);
    for (int step = 0; step < 1000 && !tracker.StopDue(); ++step) {
        m_clock.Pass(kInterval * 1000);
        while (LiveUpdate(*store).sampleAdded) {
        }
        tracker.Advance(*store);
    }
    ASSERT_TRUE(tracker.SteadyAt().has_value());
    // Change over W of the largest rise: F e^(-t/tau) (e^(W/tau) - 1) <= D, with the readings'
    // tenths moving D by up to 0.1 either way.
    auto steadyFor = [&](double d) {
        return kTau * std::log(kFinal * (std::exp(kWindow / kTau) - 1.0) / d);
    };
    EXPECT_GE(*tracker.SteadyAt(), steadyFor(kD + 0.1));
    EXPECT_LE(*tracker.SteadyAt(), steadyFor(kD - 0.1) + kInterval);
    EXPECT_EQ(*tracker.SteadyAt() % kInterval, 0);
    // The recording ends with the sample the set time after steady state.
    EXPECT_EQ(store->m_sampleTime[store->m_lastIndex], *tracker.SteadyAt() + kAfter);
    ASSERT_EQ(tracker.Events().size(), 1u);
    EXPECT_EQ(tracker.Events()[0].kind, RiseEventKind::kSteady);
    // Channel 1 is the ambient: every other channel's rise nears its own final rise.
    EXPECT_NEAR(*tracker.Ambient(), 20.0, 1e-6);
    const double t = store->m_sampleTime[store->m_lastIndex];
    for (int c = 1; c < 8; ++c)
        EXPECT_NEAR(*tracker.Channel(c).rise, 5.0 * c * (1.0 - std::exp(-t / kTau)), 0.051) << c;
}

} // namespace
