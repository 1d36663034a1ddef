#include "acquisition/sampling_thread.h"

#include <gtest/gtest.h>

#include <optional>

#include "acquisition/mailbox.h"
#include "acquisition/store.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "link/sim_peer.h"
#include "manual_clock.h"

namespace {

struct Sample {
    std::int32_t time = 0;
    float values[kMaxChannels] = {};
};

// The sampling thread against qmx-sim on a pseudo-terminal, on a clock the test moves.
class SamplingThreadTest : public ::testing::Test {
protected:
    void Begin(std::vector<std::string> simArgs, int model, int groups, int interval,
               int hour = 8, int minute = 0, int second = 0) {
        m_clock.emplace(hour, minute, second);
        m_clock->SetEndedCheck([] { return !SamplingThreadAlive(); });
        m_sim.emplace(simArgs);
        ASSERT_FALSE(m_sim->Path().empty()) << "qmx-sim did not start";
        g_serialPort.Close();
        g_serialPort.m_portName = m_sim->Path();
        g_serialPort.m_baud = 2400;
        g_serialPort.m_readExtraPolls = 20; // silence costs less; the budget is not tested here
        ASSERT_EQ(g_serialPort.Open(), 1);
        g_instrumentType = model;
        g_groupCount = groups;
        g_sampleInterval = interval;
        g_channelMask = 0xFFFF;
        g_sampleMailbox.ClearFull();
        platform::SetClock(&*m_clock);
        StartSamplingThread();
        ASSERT_TRUE(m_clock->WaitUntilSleeping());
    }

    void TearDown() override { End(); }

    // Stops the thread, lets it finish, and closes the port.
    void End() {
        g_samplingRunning = 0;
        if (m_clock)
            m_clock->Release();
        EXPECT_TRUE(WaitForSamplingThread(10000));
        platform::SetClock(nullptr);
        g_serialPort.Close();
        g_serialPort.m_readExtraPolls = 100;
        g_sampleMailbox.ClearFull();
    }

    // Runs the clock to the given second of the recording (plus the last poll's slack).
    void RunToSecond(int second) { ASSERT_TRUE(m_clock->RunUntil(StartMs() + second * 1000LL + 999)); }

    std::optional<Sample> Take() {
        if (!g_sampleMailbox.IsFull())
            return std::nullopt;
        Sample s;
        g_sampleMailbox.Take(s.time, s.values);
        return s;
    }

    long long StartMs() const { return m_startMs; }

    std::optional<ManualClock> m_clock;
    std::optional<SimPeer> m_sim;
    long long m_startMs = 0;
};

struct ModelCase {
    const char* tag;
    int model;
    int groups;
    int channels;
};

TEST_F(SamplingThreadTest, SamplesEveryIntervalWithEachModelsReadings) {
    const ModelCase cases[] = {{"QM-1", kModelQM1, 1, 8}, {"QM-2", kModelQM2, 2, 16},
                               {"QM-X", kModelQMX, 3, 24}};
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.tag);
        Begin({"--model", c.tag, "--groups", std::to_string(c.groups), "--status", "2=7777"},
              c.model, c.groups, 10);
        m_startMs = m_clock->NowMs();
        for (int i = 1; i <= 3; ++i) {
            RunToSecond(10 * i);
            std::optional<Sample> s = Take();
            ASSERT_TRUE(s) << "sample " << i;
            EXPECT_EQ(s->time, 10 * i);
            EXPECT_EQ(s->values[1], kReadingCode7777);
            // The simulator's channels differ by 5 degrees.
            EXPECT_NEAR(s->values[2] - s->values[0], 10.0f, 0.01f);
            EXPECT_NEAR(s->values[c.channels - 1] - s->values[0], 5.0f * (c.channels - 1), 0.01f);
            for (int ch = c.channels; ch < kMaxChannels; ++ch)
                EXPECT_EQ(s->values[ch], 0.0f) << "slot " << ch << " beyond the model";
        }
        End();
        m_clock.reset();
        m_sim.reset();
    }
}

