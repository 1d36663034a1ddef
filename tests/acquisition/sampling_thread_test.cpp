#include "acquisition/sampling_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

#include "acquisition/mailbox.h"
#include "acquisition/store.h"
#include "config/config.h"
#include "link/instrument_link.h"
#include "platform/core/paths.h"
#include "support/in_process_line.h"
#include "support/manual_clock.h"

namespace {

struct Sample {
    std::int32_t time = 0;
    float values[kMaxChannels] = {};
};

// The sampling thread against the simulator's instrument in process, on a clock the test moves.
class SamplingThreadTest : public ::testing::Test {
protected:
    void Begin(int model, int groups, int interval, int hour = 8, int minute = 0, int second = 0) {
        Open(model, groups, interval, hour, minute, second);
        StartThread();
    }

    // The instrument, the open line and the settings, without the thread.
    void Open(int model, int groups, int interval, int hour = 8, int minute = 0, int second = 0) {
        m_clock.emplace(hour, minute, second);
        m_clock->SetEndedCheck([] { return !SamplingThreadAlive(); });
        m_instrument.emplace(model, groups);
        m_instrument->line.SetReadExtraPolls(20);
        ASSERT_TRUE(m_instrument->Open());
        g_instrumentType = model;
        g_groupCount = groups;
        g_sampleInterval = interval;
        g_channelMask = 0xFFFF;
        g_sampleMailbox.ClearFull();
        platform::SetClock(&*m_clock);
    }

    void StartThread() {
        ASSERT_TRUE(StartSamplingThread(Link()));
        ASSERT_TRUE(m_clock->WaitUntilSleeping());
    }

    void TearDown() override { End(); }

    // Stops the thread, lets it finish, and closes the line.
    void End() {
        g_samplingRunning = 0;
        if (m_clock)
            m_clock->Release();
        EXPECT_TRUE(WaitForSamplingThread(10000));
        platform::SetClock(nullptr);
        if (m_instrument)
            m_instrument->line.Close();
        g_sampleMailbox.ClearFull();
    }

    sim::CSimulatedLine& Line() { return m_instrument->line; }
    CInstrumentLink& Link() { return m_instrument->link; }

    // Runs the clock to the given second of the recording (plus the last poll's slack).
    void RunToSecond(int second) {
        ASSERT_TRUE(m_clock->RunUntil(StartMs() + second * 1000LL + 999));
    }

    // A QM-X read every 10 s that stops answering after the sample at 10 s: at 25 s the
    // thread is in its recovery loop, holding the link, and the read at 20 s went out as error
    // readings.
    void BeginRecovering() {
        Begin(kModelQMX, 1, 10);
        m_startMs = m_clock->NowMs();
        RunToSecond(10);
        ASSERT_TRUE(Take());
        Line().SetFault(sim::Fault::Silent);
        RunToSecond(25);
        std::optional<Sample> outage = Take(); // the unanswered read at 20 s
        ASSERT_TRUE(outage);
        ASSERT_EQ(outage->values[0], kReadingError);
    }

    std::optional<Sample> Take() {
        if (!g_sampleMailbox.IsFull())
            return std::nullopt;
        Sample s;
        g_sampleMailbox.Take(s.time, s.values);
        return s;
    }

    long long StartMs() const { return m_startMs; }

    std::optional<ManualClock> m_clock;
    std::optional<InProcessInstrument> m_instrument;
    long long m_startMs = 0;
};

struct ModelCase {
    const char* tag;
    int model;
    int groups;
    int channels;
};

TEST_F(SamplingThreadTest, SamplesEveryIntervalWithEachModelsReadings) {
    const ModelCase cases[] = {
        {"QM-1", kModelQM1, 1, 8}, {"QM-2", kModelQM2, 2, 16}, {"QM-X", kModelQMX, 3, 24}};
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.tag);
        Open(c.model, c.groups, 10);
        Line().SetStatus(1, sim::Status::Code7777);
        StartThread();
        m_startMs = m_clock->NowMs();
        for (int i = 1; i <= 3; ++i) {
            RunToSecond(10 * i);
            std::optional<Sample> s = Take();
            ASSERT_TRUE(s) << "sample " << i;
            EXPECT_EQ(s->time, 10 * i);
            EXPECT_EQ(s->values[1], kReadingCode7777);
            // The simulator's channels differ by 5 degrees.
            EXPECT_NEAR(s->values[2] - s->values[0], 10.0f, 0.01f);
            EXPECT_NEAR(s->values[c.channels - 1] - s->values[0],
                        5.0f * static_cast<float>(c.channels - 1), 0.01f);
            for (int ch = c.channels; ch < kMaxChannels; ++ch)
                EXPECT_EQ(s->values[ch], kReadingError) << "slot " << ch << " beyond the model";
        }
        End();
        m_clock.reset();
        m_instrument.reset();
    }
}

