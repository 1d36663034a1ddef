/*
 * Helpers for the recording store: serials for sample arrays from one process-wide counter, the
 * instrument's channel mask from the used flags, and the group count a loaded recording shows.
 */
#include "acquisition/store.h"

#include <atomic>
#include <cstdio>

std::uint64_t NextSampleSerial() {
    // Starts at 1, so no array ever gets the stamp's default serial 0.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::int32_t BuildChannelMask(const std::int32_t used[kMaxChannels]) {
    std::int32_t mask = 0;
    for (int i = 0; i < 16; ++i)
        if (used[i] != 0)
            mask |= 1 << i;
    return mask;
}

int UsedGroupCount(const CRecordingStore& store) {
    int count = 0;
    for (int c = 0; c < kMaxChannels; ++c)
        if (store.m_channelUsed[c])
            count = c / kChannelsPerGroup + 1;
    return count;
}
