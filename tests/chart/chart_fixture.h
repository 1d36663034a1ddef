// A recording store on the heap (it holds 64 × 65,530 readings) filled from small tables.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "acquisition/store.h"

// Copies `times` from sample 0 and sets the last index to size − 1; {0, 10, 20} gives index 2. An
// empty table also gives index 0. Readings are left as the store starts.
inline std::unique_ptr<CRecordingStore> MakeStore(const std::vector<int>& times) {
    auto store = std::make_unique<CRecordingStore>();
    for (std::size_t k = 0; k < times.size(); ++k)
        store->m_sampleTime[k] = times[k];
    store->m_lastIndex = times.empty() ? 0 : static_cast<int>(times.size()) - 1;
    return store;
}

// Writes readings from sample 0 and marks the channel used. `shown` sets only whether it is drawn.
inline void SetChannel(CRecordingStore& store, int channel, const std::vector<float>& readings,
                       bool shown = true) {
    for (std::size_t k = 0; k < readings.size(); ++k)
        store.Reading(channel, static_cast<int>(k)) = readings[k];
    store.m_channelUsed[channel] = 1;
    store.m_channelShown[channel] = shown ? 1 : 0;
}

// Times 0, step, 2·step, … for count samples.
inline std::vector<int> EvenTimes(int count, int step) {
    // EvenTimes(4, 10) gives 0, 10, 20, 30.
    std::vector<int> times(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        times[static_cast<std::size_t>(k)] = k * step;
    return times;
}
