/*
 * Tests of live recording: starting a recording in the store, taking samples from the global
 * mailbox into it, the cell texts of a live row, and the auto-save clock and writer. The code
 * under test shares globals (the sample mailbox, the instrument model, the group count, the
 * sampling flag), so each test sets these before its calls. The fixture puts them back to a known
 * state around every test.
 */
#include "acquisition/recording_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "acquisition/mailbox.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"
#include "support/manual_clock.h"

namespace {

class RecordingControlTest : public ::testing::Test {
protected:
    // A fresh store, an empty mailbox, and a QMX with one group, so no test inherits another's
    // model or samples.
    void SetUp() override {
        m_store = std::make_unique<CRecordingStore>();
        g_sampleMailbox.ClearFull();
        g_instrumentType = kModelQMX;
        g_groupCount = 1;
    }
    // Nothing published by one test is left for the next, and the sampling flag is cleared whether
    // or not a test ended its recording.
    void TearDown() override {
        g_sampleMailbox.ClearFull();
        g_samplingRunning = 0;
    }

    // Channel c gets value + c, so every slot is told apart: Publish(10, 100) puts 100 in channel
    // 0 and 115 in channel 15.
    void Publish(std::int32_t time, float value) {
        float values[kMaxChannels];
        for (int c = 0; c < kMaxChannels; ++c)
            values[c] = value + static_cast<float>(c);
        g_sampleMailbox.Publish(time, values);
    }