TEST_F(SamplingThreadTest, TimesKeepIncreasingAcrossMidnight) {
    Begin(kModelQMX, 1, 10, 23, 59, 35);
    m_startMs = m_clock->NowMs();
    for (int i = 1; i <= 5; ++i) {
        RunToSecond(10 * i);
        std::optional<Sample> s = Take();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->time, 10 * i);
    }
}

TEST_F(SamplingThreadTest, PausedTimeCountsAndResumeSamplesWithinASecondAndAHalf) {
    Begin(kModelQM2, 2, 10);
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
    Begin(kModelQM2, 2, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    ASSERT_TRUE(Take());
    Line().SetFault(sim::Fault::WrongSum, 1);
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
    Begin(kModelQMX, 1, 10);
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

// A read the instrument does not answer goes out at once as error readings with its own time;
// once it answers again, sampling goes on with fresh readings. No sample repeats another.
TEST_F(SamplingThreadTest, AnOutageIsRecordedAsErrorReadingsNeverAsACopy) {
    Begin(kModelQMX, 2, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    std::optional<Sample> first = Take();
    ASSERT_TRUE(first);
    // The read and three handshakes go unanswered, three attempts each.
    Line().SetFault(sim::Fault::Silent, 12);
    RunToSecond(20);
    std::optional<Sample> outage = Take();
    ASSERT_TRUE(outage) << "the unanswered read left no trace";
    EXPECT_EQ(outage->time, 20);
    for (int ch = 0; ch < kMaxChannels; ++ch)
        ASSERT_EQ(outage->values[ch], kReadingError) << ch;
    ASSERT_TRUE(m_clock->RunFor(5000));
    EXPECT_FALSE(Take()) << "a sample before the next interval";
    RunToSecond(30);
    std::optional<Sample> next = Take();
    ASSERT_TRUE(next) << "not recovered once the instrument answered";
    EXPECT_EQ(next->time, 30);
    EXPECT_LT(next->values[0], 1000.0f);
    EXPECT_NE(next->values[0], first->values[0]);
}

// A QM-X's request names no group count: fewer groups set than the instrument has are read
// from its whole reply, also when the count is lowered during a pause (Resume identifies the
// instrument again).
TEST_F(SamplingThreadTest, FewerGroupsThanTheInstrumentHasAreReadFromItsWholeReply) {
    Open(kModelQMX, 4, 10);
    std::uint8_t id = 0;
    ASSERT_EQ(Link().Identify(&id), kLinkOk);
    StartThread();
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    std::optional<Sample> before = Take();
    ASSERT_TRUE(before);
    EXPECT_NEAR(before->values[31] - before->values[0], 155.0f, 0.01f);

    g_samplingPaused = 1;
    ASSERT_TRUE(m_clock->RunFor(3000));
    g_groupCount = 2;
    ASSERT_EQ(Link().Identify(&id), kLinkOk);
    g_samplingPaused = 0;
    std::optional<Sample> previous = before;
    for (int i = 0; i < 3; ++i) {
        RunToSecond(20 + 10 * i);
        std::optional<Sample> s = Take();
        ASSERT_TRUE(s) << i;
        EXPECT_NEAR(s->values[15] - s->values[0], 75.0f, 0.01f) << i;
        EXPECT_GT(s->values[0], previous->values[0]) << "a copy of the sample before, " << i;
        for (int ch = 16; ch < kMaxChannels; ++ch)
            ASSERT_EQ(s->values[ch], kReadingError) << ch << " is no longer read";
        previous = s;
    }
}

TEST_F(SamplingThreadTest, FirstReadFailingGivesErrorReadings) {
    Open(kModelQM2, 2, 10);
    Line().SetFault(sim::Fault::Silent, 3);
    StartThread();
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

TEST_F(SamplingThreadTest, ClearingRunningDuringRecoveryEndsWithinTwoSteps) {
    ASSERT_NO_FATAL_FAILURE(BeginRecovering());
    ASSERT_TRUE(SamplingThreadAlive());
    g_samplingRunning = 0;
    m_clock->RunFor(2000); // ends early: the thread stops sleeping for good
    EXPECT_TRUE(WaitForSamplingThread(5000)) << "still recovering after the flag cleared";
    EXPECT_FALSE(Take()) << "a sample from a recovery that was given up";
    EXPECT_EQ(g_samplingRunning, 0);
}

TEST_F(SamplingThreadTest, ClearRightAfterStartIsNotUndone) {
    Open(kModelQM2, 2, 10);
    ASSERT_TRUE(StartSamplingThread(Link()));
    g_samplingRunning = 0;
    // The thread may already sleep in its first wait: let a few of its steps pass. One that set
    // the flag again would go on sampling and be asleep again when the wait below ends.
    m_clock->RunFor(300, 2000);
    EXPECT_TRUE(WaitForSamplingThread(5000)) << "the thread did not see the clear";
    EXPECT_EQ(g_samplingRunning, 0);
}

TEST_F(SamplingThreadTest, OnlyOneThreadAtATime) {
    Begin(kModelQMX, 1, 10);
    EXPECT_FALSE(StartSamplingThread(Link())) << "a second thread beside the running one";
    EXPECT_EQ(g_samplingRunning, 1);
}

TEST_F(SamplingThreadTest, StopEndsARecoveringThreadAtOnceAndLeavesThePortUsable) {
    // The system clock: a stop must not wait out the thread's steps.
    m_instrument.emplace(kModelQMX, 1);
    ASSERT_TRUE(m_instrument->Open());
    Line().SetFault(sim::Fault::Silent);
    g_instrumentType = kModelQMX;
    g_groupCount = 1;
    g_sampleInterval = 1;
    ASSERT_TRUE(StartSamplingThread(Link()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // inside an exchange or a step
    EXPECT_TRUE(StopSamplingThread(1000)) << "the thread did not end within a second";
    EXPECT_FALSE(SamplingThreadAlive());
    Line().SetFault(sim::Fault::None);
    std::uint8_t id = 0;
    EXPECT_EQ(Link().Identify(&id), kLinkOk) << "the line stayed interrupted";
}

// The window's Stop only asks. The thread's end lifts the cut from its line, and a later stop
// (File New's reset) does not reach the link of an ended thread, which may have gone since.
TEST_F(SamplingThreadTest, TheLineWorksAgainWhenItsThreadEndsAndAnEndedThreadsLinkIsLeftAlone) {
    Begin(kModelQMX, 1, 10);
    RequestSamplingStop();
    m_clock->Release();
    ASSERT_TRUE(WaitForSamplingThread(5000));
    std::uint8_t id = 0;
    EXPECT_EQ(Link().Identify(&id), kLinkOk) << "the line stayed cut after its thread ended";
    m_instrument.reset();
    EXPECT_TRUE(StopSamplingThread(0));
}

TEST_F(SamplingThreadTest, VanishedDeviceIsReopenedByItsNameAndSamplingGoesOn) {
    Begin(kModelQMX, 1, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    std::optional<Sample> before = Take();
    ASSERT_TRUE(before);
    Line().Vanish();
    RunToSecond(23); // the read at 20 s finds the device gone; recovery steps, each asleep
    Line().Return();
    ASSERT_TRUE(m_clock->RunFor(3000));
    std::optional<Sample> gap = Take();
    ASSERT_TRUE(gap) << "the read that found the device gone left no trace";
    EXPECT_EQ(gap->time, 20);
    EXPECT_EQ(gap->values[0], kReadingError) << "the gap holds no reading";
    RunToSecond(40);
    std::optional<Sample> next = Take();
    ASSERT_TRUE(next) << "sampling did not go on";
    EXPECT_GT(next->time, gap->time);
    EXPECT_LT(next->values[0], 1000.0f);
    EXPECT_NE(next->values[0], before->values[0]) << "fresh readings after the return";
}

TEST_F(SamplingThreadTest, PauseDuringRecoveryFreesTheLinkForResume) {
    ASSERT_NO_FATAL_FAILURE(BeginRecovering());
    g_samplingPaused = 1;
    ASSERT_TRUE(m_clock->RunFor(1000));
    EXPECT_TRUE(WaitForSamplingLinkIdle(5000)) << "the paused thread holds the link";
    // Resume's exchanges while the thread rests.
    Line().SetFault(sim::Fault::None);
    std::uint8_t id = 0;
    EXPECT_EQ(Link().Identify(&id), kLinkOk);
    ASSERT_TRUE(m_clock->RunFor(5000));
    EXPECT_FALSE(Take()) << "sampled while paused";
    g_samplingPaused = 0;
    ASSERT_TRUE(m_clock->RunFor(2000));
    std::optional<Sample> s = Take();
    ASSERT_TRUE(s) << "no sample after Resume";
    EXPECT_GE(s->time, 30) << "the paused time counts";
}

// The wait for the link counts on the clock: a thread recovering without a pause keeps the
// link, and the caller's own sleeps move the clock on, the thread's included, until it gives up.
TEST_F(SamplingThreadTest, TheLinkIdleWaitGivesUpAfterItsTimeOnTheClock) {
    ASSERT_NO_FATAL_FAILURE(BeginRecovering());
    const long long before = m_clock->NowMs();
    EXPECT_FALSE(WaitForSamplingLinkIdle(3000)) << "the recovering thread left the link";
    EXPECT_GE(m_clock->NowMs() - before, 3000);
    EXPECT_LT(m_clock->NowMs() - before, 3100);
    EXPECT_TRUE(SamplingThreadAlive());
}

TEST_F(SamplingThreadTest, ResetStoreEndsAPausedThreadBeforeDrainingTheMailbox) {
    char dir[] = "/tmp/qmx-reset-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    platform::SetModuleFileNameOverride(std::string(dir) + "/qmx");
    Begin(kModelQM2, 2, 10);
    m_startMs = m_clock->NowMs();
    RunToSecond(10);
    ASSERT_TRUE(Take());
    g_samplingPaused = 1;
    ASSERT_TRUE(m_clock->RunFor(3000));
    m_clock->Release(); // the system clock's sleeps would pass by themselves
    auto store = std::make_unique<CRecordingStore>();
    ResetStore(*store);
    EXPECT_FALSE(SamplingThreadAlive()) << "ResetStore left the thread running";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(g_sampleMailbox.IsFull()) << "a sample of the old recording came after the reset";
    platform::SetModuleFileNameOverride("");
    std::filesystem::remove_all(dir);
}

} // namespace

// Sample 0 was taken 30 s before the thread started (the operator took that long over Start's
// file dialog): the next sample is due at once and carries those 30 s.
TEST_F(SamplingThreadTest, TimeCountsFromSampleZero) {
    Open(kModelQMX, 1, 10);
    ASSERT_TRUE(StartSamplingThread(Link(), m_clock->Seconds() - 30));
    ASSERT_TRUE(m_clock->WaitUntilSleeping());
    ASSERT_TRUE(m_clock->RunFor(1000));
    std::optional<Sample> s = Take();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->time, 30);
}

// The wall clock set back a little (a time-sync correction, or the autumn change of local
// time) while a recording runs: its time of day goes back, the clock that only runs forward
// does not.
class SteppedBackClock final : public platform::IClock {
public:
    SteppedBackClock(ManualClock& base, int backSeconds) : m_base(base), m_back(backSeconds) {}
    platform::LocalTime Now() override {
        long long s = m_base.NowMs() / 1000 - m_back;
        s %= 86400;
        return {2026,
                12,
                12,
                static_cast<int>(s / 3600),
                static_cast<int>(s % 3600 / 60),
                static_cast<int>(s % 60)};
    }
    void Sleep(int milliseconds) override { m_base.Sleep(milliseconds); }
    std::int64_t Seconds() override { return m_base.Seconds(); }

private:
    ManualClock& m_base;
    int m_back;
};

TEST_F(SamplingThreadTest, WallClockSetBackDoesNotAddADay) {
    for (const int back : {2, 3600}) {
        SCOPED_TRACE(back);
        Begin(kModelQMX, 1, 10);
        m_startMs = m_clock->NowMs();
        RunToSecond(10);
        ASSERT_TRUE(Take());
        SteppedBackClock stepped(*m_clock, back);
        platform::SetClock(&stepped);
        // The thread ends before `stepped` goes, also when an assertion leaves early.
        struct EndFirst {
            std::function<void()> end;
            ~EndFirst() { end(); }
        } endFirst{[this] { End(); }};
        RunToSecond(30);
        std::optional<Sample> s = Take();
        ASSERT_TRUE(s);
        EXPECT_LT(s->time, 40) << "one sample jumped by " << s->time - 10 << " s";
        End();
        m_clock.reset();
        m_instrument.reset();
    }
}
