// The one in-memory recording: sample times, channel-major readings, per-channel metadata,
// header strings, acquisition and print settings, and the file state. Made once with all its
// arrays; appending a sample never allocates.
#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "shared/qmx.h"

// Where an array's contents stand: every way to change them (a reference or pointer that can
// write, a swap) counts, so a picture drawn from the same stamp can be used again. The serial
// tells arrays apart, also one made where a freed one was.
struct CSampleStamp {
    std::uint64_t serial = 0;
    std::uint64_t changes = 0;
    bool operator==(const CSampleStamp&) const = default;
};

// The next array serial of this process.
std::uint64_t NextSampleSerial();

// A fixed-size array of samples on the heap, zeroed when made. A file load fills a second one
// and swaps it in whole, so a load that fails halfway leaves the recording as it was. Reads
// through a const array leave the stamp alone; anything that may write moves it on.
template <typename T, std::size_t N>
class CSampleArray {
public:
    CSampleArray() : m_data(new T[N]()), m_serial(NextSampleSerial()) {}
    CSampleArray(const CSampleArray&) = delete;
    CSampleArray& operator=(const CSampleArray&) = delete;

    // Sample numbers are ints throughout the program (and in the file), sizes where counted.
    template <std::integral I>
    T& operator[](I i) {
        ++m_changes;
        return m_data[Offset(i)];
    }
    template <std::integral I>
    const T& operator[](I i) const {
        return m_data[Offset(i)];
    }
    // A writable pointer: write through it before the next drawing, not later.
    T* data() {
        ++m_changes;
        return m_data.get();
    }
    const T* data() const { return m_data.get(); }
    static constexpr std::size_t size() { return N; }
    static constexpr std::size_t Bytes() { return N * sizeof(T); }
    void swap(CSampleArray& other) noexcept {
        m_data.swap(other.m_data);
        ++m_changes;
        ++other.m_changes;
    }
    CSampleStamp Stamp() const { return CSampleStamp{m_serial, m_changes}; }

private:
    template <std::integral I>
    static std::size_t Offset(I i) {
        if constexpr (std::is_signed_v<I>)
            assert(i >= 0);
        return static_cast<std::size_t>(i);
    }

    std::unique_ptr<T[]> m_data;
    std::uint64_t m_serial;
    std::uint64_t m_changes = 0;
};

using CSampleTimes = CSampleArray<std::int32_t, kMaxSamples>;
using CSampleReadings = CSampleArray<float, kMaxChannels * kMaxSamples>;

struct CRecordingStore {
    // Sample data: sample k of channel c is m_reading[c * kMaxSamples + k].
    CSampleTimes m_sampleTime;
    CSampleReadings m_reading;
    std::int32_t m_lastIndex = 0;

    // Writable, so it moves the readings' stamp on; read a const store where nothing is written.
    float& Reading(int channel, int sample) { return m_reading[channel * kMaxSamples + sample]; }
    float Reading(int channel, int sample) const {
        return m_reading[channel * kMaxSamples + sample];
    }

    // Per-channel metadata.
    std::string m_channelName[kMaxChannels];
    std::int32_t m_channelUsed[kMaxChannels] = {}; // the channels this recording holds
    // The channel selection of the settings (config.ini's CHANNEL USED): what the settings
    // dialog shows and the configuration writes. A recording's own set (Start keeps only the
    // channels the instrument reads, a file brings its own) never changes it.
    std::int32_t m_settingsChannelUsed[kMaxChannels] = {};
    std::int32_t m_channelShown[kMaxChannels] = {};
    std::uint32_t m_channelColor[kMaxChannels] = {}; // 0x00BBGGRR

    // Header strings, in the order of the recording file.
    std::string m_humidity;
    std::string m_manufacturer;
    std::string m_instrumentNumber;
    std::string m_operatorName;
    std::string m_instrumentType; // free text of the report, not the model
    std::string m_testDate;

    // Settings kept with the store.
    std::string m_comPort;
    std::int32_t m_baudRate = 9600;
    float m_recordHours = 10.0f;
    std::int32_t m_autoSaveMinutes = 10;
    std::int32_t m_colorPrint = 1; // colour and legend on the printed chart
    std::int32_t m_printHeader = 0;
    std::int32_t m_printChannelMark = 0;

    // File state.
    char m_filePath[500] = {};
    std::int32_t m_fileLoaded = 0;
    std::int32_t m_fileSaved = 0;

    // The arrays a file load reads into before they take the place of the ones above. Made by
    // the first load and kept, so later loads neither allocate nor fault in fresh pages.
    struct CLoadArrays {
        CSampleTimes time;
        CSampleReadings reading;
    };
    std::unique_ptr<CLoadArrays> m_loadArrays;
};

// g_channelMask from entries 0..15 of the used flags.
std::int32_t BuildChannelMask(const std::int32_t used[kMaxChannels]);

// The group count a recording read from a file shows: one more than the last group with a used
// channel; 0 when no channel is used (the count in force stays).
int UsedGroupCount(const CRecordingStore& store);

// (ResetStore, which reloads config.ini into a store, is the configuration's: config/config.h.)