    std::unique_ptr<CRecordingStore> m_store;
};

// Start discards whatever the store held (700 samples here) and keeps the values it is given as
// sample 0 at time 0; the manual clock fixes the recording's date.
TEST_F(RecordingControlTest, StartKeepsSampleZeroAndDatesTheRecording) {
    ManualClock clock(9, 30, 0);
    platform::SetClock(&clock);
    m_store->m_lastIndex = 700;
    m_store->m_sampleTime[0] = 55;
    g_instrumentType = kModelQMX;
    g_groupCount = 2;
    float values[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c)
        values[c] = 10.0f + static_cast<float>(c);
    BeginLiveRecording(*m_store, values);
    platform::SetClock(nullptr);
    EXPECT_EQ(m_store->m_lastIndex, 0);
    EXPECT_EQ(m_store->m_sampleTime[0], 0);
    EXPECT_EQ(m_store->Reading(15, 0), 25.0f);
    // Two groups reach channel 15 (10 + 15 = 25) but not 16, so 16 keeps the fresh store's 0.
    EXPECT_EQ(m_store->Reading(16, 0), 0.0f) << "only the groups the instrument has";
    EXPECT_EQ(m_store->m_testDate, "2026-12-12");
}

// A live sample stores as many slots as the model has: 16 for QM-1 and QM-2, 64 for QMX.
TEST_F(RecordingControlTest, LiveUpdateStoresTheSlotsOfTheModel) {
    const struct {
        int model;
        int slots;
    } cases[] = {{kModelQM1, 16}, {kModelQM2, 16}, {kModelQMX, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        m_store = std::make_unique<CRecordingStore>();
        m_store->m_recordHours = 10.0f;
        g_instrumentType = c.model;
        // Channel 16 is marked beforehand so a 16-slot model visibly leaves it alone, while a QMX
        // overwrites it with 100 + 16.
        m_store->Reading(16, 1) = -1.0f;

        // Without a published sample nothing is added and the index stays at sample 0.
        EXPECT_FALSE(LiveUpdate(*m_store).sampleAdded) << "empty mailbox";
        EXPECT_EQ(m_store->m_lastIndex, 0);

        Publish(10, 100.0f);
        LiveUpdateResult r = LiveUpdate(*m_store);
        EXPECT_TRUE(r.sampleAdded);
        EXPECT_FALSE(r.lengthReached);
        EXPECT_EQ(m_store->m_lastIndex, 1);
        EXPECT_EQ(m_store->m_sampleTime[1], 10);
        EXPECT_EQ(m_store->Reading(0, 1), 100.0f);
        EXPECT_EQ(m_store->Reading(15, 1), 115.0f);
        EXPECT_EQ(m_store->Reading(16, 1), c.slots == 64 ? 116.0f : -1.0f);
        EXPECT_EQ(m_store->Reading(63, 1), c.slots == 64 ? 163.0f : 0.0f);
        // Taking the sample empties the mailbox for the next one.
        EXPECT_FALSE(g_sampleMailbox.IsFull());
    }
}

// Each case samples at a fixed interval until LiveUpdate reports the recording length reached;
// 0.001 h is 3.6 s, so with a 1 s interval the sample at 4 s ends it.
TEST_F(RecordingControlTest, RecordingEndsWithTheFirstSampleAtItsLength) {
    // hours, interval, the time of the last sample. 0.1 h in single precision: 360 s ends it,
    // where a division in double precision would wait for 370 s.
    const struct {
        float hours;
        int interval;
        int lastTime;
    } cases[] = {{10.0f, 10, 36000}, {0.1f, 10, 360}, {0.001f, 1, 4}, {1.1f, 10, 3960}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        m_store = std::make_unique<CRecordingStore>();
        m_store->m_recordHours = c.hours;
        g_samplingRunning = 1;
        int time = 0;
        LiveUpdateResult r;
        // The time bound stops the loop if the length is never reported.
        while (!r.lengthReached && time < 100000) {
            time += c.interval;
            Publish(time, 20.0f);
            r = LiveUpdate(*m_store);
            ASSERT_TRUE(r.sampleAdded);
        }
        EXPECT_EQ(m_store->m_sampleTime[m_store->m_lastIndex], c.lastTime);
        // One sample per interval from time 0, so the index is the time over the interval: 36000 /
        // 10 gives 3600.
        EXPECT_EQ(m_store->m_lastIndex, c.lastTime / c.interval);
        EXPECT_EQ(g_samplingRunning, 0) << "the thread is told to end";
    }
}

// Two short of the limit: one sample fills the last slot and reports the store full; the next is
// refused.
TEST_F(RecordingControlTest, FullStoreTakesNoMoreSamples) {
    m_store->m_recordHours = 1000.0f;
    m_store->m_lastIndex = kMaxSamples - 2;
    Publish(5, 1.0f);
    LiveUpdateResult r = LiveUpdate(*m_store);
    EXPECT_TRUE(r.sampleAdded);
    EXPECT_TRUE(r.storeFull);
    Publish(6, 1.0f);
    r = LiveUpdate(*m_store);
    EXPECT_FALSE(r.sampleAdded);
    EXPECT_EQ(m_store->m_lastIndex, kMaxSamples - 1);
    // The refused sample is still taken out of the mailbox.
    EXPECT_FALSE(g_sampleMailbox.IsFull());
}

// The error text comes from the English resource library, found through QMX_BIN_DIR.
TEST_F(RecordingControlTest, RowTextsFollowTheModelAndTheShownChannels) {
    auto library = platform::CResourceLibrary::Load(
        std::string(std::getenv("QMX_BIN_DIR")) + "/QMXEnRes.so", nullptr);
    ASSERT_NE(library, nullptr);
    platform::AfxSetResourceHandle(library.get());
    for (int c = 0; c < kMaxChannels; ++c) {
        m_store->m_channelShown[c] = 1;
        m_store->Reading(c, 0) = m_store->Reading(c, 1) = 20.0f;
    }
    // Channel 1 hidden drops one column from every row, so the third cell shows channel 2 and the
    // fifth channel 3.
    m_store->m_channelShown[1] = 0; // hidden during the recording
    // 700 and the error reading show as "over" on a live QM-1 or QM-2 row, as their own values on
    // a QMX row.
    m_store->Reading(0, 0) = m_store->Reading(0, 1) = 700.0f;
    m_store->Reading(2, 1) = kReadingError;
    // 3725 s is 1 h, 2 min and 5 s, hence "01:02:05".
    m_store->m_sampleTime[1] = 3725;

    const struct {
        int model;
        int groups;
        int row;
        std::vector<std::string> cells; // the first five
        // Two fixed columns plus the shown channels: live QM rows span the model's 16 slots less
        // the hidden one (15), QMX and start rows only the configured groups less the hidden one.
        std::size_t count;
    } cases[] = {
        {kModelQM2, 2, 1, {"1", "01:02:05", "over", "over", "20.0"}, 2 + 15},
        {kModelQM1, 1, 1, {"1", "01:02:05", "over", "over", "20.0"}, 2 + 15},
        {kModelQMX,
         1,
         1,
         {"1", "01:02:05", "700.0", library->String(IDS_READING_ERROR), "20.0"},
         2 + 7},
        // Start's row takes the list's rule for every model.
        {kModelQM2, 2, 0, {"0", "00:00:00", "700.0", "20.0", "20.0"}, 2 + 15},
        {kModelQM1, 1, 0, {"0", "00:00:00", "700.0", "20.0", "20.0"}, 2 + 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " row " + std::to_string(c.row));
        g_instrumentType = c.model;
        g_groupCount = c.groups;
        const std::vector<std::string> cells = LiveRowCells(*m_store, c.row);
        ASSERT_EQ(cells.size(), c.count);
        EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.begin() + 5), c.cells);
    }
    // Cleared before the library it points into is released at the end of the test.
    platform::AfxSetResourceHandle(nullptr);
}

