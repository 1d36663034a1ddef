// The instrument's frames: address, function codes, byte layouts, reply lengths, the CRC and the
// decoding of raw readings. Shared by the protocol object and the simulator so that each layout
// is written once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace protocol {

constexpr std::uint8_t kAddress = 0x85;
constexpr std::uint8_t kErrorBit = 0x80; // an error reply carries the function code with it set

enum Function : std::uint8_t {
    kIdentify = 0x01,
    kSetChannelMask = 0x02,
    kReadReadings = 0x06,       // QM-1, QM-2
    kHandshake = 0x11,          // QM-X
    kReadGroupReadings = 0x13,  // QM-X
    kWriteChannelConfig = 0x18, // QM-X
    kReadChannelConfig = 0x19,  // QM-X
};

// Every frame: address, function, then the payload.
constexpr int kOffsetAddress = 0;
constexpr int kOffsetFunction = 1;
constexpr int kOffsetPayload = 2;
constexpr int kCrcBytes = 2;

// Identify reply: 85 01 id. id 1 = QM-1, 2 = QM-2; low nibble 3 = QM-X, high nibble = groups.
constexpr int kIdentifyReplyLength = 3;
constexpr int kOffsetId = 2;
constexpr std::uint8_t kIdQM1 = 1;
constexpr std::uint8_t kIdQM2 = 2;
constexpr std::uint8_t kIdQMXLowNibble = 3;

// SetChannelMask request: 85 02 m0 [m1 on a QM-2]; reply 85 02.
constexpr int kMaskReplyLength = 2;

// ReadReadings reply: 85 06 s0 s1, 8 or 16 readings (high byte first), sum of s0..last reading.
constexpr int kOffsetReadingsStatus = 2; // s0; the payload handed to callers starts here
constexpr int kOffsetReadings = 4;
constexpr int kReadingBytes = 2;

// Handshake reply: 85 11 x CRC.
constexpr int kHandshakeReplyLength = 5;
// ReadGroupReadings reply: 85 13 b0 b1, 8 readings per group, CRC.
constexpr int kOffsetGroupReadings = 4;
// WriteChannelConfig: 85 18, 9 configuration bytes, CRC; reply 85 18 and two bytes.
// ReadChannelConfig reply: 85 19, 9 configuration bytes, CRC.
constexpr int kChannelConfigBytes = 9; // byte 0: group g in use; byte 1 + g: channels of group g
constexpr int kWriteConfigReplyLength = 4;
constexpr int kReadConfigReplyLength = kOffsetPayload + kChannelConfigBytes + kCrcBytes;
constexpr int kCrcRequestLength = kOffsetPayload + kCrcBytes; // 85 fn CRC

// QM-1 and QM-2 count as model 0 and 1: frame sizes grow with the model number.
constexpr int MaskRequestLength(int model) { return 3 + model; }
constexpr int ReadingsReplyLength(int model) { return 16 * model + 21; }
constexpr int ReadingsPayloadLength(int model) { return 16 * model + 19; } // s0 .. sum
constexpr int ReadingsCount(int model) { return 8 + 8 * model; }
constexpr int GroupReplyLength(int groups) { return 16 * groups + 6; }

// CRC-16 of Modbus (reflected 0xA001, start 0xFFFF, no final inversion).
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);

// The 8-bit sum that ends a ReadReadings reply, over s0 .. last reading.
std::uint8_t Sum8(const std::uint8_t* bytes, std::size_t count);

// Raw status codes of the models: QM-1/QM-2 (function 0x06) and QM-X (function 0x13).
constexpr std::uint16_t kRawCode7777 = 0x7777;
constexpr std::uint16_t kRawErrorShort = 0xFFFE;
constexpr std::uint16_t kRawOverShort = 0xFFFF;
constexpr std::uint16_t kRawErrorX = 0x7F7F;
constexpr std::uint16_t kRawOverX = 0x7FFF;

} // namespace protocol

// A raw reading (signed tenths, high byte first on the line) as the store keeps it: one of the
// status codes, or the tenths times the single-precision 0.1.
float DecodeReading(int model, std::uint8_t hi, std::uint8_t lo);

// Decodes count readings of two bytes each.
void DecodeReadings(int model, const std::uint8_t* bytes, int count, float* out);

// Whether the sum byte of a ReadReadings payload (starting at s0) matches.
bool ReadingsSumMatches(int model, const std::uint8_t* payload);

// The model and group count an Identify id byte names: 1 QM-1 (one group), 2 QM-2 (two), low
// nibble 3 a QM-X with the high nibble's groups (1..8). False for any other byte.
bool ModelFromId(std::uint8_t id, int* model, int* groups);
