/*
 * Tests the protocol helpers with fixed inputs and exact expected results, with no port or
 * simulator involved. They cover the two CRC bytes appended to a request, decoding of two-byte
 * readings for each instrument model, including the raw values that mean a status rather than a
 * number, the one-byte sum that ends a readings payload, and the frame lengths that depend on the
 * model or the group count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "acquisition/store.h"
#include "link/instrument_link.h"
#include "link/protocol.h"

namespace {

// A request frame and the two CRC bytes expected right after it, high byte first.
struct CrcCase {
    std::vector<std::uint8_t> frame;
    std::uint8_t hi, lo;
};

TEST(Protocol, AppendCrcPutsHighByteFirst) {
    const CrcCase cases[] = {
        {{0x85, 0x11}, 0x2C, 0xA3}, {{0x85, 0x13}, 0xED, 0x22}, {{0x85, 0x19}, 0xEA, 0xA2}};
    for (const CrcCase& c : cases) {
        // Zeroed and larger than any frame plus two, so AppendCrc can write both CRC bytes just
        // past the frame.
        std::uint8_t buffer[16] = {};
        std::memcpy(buffer, c.frame.data(), c.frame.size());
        CInstrumentLink::AppendCrc(buffer, static_cast<int>(c.frame.size()));
        EXPECT_EQ(buffer[c.frame.size()], c.hi) << int(c.frame[1]);
        EXPECT_EQ(buffer[c.frame.size() + 1], c.lo) << int(c.frame[1]);
    }
}

TEST(Protocol, CrcIsModbusCrc16) {
    // The standard check value of CRC-16/MODBUS over "123456789".
    const char* text = "123456789";
    EXPECT_EQ(protocol::Crc16(reinterpret_cast<const std::uint8_t*>(text), 9), 0x4B37);
}

struct DecodeCase {
    int model;
    std::uint16_t raw;
    float expected;
};

TEST(Protocol, DecodeReadingByModel) {
    // The same raw value decodes differently by model: 0xFF38 is -200 as a signed 16-bit value and
    // gives -20.0 everywhere, while 0xFFFE is kReadingError on a QM-2 but -2 times 0.1, that is
    // -0.2, on a QMX.
    const DecodeCase cases[] = {
        {kModelQM1, 0x00FA, 25.0f},
        {kModelQMX, 0x00FA, 25.0f},
        {kModelQMX, 0xFF38, -20.0f},
        {kModelQM2, 0xFF38, -20.0f},
        {kModelQM1, 0xFF38, -20.0f},
        {kModelQM2, 0xFFFE, kReadingError},
        {kModelQM1, 0xFFFF, kReadingOver},
        {kModelQMX, 0xFFFE, -0.2f},
        {kModelQMX, 0xFFFF, -0.1f},
        {kModelQM1, 0x7777, kReadingCode7777},
        {kModelQMX, 0x7777, kReadingCode7777},
        {kModelQMX, 0x7F7F, kReadingError},
        {kModelQMX, 0x7FFF, kReadingOver},
        // Not a status code on a QM-2: the single-precision product, which is one step away
        // from the float nearest to 3263.9.
        {kModelQM2, 0x7F7F, 32639.0f * 0.1f},
        {kModelQM2, 0x7FFF, 32767.0f * 0.1f},
        {kModelQMX, 0x8000, -32768.0f * 0.1f},
    };
    for (const DecodeCase& c : cases) {
        const float v = DecodeReading(c.model, static_cast<std::uint8_t>(c.raw >> 8),
                                      static_cast<std::uint8_t>(c.raw & 0xFF));
        // Exact: the product is the single-precision r * 0.1f, status codes are bit patterns.
        EXPECT_EQ(v, c.expected) << "model " << c.model << " raw " << std::hex << c.raw;
    }
    EXPECT_NE(32639.0f * 0.1f, 3263.9f); // why the product, not the decimal, is the rule
}

TEST(Protocol, DecodeReadingsTakesHighByteFirst) {
    const std::uint8_t bytes[] = {0x00, 0xFA, 0xFF, 0x38, 0x77, 0x77};
    float out[3];
    // Three readings as byte pairs, high byte first: 0x00 0xFA is 250, which decodes to 25.0.
    DecodeReadings(kModelQMX, bytes, 3, out);
    EXPECT_EQ(out[0], 25.0f);
    EXPECT_EQ(out[1], -20.0f);
    EXPECT_EQ(out[2], kReadingCode7777);
}

TEST(Protocol, ReadingsSumCoversStatusBytesAndReadings) {
    for (int model : {kModelQM1, kModelQM2}) {
        std::vector<std::uint8_t> payload(
            static_cast<std::size_t>(protocol::ReadingsPayloadLength(model)));
        unsigned sum = 0;
        // Every byte but the last gets a value, and the last holds the low eight bits of their
        // sum; flipping bit 0 of the first byte then changes the sum by one, so the check must
        // fail.
        for (std::size_t i = 0; i + 1 < payload.size(); ++i) {
            payload[i] = static_cast<std::uint8_t>(37 * i + 11);
            sum += payload[i];
        }
        payload.back() = static_cast<std::uint8_t>(sum);
        EXPECT_TRUE(ReadingsSumMatches(model, payload.data())) << model;
        payload[0] ^= 1;
        EXPECT_FALSE(ReadingsSumMatches(model, payload.data())) << model;
    }
}

TEST(Protocol, FrameLengthsFollowTheModel) {
    EXPECT_EQ(protocol::ReadingsReplyLength(kModelQM1), 21);
    EXPECT_EQ(protocol::ReadingsReplyLength(kModelQM2), 37);
    EXPECT_EQ(protocol::MaskRequestLength(kModelQM1), 3);
    EXPECT_EQ(protocol::MaskRequestLength(kModelQM2), 4);
    // From 1 to 8 groups the reply grows by 112 bytes, 16 for each of the seven added groups.
    EXPECT_EQ(protocol::GroupReplyLength(1), 22);
    EXPECT_EQ(protocol::GroupReplyLength(8), 134);
    EXPECT_EQ(protocol::kReadConfigReplyLength, 13);
}

} // namespace
