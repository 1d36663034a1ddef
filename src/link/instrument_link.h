// The instrument's command set as calls: build a request, exchange it over the line the link is
// given with up to three attempts, check that the reply belongs to it, hand over the payload.
#pragma once

#include <cstdint>

#include "link/line.h"
#include "link/protocol.h"

// Results of Exchange and of every operation built on it.
constexpr int kLinkOk = 0;
constexpr int kLinkNoReply = -1;    // the last attempt got no complete reply
constexpr int kLinkWrongEcho = -2;  // a complete reply that echoes another address or function
constexpr int kLinkErrorReply = -3; // the instrument answered with the function's error code
constexpr int kLinkBadCrc = -4;     // the reply's CRC matches in neither byte order
constexpr int kLinkBadSum = -5;     // ReadSample: a QM-1/QM-2 reply whose sum byte differs

class CInstrumentLink {
public:
    static constexpr int kBufferSize = 4000;
    static constexpr int kAttempts = 3;

    explicit CInstrumentLink(ILine& line) : m_line(&line) {}
    virtual ~CInstrumentLink() = default;
    CInstrumentLink(const CInstrumentLink&) = delete;
    CInstrumentLink& operator=(const CInstrumentLink&) = delete;

    ILine& Line() const { return *m_line; }

    // Sends the first requestLength bytes of m_tx and collects replyLength bytes into m_rx.
    int Exchange(int requestLength, int replyLength);
    // CRC of the first n bytes at n (high byte) and n + 1 (low byte).
    static void AppendCrc(std::uint8_t* buffer, int n);

    int Identify(std::uint8_t* id);
    // Only bits 0..7 (QM-1) or 0..15 (QM-2) travel; the frame length follows g_instrumentType.
    int SetChannelMask(std::uint16_t mask);
    // Copies the payload from s0 to the sum byte (19 or 35 bytes); the caller checks the sum.
    int ReadReadings(std::uint8_t* destination);
    int Handshake();
    // Copies 16 x groups reading bytes of a reply whose CRC matches; groups outside 1..8 send
    // nothing and give kLinkNoReply.
    int ReadGroupReadings(std::uint8_t* destination, int groups);
    int WriteChannelConfig(const std::uint8_t source[protocol::kChannelConfigBytes]);
    // Copies the 9 bytes whenever a reply of the right length and echo came, even when its CRC
    // is refused.
    int ReadChannelConfig(std::uint8_t destination[protocol::kChannelConfigBytes]);

    // Whether the last reply of this length ends in the CRC of the bytes before it, high byte
    // first (as requests carry it) or low byte first (as Modbus does).
    bool ReplyCrcMatches(int replyLength) const;

    std::uint8_t m_rx[kBufferSize] = {};
    std::uint8_t m_tx[kBufferSize] = {};

private:
    ILine* m_line;

    // Address and function into m_tx; the length so far.
    int BeginRequest(std::uint8_t function);
    int CrcCheckResult(int replyLength) const {
        return ReplyCrcMatches(replyLength) ? kLinkOk : kLinkBadCrc;
    }
};

// The program's one link, over g_serialPort.
extern CInstrumentLink g_instrument;

// One sample through the link for g_instrumentType, decoded: a QM-X's 8 x g_groupCount
// readings (ReadGroupReadings), or a QM-1/QM-2's readings (ReadReadings) after their sum check,
// which fails with kLinkBadSum. Slots the model does not fill are 0.0.
int ReadSample(CInstrumentLink& link, float values[64]);
