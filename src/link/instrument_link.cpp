/*
 * Each command writes address 0x85 and its function into m_tx through BeginRequest, adds its
 * payload, and for the CRC functions appends a CRC. Exchange then sends the request and reads a
 * fixed reply length into m_rx, up to kAttempts times. A reply is accepted on its length and its
 * echoed address and function. The CRC or sum check runs afterwards on m_rx, and the payload is
 * copied out before the next exchange reuses the buffers. Identify remembers the model the
 * instrument names, and IdentifiedInstrumentFits and ReadSample consult it before a sample read.
 */
#include "link/instrument_link.h"

#include <algorithm>
#include <cstring>

#include "shared/qmx.h"

using namespace protocol;

// A short reply or a wrong echo is retried. Only the last attempt chooses the error. Example:
// function 0x13 answered three times with 0x93 at full length gives kLinkErrorReply.
int CInstrumentLink::Exchange(int requestLength, int replyLength) {
    int got = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        m_line->Write(m_tx, requestLength);
        got = m_line->Read(m_rx, replyLength);
        if (got == replyLength && m_rx[kOffsetAddress] == m_tx[kOffsetAddress] &&
            m_rx[kOffsetFunction] == m_tx[kOffsetFunction])
            return kLinkOk;
    }
    if (got != replyLength)
        return kLinkNoReply;
    if (m_rx[kOffsetFunction] == (m_tx[kOffsetFunction] | kErrorBit))
        return kLinkErrorReply;
    return kLinkWrongEcho;
}

