/*
 * Computes the checks that guard frames, a Modbus CRC-16 and an 8-bit sum. It also turns raw reply
 * bytes into values: readings into floats or status codes, and an Identify id byte into a model
 * and group count.
 */
#include "link/protocol.h"

#include "shared/qmx.h"

namespace protocol {

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::uint8_t Sum8(const std::uint8_t* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

} // namespace protocol

float DecodeReading(int model, std::uint8_t hi, std::uint8_t lo) {
    using namespace protocol;
    const std::uint16_t raw = static_cast<std::uint16_t>(hi << 8 | lo);
    // 0x7777 is a code for every model and is tested before the model's own codes.
    if (raw == kRawCode7777)
        return kReadingCode7777;
    const bool qmx = model == kModelQMX;
    if (raw == (qmx ? kRawErrorX : kRawErrorShort))
        return kReadingError;
    if (raw == (qmx ? kRawOverX : kRawOverShort))
        return kReadingOver;
    // Readings are signed tenths: FF 9C is -100 tenths, i.e. -10.0. On a QM-1/QM-2, -2 and -1
    // tenths are the error and over codes, never readings.
    return static_cast<float>(static_cast<std::int16_t>(raw)) * 0.1f;
}

void DecodeReadings(int model, const std::uint8_t* bytes, int count, float* out) {
    for (int i = 0; i < count; ++i)
        out[i] = DecodeReading(model, bytes[2 * i], bytes[2 * i + 1]);
}

bool ReadingsSumMatches(int model, const std::uint8_t* payload) {
    // The sum byte is the payload's last byte, e.g. index 18 on a QM-1, summed over bytes 0..17.
    const int sumAt = protocol::ReadingsPayloadLength(model) - 1;
    return protocol::Sum8(payload, static_cast<std::size_t>(sumAt)) == payload[sumAt];
}

bool ModelFromId(std::uint8_t id, int* model, int* groups) {
    using namespace protocol;
    if (id == kIdQM1 || id == kIdQM2) {
        *model = id == kIdQM1 ? kModelQM1 : kModelQM2;
        *groups = id;
        return true;
    }
    const int high = id >> 4;
    // For example, 0x83 names a QM-X with 8 groups, while 0x03 (high nibble 0) names nothing.
    if ((id & 0x0F) == kIdQMXLowNibble && high >= 1 && high <= kMaxGroups) {
        *model = kModelQMX;
        *groups = high;
        return true;
    }
    return false;
}
