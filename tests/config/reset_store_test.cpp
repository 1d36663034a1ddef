// ResetStore: the store emptied and config.ini read again, as File New does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>

#include "acquisition/mailbox.h"
#include "config/config.h"
#include "platform/core/paths.h"
#include "support/manual_clock.h"

namespace {

// Each test gets a fresh temporary folder, set as the program's own folder through
// SetModuleFileNameOverride, and a ManualClock installed as the platform clock, so the test
// controls any sleep.
class ResetStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qmx-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        platform::SetModuleFileNameOverride(m_dir + "/qmx");
        platform::SetClock(&m_clock);
    }
    // Teardown undoes SetUp: the clock is released before it is uninstalled, and g_programDir is
    // cleared so no later test starts with this folder.
    void TearDown() override {
        m_clock.Release();
        platform::SetClock(nullptr);
        platform::SetModuleFileNameOverride("");
        g_programDir[0] = '\0';
        std::filesystem::remove_all(m_dir);
    }
    // The clock is released first so that any sleep ResetStore makes on it returns at once instead
    // of blocking the test.
    void Reset(CRecordingStore& store, const std::function<void()>& display = {}) {
        m_clock.Release();
        ResetStore(store, display);
    }
    std::string m_dir;
    ManualClock m_clock;
};

TEST_F(ResetStoreTest, EmptiesSamplesAndReloadsSettings) {
    auto store = std::make_unique<CRecordingStore>();
    store->m_lastIndex = 500;
    // Filling a far slot of the readings and the last sample time lets the checks show that whole
    // arrays are cleared, not just their first entries.
    store->Reading(63, kMaxSamples - 1) = 12.5f;
    store->m_sampleTime[kMaxSamples - 1] = 99;
    std::strcpy(store->m_filePath, "/tmp/old.qmx");
    {
        std::FILE* f = std::fopen((m_dir + "/config.ini").c_str(), "w");
        // Group 1's 10100000 marks channels 0 and 2, and group 2's 00000001 marks index 15.
        std::fputs("[GROUP1]\nCHANNEL USED=10100000\n[GROUP2]\nCHANNEL USED=00000001\n", f);
        std::fclose(f);
    }
    float values[kMaxChannels] = {};
    g_sampleMailbox.Publish(7, values);
    g_samplingRunning = 1;
    bool displayReset = false;

    Reset(*store, [&] { displayReset = true; });

    EXPECT_EQ(std::string(g_programDir), m_dir);
    EXPECT_EQ(g_samplingRunning, 0);
    EXPECT_FALSE(g_sampleMailbox.IsFull());
    EXPECT_EQ(store->m_filePath[0], '\0');
    EXPECT_EQ(store->m_lastIndex, 0);
    EXPECT_TRUE(displayReset);
    EXPECT_EQ(store->Reading(63, kMaxSamples - 1), 0.0f);
    EXPECT_EQ(store->m_sampleTime[kMaxSamples - 1], 0);
    for (int c = 0; c < kMaxChannels; ++c)
        EXPECT_EQ(store->Reading(c, 0), 0.0f);
    EXPECT_EQ(store->m_channelShown[0], 1);
    EXPECT_EQ(store->m_channelShown[1], 0);
    EXPECT_EQ(store->m_channelShown[15], 1);
    EXPECT_EQ(store->m_channelShown[20], 1); // group 3 has no key: all used
    // The mask carries only the channels the keys mark, bits 0, 2 and 15, even though channel 20
    // is shown.
    EXPECT_EQ(g_channelMask, (1 << 0) | (1 << 2) | (1 << 15));
}

TEST_F(ResetStoreTest, WithoutASamplingThreadNothingIsWaitedFor) {
    auto store = std::make_unique<CRecordingStore>();
    // The clock is not released: a sleep on it would hold ResetStore until the test lets go.
    auto reset = std::async(std::launch::async, [&] { ResetStore(*store); });
    // Five seconds bounds "promptly"; the clock is released either way afterwards so the task can
    // finish and get() returns.
    const bool prompt = reset.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    m_clock.Release();
    reset.get();
    EXPECT_TRUE(prompt) << "ResetStore slept with no thread to wait for";
}

} // namespace
