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
// ReadSample: the instrument last identified is another model, or a QM-X with fewer groups than
// the settings name; nothing was sent.
constexpr int kLinkWrongInstrument = -6;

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

    // A reply whose id byte names a model is remembered as the instrument on the line.
    int Identify(std::uint8_t* id);
    // The model and group count the last answered Identify named; false when it named none.
    bool Identified(int* model, int* groups) const;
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
    int m_idModel = -1; // from the last Identify; -1 when it named no model
    int m_idGroups = 0;

    // Address and function into m_tx; the length so far.
    int BeginRequest(std::uint8_t function);
    int CrcCheckResult(int replyLength) const {
        return ReplyCrcMatches(replyLength) ? kLinkOk : kLinkBadCrc;
    }
};

// The program's one link, over g_serialPort.
extern CInstrumentLink g_instrument;

// The one reader of a sample, for Start, the sampling thread and qmx-cli: reads the instrument
// of g_instrumentType and decodes the readings of g_groupCount groups into slots 0 onwards
// (QM-1 8, QM-2 16). A QM-X's request names no group count, so its reply is read whole at the
// length of the groups the instrument identified itself with (g_groupCount when it named
// none) and checked by its CRC; fewer groups configured than the instrument has are recorded
// from the front of it. A QM-1/QM-2 reply is checked by its sum (kLinkBadSum). Refused with
// kLinkWrongInstrument, nothing sent, when the identified instrument cannot give these
// readings. Every slot not read, and every slot of a failed read, holds kReadingError: a
// sample without a reply of its own never repeats or invents readings.
int ReadSample(CInstrumentLink& link, float values[64]);

// Whether the instrument the link identified can give the readings of g_instrumentType with
// g_groupCount groups: the same model, and for a QM-X at least as many groups. True when no
// Identify named a model (nothing to compare).
bool IdentifiedInstrumentFits(const CInstrumentLink& link);