void CInstrumentLink::AppendCrc(std::uint8_t* buffer, int n) {
    const std::uint16_t crc = Crc16(buffer, static_cast<std::size_t>(n));
    // The buffer needs room for n + 2 bytes. For a bare request (n = 2) the CRC fills bytes 2 and
    // 3, so 4 bytes go out.
    buffer[n] = static_cast<std::uint8_t>(crc >> 8);
    buffer[n + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

bool CInstrumentLink::ReplyCrcMatches(int replyLength) const {
    const int n = replyLength - kCrcBytes;
    // A reply too short to hold the address, the function and a CRC never matches. For example,
    // replyLength 3 gives n = 1.
    if (n < kOffsetPayload)
        return false;
    const std::uint16_t crc = Crc16(m_rx, static_cast<std::size_t>(n));
    const std::uint8_t hi = static_cast<std::uint8_t>(crc >> 8);
    const std::uint8_t lo = static_cast<std::uint8_t>(crc & 0xFF);
    return (m_rx[n] == hi && m_rx[n + 1] == lo) || (m_rx[n] == lo && m_rx[n + 1] == hi);
}

int CInstrumentLink::BeginRequest(std::uint8_t function) {
    m_tx[kOffsetAddress] = kAddress;
    m_tx[kOffsetFunction] = function;
    return kOffsetPayload;
}

int CInstrumentLink::Identify(std::uint8_t* id) {
    const int length = BeginRequest(kIdentify);
    const int result = Exchange(length, kIdentifyReplyLength);
    if (result == kLinkOk) {
        // An id naming no model sets m_idModel to -1, so Identified reports false and
        // IdentifiedInstrumentFits lets reads through. A failed exchange keeps the previous
        // identification.
        if (!ModelFromId(m_rx[kOffsetId], &m_idModel, &m_idGroups))
            m_idModel = -1;
        if (id)
            *id = m_rx[kOffsetId];
    }
    return result;
}

bool CInstrumentLink::Identified(int* model, int* groups) const {
    if (m_idModel < 0)
        return false;
    *model = m_idModel;
    *groups = m_idGroups;
    return true;
}

int CInstrumentLink::SetChannelMask(std::uint16_t mask) {
    const int model = std::clamp<int>(g_instrumentType, kModelQM1, kModelQMX);
    // The loop fills payload bytes up to the model's frame length. Byte i is mask >> 8i for i 0
    // and 1, and zero beyond. A QM-1 frame (3 bytes) carries only the low byte.
    int length = BeginRequest(kSetChannelMask);
    // m0 for a QM-1, m0 m1 for a QM-2 (low byte first).
    for (int i = 0; length < MaskRequestLength(model); ++i)
        m_tx[length++] = static_cast<std::uint8_t>(i < 2 ? mask >> (8 * i) : 0);
    return Exchange(length, kMaskReplyLength);
}

int CInstrumentLink::ReadReadings(std::uint8_t* destination) {
    const int model = std::clamp<int>(g_instrumentType, kModelQM1, kModelQMX);
    const int result = Exchange(BeginRequest(kReadReadings), ReadingsReplyLength(model));
    if (result < 0)
        return result;
    // ReadingsPayloadLength bytes are copied from s0 through the sum, 19 for a QM-1 and 35 for a
    // QM-2, so destination must hold that many.
    std::memcpy(destination, m_rx + kOffsetReadingsStatus,
                static_cast<std::size_t>(ReadingsPayloadLength(model)));
    return kLinkOk;
}

int CInstrumentLink::Handshake() {
    const int length = BeginRequest(kHandshake);
    AppendCrc(m_tx, length);
    const int result = Exchange(length + kCrcBytes, kHandshakeReplyLength);
    // The reply CRC is checked only after the exchange has succeeded.
    return result < 0 ? result : CrcCheckResult(kHandshakeReplyLength);
}

int CInstrumentLink::ReadGroupReadings(std::uint8_t* destination, int groups) {
    // The count is checked before BeginRequest, so an invalid one touches neither buffer nor line.
    if (groups < 1 || groups > kMaxGroups)
        return kLinkNoReply;
    const int length = BeginRequest(kReadGroupReadings);
    AppendCrc(m_tx, length);
    const int result = Exchange(length + kCrcBytes, GroupReplyLength(groups));
    if (result < 0)
        return result;
    // Readings with a wrong CRC would go into the recording as measured values: refuse them,
    // so the caller records the read as failed and recovers.
    if (!ReplyCrcMatches(GroupReplyLength(groups)))
        return kLinkBadCrc;
    // Each group is 8 readings of 2 bytes, so destination must hold 16 x groups bytes, e.g. 128
    // for 8 groups.
    std::memcpy(destination, m_rx + kOffsetGroupReadings, static_cast<std::size_t>(16 * groups));
    return kLinkOk;
}

int CInstrumentLink::WriteChannelConfig(const std::uint8_t source[kChannelConfigBytes]) {
    int length = BeginRequest(kWriteChannelConfig);
    std::memcpy(m_tx + length, source, kChannelConfigBytes);
    length += kChannelConfigBytes;
    AppendCrc(m_tx, length);
    const int result = Exchange(length + kCrcBytes, kWriteConfigReplyLength);
    return result < 0 ? result : CrcCheckResult(kWriteConfigReplyLength);
}

int CInstrumentLink::ReadChannelConfig(std::uint8_t destination[kChannelConfigBytes]) {
    const int length = BeginRequest(kReadChannelConfig);
    AppendCrc(m_tx, length);
    const int result = Exchange(length + kCrcBytes, kReadConfigReplyLength);
    if (result < 0)
        return result;
    std::memcpy(destination, m_rx + kOffsetPayload, kChannelConfigBytes);
    return CrcCheckResult(kReadConfigReplyLength);
}

bool IdentifiedInstrumentFits(const CInstrumentLink& link) {
    int model = 0, groups = 0;
    if (!link.Identified(&model, &groups))
        return true;
    if (model != g_instrumentType)
        return false;
    // Only a QM-X is checked for groups. Having more groups than configured still fits.
    return model != kModelQMX || groups >= g_groupCount;
}

int ReadSample(CInstrumentLink& link, float values[kMaxChannels]) {
    const int model = std::clamp<int>(g_instrumentType, kModelQM1, kModelQMX);
    const int groups = std::clamp<int>(g_groupCount, 1, kMaxGroups);
    // Filled first, so every return path leaves kReadingError in each slot it did not decode.
    std::fill(values, values + kMaxChannels, kReadingError);
    if (!IdentifiedInstrumentFits(link))
        return kLinkWrongInstrument;
    std::uint8_t bytes[2 * kMaxChannels + 8] = {};
    if (model == kModelQMX) {
        // The reply length follows the identified group count, which may exceed groups. Only the
        // first kChannelsPerGroup x groups readings are decoded.
        int idModel = 0, replyGroups = groups;
        if (!link.Identified(&idModel, &replyGroups))
            replyGroups = groups;
        const int result = link.ReadGroupReadings(bytes, replyGroups);
        if (result < 0)
            return result;
        DecodeReadings(model, bytes, kChannelsPerGroup * groups, values);
        return kLinkOk;
    }
    const int result = link.ReadReadings(bytes);
    if (result < 0)
        return result;
    if (!ReadingsSumMatches(model, bytes))
        return kLinkBadSum;
    // The offset skips s0 and s1, so decoding starts at the first reading: 8 readings for a QM-1,
    // 16 for a QM-2.
    DecodeReadings(model, bytes + kOffsetReadings - kOffsetReadingsStatus, ReadingsCount(model),
                   values);
    return kLinkOk;
}
