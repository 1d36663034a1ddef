/*
 * Defines the program-wide values at their starting state (QM-1, one group, a 10-second interval,
 * sampling stopped) and maps a model number to its tag and channel count.
 */
#include "shared/qmx.h"

std::atomic<std::int32_t> g_instrumentType{kModelQM1};
std::atomic<std::int32_t> g_groupCount{1};
std::atomic<std::int32_t> g_sampleInterval{10};
std::atomic<std::int32_t> g_channelMask{0};
char g_programDir[500] = {};
std::atomic<std::int32_t> g_samplingRunning{0};
std::atomic<std::int32_t> g_samplingPaused{0};

const char* ModelTag(int model) {
    switch (model) {
    case kModelQM1: return "QM-1";
    case kModelQM2: return "QM-2";
    case kModelQMX: return "QM-X";
    default: return "";
    }
}

int ModelChannelCount(int model, int groups) {
    if (model == kModelQM1)
        return 8;
    if (model == kModelQM2)
        return 16;
    // Any other model number, QM-X included, gets 8 channels per group: 3 groups give 24.
    return kChannelsPerGroup * groups;
}