TEST_F(SamplingThreadTest, TimesKeepIncreasingAcrossMidnight) {
    Begin({"--model", "QM-X"}, kModelQMX, 1, 10, 23, 59, 35);
    m_startMs = m_clock->NowMs();
    for (int i = 1; i <= 5; ++i) {
        RunToSecond(10 * i);
        std::optional<Sample> s = Take();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->time, 10 * i);
    }
}

TEST_F(SamplingThreadTest, PausedTimeCountsAndResumeSamplesWithinASecondAndAHalf) {
    Begin({"--model", "QM-2"}, kModelQM2, 2, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    ASSERT_TRUE(Take());
    const long long pausedAt = m_clock->NowMs();
    g_samplingPaused = 1;
    ASSERT_TRUE(m_clock->RunFor(60000));
    EXPECT_FALSE(Take()) << "no sample while paused";
    g_samplingPaused = 0;
    ASSERT_TRUE(m_clock->RunFor(1500));
    std::optional<Sample> s = Take();
    ASSERT_TRUE(s) << "no sample within 1.5 s of Resume";
    const long long wall = (m_clock->NowMs() - pausedAt) / 1000;
    EXPECT_GE(s->time, 10 + 60);
    EXPECT_LE(s->time, 10 + wall + 1);
}

TEST_F(SamplingThreadTest, WrongSumIsDroppedAndTheNextReadFollowsAtOnce) {
    Begin({"--model", "QM-2"}, kModelQM2, 2, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    ASSERT_TRUE(Take());
    ASSERT_EQ(m_sim->Command("fault wrong-sum 1").rfind("ok", 0), 0u);
    RunToSecond(20);
    std::optional<Sample> s = Take();
    ASSERT_TRUE(s) << "the retry did not follow at once";
    EXPECT_EQ(s->time, 20);
    RunToSecond(30);
    s = Take();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->time, 30);
}

TEST_F(SamplingThreadTest, ClearingRunningWhilePausedEndsAfterOneFinalRead) {
    Begin({"--model", "QM-X"}, kModelQMX, 1, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    ASSERT_TRUE(Take());
    g_samplingPaused = 1;
    ASSERT_TRUE(m_clock->RunFor(5000));
    ASSERT_FALSE(Take());
    g_samplingRunning = 0;
    m_clock->RunFor(1000); // ends early: the thread stops sleeping for good
    EXPECT_TRUE(WaitForSamplingThread(5000)) << "still running a second after the flag cleared";
    EXPECT_TRUE(Take()) << "the final read was not published";
    EXPECT_EQ(g_samplingPaused, 0);
}

TEST_F(SamplingThreadTest, SilentInstrumentIsRecoveredAndTimesStayTrue) {
    Begin({"--model", "QM-X", "--groups", "2"}, kModelQMX, 2, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    std::optional<Sample> first = Take();
    ASSERT_TRUE(first);
    // The read and three handshakes go unanswered, three attempts each.
    ASSERT_EQ(m_sim->Command("fault silent 12").rfind("ok", 0), 0u);
    RunToSecond(20);
    EXPECT_FALSE(Take()) << "published while the instrument was silent";
    ASSERT_TRUE(m_clock->RunFor(5000));
    std::optional<Sample> repeated = Take();
    ASSERT_TRUE(repeated) << "not recovered once the instrument answered";
    EXPECT_EQ(repeated->time, 20);
    EXPECT_EQ(repeated->values[0], first->values[0]) << "the last good readings are repeated";
    RunToSecond(30);
    std::optional<Sample> next = Take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->time, 30);
    EXPECT_NE(next->values[0], first->values[0]);
}

TEST_F(SamplingThreadTest, FirstReadFailingGivesErrorReadings) {
    Begin({"--model", "QM-2", "--fault", "silent:3"}, kModelQM2, 2, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(12);
    std::optional<Sample> s = Take();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->time, 10);
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(s->values[ch], kReadingError) << ch;
    RunToSecond(20);
    s = Take();
    ASSERT_TRUE(s);
    EXPECT_LT(s->values[0], 1000.0f) << "a good read afterwards gives readings";
}

} // namespace
