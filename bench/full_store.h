// A full recording for the benchmarks: 64 used channels of 65,530 samples 10 s apart, readings
// that vary from channel to channel and sample to sample.
#pragma once

#include <memory>
#include <string>

#include "acquisition/store.h"

inline const CRecordingStore& FullStore() {
    static const std::unique_ptr<CRecordingStore> store = [] {
        auto s = std::make_unique<CRecordingStore>();
        for (int c = 0; c < kMaxChannels; ++c) {
            s->m_channelUsed[c] = 1;
            s->m_channelName[c] = "CH" + std::to_string(c + 1);
        }
        s->m_lastIndex = kMaxSamples - 1;
        for (int k = 0; k < kMaxSamples; ++k) {
            s->m_sampleTime[k] = 10 * k;
            for (int c = 0; c < kMaxChannels; ++c)
                s->Reading(c, k) = 20.0f + static_cast<float>((k * 7 + c) % 3000) / 10.0f;
        }
        return s;
    }();
    return *store;
}
