// The one in-memory recording: sample times, channel-major readings, per-channel metadata,
// header strings, acquisition and print settings, and the file state. Allocated whole once;
// appending a sample never allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

constexpr int kMaxChannels = 64;
constexpr int kMaxSamples = 65530; // 0xFFFA
constexpr int kChannelsPerGroup = 8;
constexpr int kMaxGroups = 8;

// Status codes stored in place of a reading; compared by exact value.
constexpr float kReadingCode7777 = 65533.0f;
constexpr float kReadingError = 65534.0f;
constexpr float kReadingOver = 65535.0f;

// Instrument models (g_instrumentType).
constexpr int kModelQM1 = 0;
constexpr int kModelQM2 = 1;
constexpr int kModelQMX = 2;

struct CRecordingStore {
    // Sample data: sample k of channel c is m_reading[c * kMaxSamples + k].
    std::int32_t m_sampleTime[kMaxSamples];
    float m_reading[kMaxChannels * kMaxSamples];
    std::int32_t m_lastIndex = 0;

    float& Reading(int channel, int sample) { return m_reading[channel * kMaxSamples + sample]; }
    float Reading(int channel, int sample) const {
        return m_reading[channel * kMaxSamples + sample];
    }

    // Per-channel metadata.
    std::string m_channelName[kMaxChannels];
    std::int32_t m_channelUsed[kMaxChannels] = {};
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
    std::int32_t m_colorPrint = 0;
    std::int32_t m_printHeader = 0;
    std::int32_t m_printChannelMark = 0;

    // File state.
    char m_filePath[500] = {};
    std::int32_t m_fileLoaded = 0;
    std::int32_t m_fileSaved = 0;
};

// Program-wide values. The sampling thread reads the model, group count and interval, so they
// are atomic; their values are plain 32-bit integers.
extern std::atomic<std::int32_t> g_instrumentType; // kModelQM1, kModelQM2, kModelQMX
extern std::atomic<std::int32_t> g_groupCount;     // 1..8
extern std::atomic<std::int32_t> g_sampleInterval; // seconds
extern std::atomic<std::int32_t> g_channelMask;    // bit i: channel i used, i < 16
extern char g_programDir[500];

// Steering flags of the sampling thread: one side sets, the other polls.
extern std::atomic<std::int32_t> g_samplingRunning;
extern std::atomic<std::int32_t> g_samplingPaused;

// The model's tag ("QM-1", "QM-2", "QM-X"), or "" for a number that names no model.
const char* ModelTag(int model);

// Channels a model delivers: 8, 16, or 8 per group.
int ModelChannelCount(int model, int groups);

// g_channelMask from entries 0..15 of the used flags.
std::int32_t BuildChannelMask(const std::int32_t used[kMaxChannels]);

// Empties the store and reloads the settings: program directory, sampling stopped, mailbox
// drained, file path emptied, samples zeroed, config.ini read, shown flags and channel mask
// derived. resetDisplay runs between the file path and the samples, for the view's own state.
void ResetStore(CRecordingStore& store, const std::function<void()>& resetDisplay = {});

// Elapsed time as "%02d:%02d:%02d", hours not wrapped at 24.
std::string FormatElapsed(std::int32_t seconds);
