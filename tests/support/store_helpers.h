// Stores for the file tests: allocated on the heap (they are large), filled with small
// recognisable recordings, compared field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "acquisition/store.h"

inline std::unique_ptr<CRecordingStore> NewStore() { return std::make_unique<CRecordingStore>(); }

// samples samples of the given channels; reading of channel c at k = c + k / 10.
inline std::unique_ptr<CRecordingStore> SampleStore(std::initializer_list<int> channels,
                                                    int samples) {
    auto s = NewStore();
    for (int c = 0; c < kMaxChannels; ++c)
        s->m_channelName[c] = "CH" + std::to_string(c + 1);
    for (int c : channels)
        s->m_channelUsed[c] = s->m_channelShown[c] = 1;
    s->m_humidity = "65";
    s->m_manufacturer = "maker";
    s->m_instrumentNumber = "N-7";
    s->m_operatorName = "op";
    s->m_instrumentType = "type";
    s->m_testDate = "2026-12-12";
    s->m_lastIndex = samples - 1;
    for (int k = 0; k < samples; ++k) {
        s->m_sampleTime[k] = 10 * k;
        for (int c = 0; c < kMaxChannels; ++c)
            s->Reading(c, k) = static_cast<float>(c) + static_cast<float>(k) / 10.0f;
    }
    return s;
}

inline float FromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Readings a float column of a database would not give back: a negative zero, a NaN with a
// payload, infinities, the smallest subnormal, status codes.
inline void PutAwkwardReadings(CRecordingStore& s, int channel) {
    const float awkward[] = {
        -0.0f,        FromBits(0x7fc01234u), -std::numeric_limits<float>::infinity(),
        FromBits(1u), kReadingCode7777,      -40.25f};
    for (int k = 0; k < 6 && k <= s.m_lastIndex; ++k)
        s.Reading(channel, k) = awkward[k];
}

// Every field a load may touch is equal.
inline ::testing::AssertionResult SameStore(const CRecordingStore& a, const CRecordingStore& b) {
    if (a.m_lastIndex != b.m_lastIndex || a.m_fileLoaded != b.m_fileLoaded)
        return ::testing::AssertionFailure() << "last index or loaded flag differ";
    if (std::memcmp(a.m_sampleTime.data(), b.m_sampleTime.data(), a.m_sampleTime.Bytes()) ||
        std::memcmp(a.m_reading.data(), b.m_reading.data(), a.m_reading.Bytes()))
        return ::testing::AssertionFailure() << "samples differ";
    if (std::memcmp(a.m_channelUsed, b.m_channelUsed, sizeof a.m_channelUsed) ||
        std::memcmp(a.m_channelShown, b.m_channelShown, sizeof a.m_channelShown))
        return ::testing::AssertionFailure() << "used or shown flags differ";
    for (int c = 0; c < kMaxChannels; ++c)
        if (a.m_channelName[c] != b.m_channelName[c])
            return ::testing::AssertionFailure() << "name of channel " << c << " differs";
    if (a.m_humidity != b.m_humidity || a.m_manufacturer != b.m_manufacturer ||
        a.m_instrumentNumber != b.m_instrumentNumber || a.m_operatorName != b.m_operatorName ||
        a.m_instrumentType != b.m_instrumentType || a.m_testDate != b.m_testDate)
        return ::testing::AssertionFailure() << "header strings differ";
    return ::testing::AssertionSuccess();
}

// A copy of every field SameStore compares.
inline std::unique_ptr<CRecordingStore> Copy(const CRecordingStore& s) {
    auto c = NewStore();
    c->m_lastIndex = s.m_lastIndex;
    c->m_fileLoaded = s.m_fileLoaded;
    std::memcpy(c->m_sampleTime.data(), s.m_sampleTime.data(), s.m_sampleTime.Bytes());
    std::memcpy(c->m_reading.data(), s.m_reading.data(), s.m_reading.Bytes());
    std::memcpy(c->m_channelUsed, s.m_channelUsed, sizeof s.m_channelUsed);
    std::memcpy(c->m_channelShown, s.m_channelShown, sizeof s.m_channelShown);
    for (int i = 0; i < kMaxChannels; ++i)
        c->m_channelName[i] = s.m_channelName[i];
    c->m_humidity = s.m_humidity;
    c->m_manufacturer = s.m_manufacturer;
    c->m_instrumentNumber = s.m_instrumentNumber;
    c->m_operatorName = s.m_operatorName;
    c->m_instrumentType = s.m_instrumentType;
    c->m_testDate = s.m_testDate;
    return c;
}
