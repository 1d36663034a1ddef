// What every layer of the program shares: the instrument models, the capacity of a recording,
// the status codes stored in place of a reading, and the program-wide values. It includes
// nothing of the program, so link, acquisition, config and everything above may include it.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

constexpr int kMaxChannels = 64;
constexpr int kMaxSamples = 65530; // 0xFFFA
constexpr int kChannelsPerGroup = 8;
constexpr int kMaxGroups = 8;

// A sample number, channel, row or count that the program keeps in an int, as an index into an
// array: it is never negative there.
constexpr std::size_t AsIndex(int i) {
    assert(i >= 0);
    return static_cast<std::size_t>(i);
}

// Status codes stored in place of a reading; compared by exact value.
constexpr float kReadingCode7777 = 65533.0f;
constexpr float kReadingError = 65534.0f;
constexpr float kReadingOver = 65535.0f;

// Instrument models (g_instrumentType).
constexpr int kModelQM1 = 0;
constexpr int kModelQM2 = 1;
constexpr int kModelQMX = 2;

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