// Ticks the auto-save once a second for the given seconds; the seconds (from 1) at which it
// wrote.
std::vector<int> TickFor(CAutoSave& save, const CRecordingStore& store, int seconds, int from = 1) {
    // The seconds are numbered from `from`, so consecutive calls continue one timeline: a call
    // from 601 follows one that ended at 600.
    std::vector<int> writes;
    for (int s = from; s < from + seconds; ++s)
        if (save.Tick(store))
            writes.push_back(s);
    return writes;
}

// A period of m minutes writes at every m * 60 seconds; 0 never writes.
TEST_F(RecordingControlTest, AutoSaveClockPeriods) {
    const struct {
        int minutes;
        std::vector<int> writes; // seconds after Start, within the first 16 minutes
    } cases[] = {
        {0, {}},
        {5, {300, 600, 900}},
        {1, {60, 120, 180, 240, 300, 360, 420, 480, 540, 600, 660, 720, 780, 840, 900, 960}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        CAutoSaveClock clock;
        std::vector<int> writes;
        for (int s = 1; s <= 16 * 60; ++s)
            if (clock.Tick(c.minutes))
                writes.push_back(s);
        EXPECT_EQ(writes, c.writes);
    }
    // No auto-save at all: ten hours without a write.
    CAutoSaveClock never;
    for (int s = 0; s < 36000; ++s)
        ASSERT_FALSE(never.Tick(0));
}

// Seven minutes were counted under a ten-minute period; shortened to five, the period has already
// passed, so the next counted minute writes (second 60) and the next five minutes later (360).
TEST_F(RecordingControlTest, AutoSavePeriodShortenedBelowTheCountedMinutesStillEnds) {
    CAutoSaveClock clock;
    for (int s = 0; s < 7 * 60; ++s)
        ASSERT_FALSE(clock.Tick(10));
    std::vector<int> writes;
    for (int s = 1; s <= 6 * 60; ++s)
        if (clock.Tick(5))
            writes.push_back(s);
    EXPECT_EQ(writes, (std::vector<int>{60, 360}));
}

// Auto-save every 5 minutes to a recording that has a file path.
class AutoSaveTest : public RecordingControlTest {
protected:
    void SetUp() override {
        RecordingControlTest::SetUp();
        m_store->m_autoSaveMinutes = 5;
        std::strcpy(m_store->m_filePath, "/data/run1.qmx");
    }
    // Each test starts with a new writer and clock.
    CAutoSave m_save;
};

// Writes at 300 and 600; a second Start and a Save at 800 keep the running period, so the writes
// fall at 900 and 1200, not 1100.
TEST_F(AutoSaveTest, WritesEveryPeriodAndStartOrSaveDoNotResetTheClock) {
    m_save.RecordingStarted();
    m_save.FileChosen("/data/run1.qmx");
    EXPECT_EQ(TickFor(m_save, *m_store, 600), (std::vector<int>{300, 600}));
    EXPECT_EQ(TickFor(m_save, *m_store, 200, 601), std::vector<int>{});
    // A second Start (its Save As chose a file) and a Save, 200 s into the period.
    m_save.RecordingStarted();
    m_save.FileChosen("/data/run1.qmx");
    m_save.FileChosen("/data/run1.qmx");
    EXPECT_EQ(TickFor(m_save, *m_store, 400, 801), (std::vector<int>{900, 1200}));
}

// In each case the store is not the live recording with its chosen file, so neither closing nor an
// hour of ticks writes it.
TEST_F(AutoSaveTest, NeverWritesAStoreThatIsNotTheLiveRecording) {
    const struct {
        const char* what;
        void (*steps)(CAutoSave&, CRecordingStore&);
    } cases[] = {
        {"program start", [](CAutoSave&, CRecordingStore&) {}},
        {"Save As cancelled at Start: the path names the earlier recording",
         [](CAutoSave& a, CRecordingStore&) { a.RecordingStarted(); }},
        {"File New after a recording",
         [](CAutoSave& a, CRecordingStore& s) {
             a.RecordingStarted();
             a.FileChosen("/data/run1.qmx");
             a.StoreReplaced();
             s.m_filePath[0] = '\0';
         }},
        {"File New with the earlier path still held",
         [](CAutoSave& a, CRecordingStore&) {
             a.RecordingStarted();
             a.FileChosen("/data/run1.qmx");
             a.StoreReplaced();
         }},
        {"File Open during a paused recording",
         [](CAutoSave& a, CRecordingStore& s) {
             a.RecordingStarted();
             a.FileChosen("/data/run1.qmx");
             a.StoreReplaced();
             s.m_fileLoaded = 1;
         }},
        {"Save of an opened file",
         [](CAutoSave& a, CRecordingStore& s) {
             a.StoreReplaced();
             s.m_fileLoaded = 1;
             a.FileChosen("/data/run1.qmx");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAutoSave save;
        auto store = std::make_unique<CRecordingStore>();
        store->m_autoSaveMinutes = 5;
        std::strcpy(store->m_filePath, "/data/run1.qmx");
        c.steps(save, *store);
        EXPECT_FALSE(save.WritesOnClose(*store)) << "closing the program";
        // The clock restarts before the hour of ticks.
        save.Clock() = {};
        EXPECT_EQ(TickFor(save, *store, 3600), std::vector<int>{});
    }
}

// With auto-save off nothing writes an ended recording on the clock; closing the program or
// replacing the store still must, however long after the end.
TEST_F(AutoSaveTest, EndedRecordingWithAutoSaveOffIsLeftForCloseToWrite) {
    // Auto-save off: the clock never writes, but the ended recording still awaits its write on
    // close.
    m_store->m_autoSaveMinutes = 0;
    m_save.RecordingStarted();
    m_save.FileChosen("/data/run1.qmx");
    m_save.RecordingEnded();
    EXPECT_EQ(TickFor(m_save, *m_store, 3600), std::vector<int>{});
    EXPECT_TRUE(m_save.WritesOnClose(*m_store));
}

// The recording ends at 400 after the write at 300; the next tick (401) writes it once more, after
// which it neither ticks nor needs a write on close.
TEST_F(AutoSaveTest, EndedRecordingIsWrittenOnceMoreThenAutoSaveRests) {
    m_save.RecordingStarted();
    m_save.FileChosen("/data/run1.qmx");
    EXPECT_EQ(TickFor(m_save, *m_store, 400), std::vector<int>{300});
    m_save.RecordingEnded();
    EXPECT_TRUE(m_save.WritesOnClose(*m_store));
    EXPECT_EQ(TickFor(m_save, *m_store, 3600, 401), std::vector<int>{401});
    EXPECT_FALSE(m_save.WritesOnClose(*m_store)) << "the final write holds every sample";
}

// A disk full for a moment: the failed write is tried again at every period, told once, and
// the write that works after it is told as well.
TEST_F(AutoSaveTest, AFailedWriteIsTriedAgainAtTheNextPeriod) {
    m_save.RecordingStarted();
    m_save.FileChosen("/data/run1.qmx");
    ASSERT_EQ(TickFor(m_save, *m_store, 300), std::vector<int>{300});
    EXPECT_TRUE(m_save.WriteFailed()) << "the first failure is told";
    EXPECT_EQ(TickFor(m_save, *m_store, 300, 301), std::vector<int>{600});
    EXPECT_FALSE(m_save.WriteFailed()) << "and only the first";
    EXPECT_TRUE(m_save.WritesOnClose(*m_store)) << "closing still tries the recording's file";
    EXPECT_EQ(TickFor(m_save, *m_store, 300, 601), std::vector<int>{900});
    // The write at 900 succeeds; the success is reported once, so the second query is false.
    EXPECT_TRUE(m_save.WriteSucceeded()) << "working again is told";
    EXPECT_FALSE(m_save.WriteSucceeded());

    // The final write fails: tried again at the next period, not every second; closing still
    // writes, and a Save to another file becomes the file it writes.
    m_save.RecordingEnded();
    // With the clock restarted, the final write after the end comes on the first tick (second
    // 1000) and fails.
    m_save.Clock() = {};
    ASSERT_EQ(TickFor(m_save, *m_store, 1, 1000), std::vector<int>{1000});
    EXPECT_TRUE(m_save.WriteFailed());
    EXPECT_TRUE(m_save.WritesOnClose(*m_store));
    m_save.FileChosen("/backup/run1.qmx");
    EXPECT_EQ(m_save.Path(), "/backup/run1.qmx");
    // A failed final write waits for the next period: the 300th tick of the restarted clock is
    // second 1299, now to the backup path.
    EXPECT_EQ(TickFor(m_save, *m_store, 600, 1001), std::vector<int>{1299});
}

// Start's Save As cancelled: the first period that ends says so, once per recording.
TEST_F(AutoSaveTest, ARecordingWithoutAFileIsNoticedOnce) {
    m_save.RecordingStarted();
    EXPECT_TRUE(m_save.WithoutFile());
    EXPECT_EQ(TickFor(m_save, *m_store, 299), std::vector<int>{});
    EXPECT_FALSE(m_save.TakeNoFileNotice());
    EXPECT_EQ(TickFor(m_save, *m_store, 1, 300), std::vector<int>{});
    EXPECT_TRUE(m_save.TakeNoFileNotice());
    EXPECT_EQ(TickFor(m_save, *m_store, 900, 301), std::vector<int>{});
    EXPECT_FALSE(m_save.TakeNoFileNotice()) << "once";
    m_save.RecordingEnded();
    EXPECT_TRUE(m_save.WithoutFile()) << "an ended recording still has no file";
    // Choosing a file ends the state without a file, and the ended recording is then written on
    // close.
    m_save.FileChosen("/data/run1.qmx");
    EXPECT_FALSE(m_save.WithoutFile());
    EXPECT_TRUE(m_save.WritesOnClose(*m_store));
}

} // namespace
