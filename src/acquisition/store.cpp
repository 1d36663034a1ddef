#include "acquisition/store.h"

#include <cstdio>
#include <cstring>

#include "acquisition/mailbox.h"
#include "config/config.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"

std::atomic<std::int32_t> g_instrumentType{kModelQM1};
std::atomic<std::int32_t> g_groupCount{1};
std::atomic<std::int32_t> g_sampleInterval{10};
std::atomic<std::int32_t> g_channelMask{0};
char g_programDir[500] = {};
std::atomic<std::int32_t> g_samplingRunning{0};
std::atomic<std::int32_t> g_samplingPaused{0};

const char* ModelTag(int model) {
    switch (model) {
    case kModelQM1:
        return "QM-1";
    case kModelQM2:
        return "QM-2";
    case kModelQMX:
        return "QM-X";
    default:
        return "";
    }
}

int ModelChannelCount(int model, int groups) {
    if (model == kModelQM1)
        return 8;
    if (model == kModelQM2)
        return 16;
    return kChannelsPerGroup * groups;
}

std::int32_t BuildChannelMask(const std::int32_t used[kMaxChannels]) {
    std::int32_t mask = 0;
    for (int i = 0; i < 16; ++i)
        if (used[i] != 0)
            mask |= 1 << i;
    return mask;
}

void ResetStore(CRecordingStore& store, const std::function<void()>& resetDisplay) {
    std::string dir = platform::ProgramDirectory();
    std::snprintf(g_programDir, sizeof g_programDir, "%s", dir.c_str());

    g_samplingRunning = 0;
    Sleep(500);

    std::int32_t time;
    float values[kMaxChannels];
    g_sampleMailbox.Take(time, values);
    g_sampleMailbox.ClearFull();

    store.m_filePath[0] = '\0';
    store.m_lastIndex = 0;
    if (resetDisplay)
        resetDisplay();

    std::memset(store.m_sampleTime, 0, sizeof store.m_sampleTime);
    std::memset(store.m_reading, 0, sizeof store.m_reading);

    ReadConfig(store);

    for (int c = 0; c < kMaxChannels; ++c)
        store.m_channelShown[c] = store.m_channelUsed[c];
    g_channelMask = BuildChannelMask(store.m_channelUsed);
}

std::string FormatElapsed(std::int32_t seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return buffer;
}
