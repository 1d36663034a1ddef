/*
 * Simulates the serial instrument: request bytes are cut into frames, answered the way the chosen
 * model would, and optionally damaged by a fault. AnswerRequests drains the pending buffer frame
 * by frame. It calls RequestLength to find where each frame ends, then Answer to build the reply.
 * Answer checks the CRC, fills in readings from either the ramp or the heating curve, and then
 * lets TakeFault decide whether this reply carries the active fault. Faults that change bytes are
 * applied here; faults that affect timing or delivery only travel in Reply.fault for the sender to
 * act on.
 */
#include "instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "link/protocol.h"
#include "platform/core/clock.h"
#include "shared/qmx.h"

using namespace protocol;

namespace sim {
namespace {

// Two names lead to Disconnect. ParseFault accepts both, while FaultName returns the first one
// listed, "disconnect-and-return".
const struct {
    const char* name;
    Fault fault;
} kFaultNames[] = {{"none", Fault::None},
                   {"silent", Fault::Silent},
                   {"wrong-echo", Fault::WrongEcho},
                   {"error-reply", Fault::ErrorReply},
                   {"wrong-sum", Fault::WrongSum},
                   {"wrong-crc", Fault::WrongCrc},
                   {"short", Fault::Short},
                   {"late", Fault::Late},
                   {"garbage-before-reply", Fault::GarbageBeforeReply},
                   {"disconnect-and-return", Fault::Disconnect},
                   {"disconnect", Fault::Disconnect}};

// These functions carry a CRC on both the request and the reply, so only their replies can take
// the wrong-crc fault.
bool HasCrc(std::uint8_t function) {
    return function == kHandshake || function == kReadGroupReadings ||
           function == kWriteChannelConfig || function == kReadChannelConfig;
}

// The faults a reply carries in its bytes; the others change when or whether it is sent.
void SpoilReply(Fault fault, std::vector<std::uint8_t>& out) {
    // WrongSum and WrongCrc both bump the last byte, which is the sum or the second CRC byte; 0xFF
    // wraps to 0x00.
    switch (fault) {
    case Fault::WrongEcho: out[kOffsetAddress] = kAddress - 1; break;
    case Fault::ErrorReply: out[kOffsetFunction] |= kErrorBit; break;
    case Fault::WrongSum:
    case Fault::WrongCrc: ++out.back(); break;
    case Fault::Short: out.pop_back(); break;
    default: break;
    }
}

} // namespace

std::optional<Fault> ParseFault(const std::string& name) {
    for (const auto& f : kFaultNames)
        if (name == f.name)
            return f.fault;
    return std::nullopt;
}

const char* FaultName(Fault fault) {
    for (const auto& f : kFaultNames)
        if (fault == f.fault)
            return f.name;
    return "?";
}

std::optional<Status> ParseStatus(const std::string& name) {
    if (name == "7777")
        return Status::Code7777;
    if (name == "error")
        return Status::Error;
    if (name == "over")
        return Status::Over;
    if (name == "none")
        return Status::None;
    return std::nullopt;
}

// A QM-X takes its group count from the caller; any other model derives it from its model number.
CInstrument::CInstrument(int model, int groups, bool crcHighFirst)
    : m_model(model), m_groups(model == kModelQMX ? groups : model + 1),
      m_crcHighFirst(crcHighFirst) {
    // Every channel of the instrument's groups enabled.
    for (int g = 0; g < m_groups; ++g) {
        // Byte 0 is a bitmask of enabled groups and byte 1+g is group g's channel mask. With 3
        // groups, byte 0 is 0x07 and bytes 1 to 3 are 0xFF.
        m_channelConfig[0] |= static_cast<std::uint8_t>(1u << g);
        m_channelConfig[1 + g] = 0xFF;
    }
}

int CInstrument::Channels() const { return ModelChannelCount(m_model, m_groups); }

void CInstrument::SetFault(Fault fault, int count) {
    m_fault = fault;
    // The count -1 marks None as unlimited, but TakeFault returns None first whenever m_fault is
    // None, so the count is never used in that case.
    m_faultCount = fault == Fault::None ? -1 : count;
}

void CInstrument::SetStatus(int channel, Status status) {
    if (status == Status::None)
        m_status.erase(channel);
    else
        m_status[channel] = status;
}

int CInstrument::RequestLength(std::uint8_t function) const {
    const bool qmx = m_model == kModelQMX;
    switch (function) {
    case kIdentify: return 2;
    // A length of 0 makes AnswerRequests take the whole pending buffer as one frame, so a command
    // this model lacks still gets its error reply.
    case kSetChannelMask: return qmx ? 0 : MaskRequestLength(m_model);
    case kReadReadings: return qmx ? 0 : 2;
    case kHandshake:
    case kReadGroupReadings:
    case kReadChannelConfig: return qmx ? kCrcRequestLength : 0;
    case kWriteChannelConfig: return qmx ? kOffsetPayload + kChannelConfigBytes + kCrcBytes : 0;
    default: return 0;
    }
}

Fault CInstrument::TakeFault(std::uint8_t function) {
    // A count of 0 means the limited run has been used up.
    if (m_fault == Fault::None || m_faultCount == 0)
        return Fault::None;
    // A damaged sum or CRC needs a reply that carries one; other replies pass untouched.
    if (m_fault == Fault::WrongSum && function != kReadReadings)
        return Fault::None;
    if (m_fault == Fault::WrongCrc && !HasCrc(function))
        return Fault::None;
    const Fault fault = m_fault;
    // Only positive counts run down. After count 2, two qualifying replies are spoiled and then
    // m_fault is reset to None. Replies skipped above use up nothing.
    if (m_faultCount > 0 && --m_faultCount == 0)
        m_fault = Fault::None;
    return fault;
}

std::uint16_t CInstrument::RawReading(int channel) const {
    const bool qmx = m_model == kModelQMX;
    auto it = m_status.find(channel);
    if (it != m_status.end()) {
        switch (it->second) {
        case Status::Code7777: return kRawCode7777;
        // An injected status replaces the computed value with the raw code that matches the model.
        case Status::Error: return qmx ? kRawErrorX : kRawErrorShort;
        case Status::Over: return qmx ? kRawOverX : kRawOverShort;
        case Status::None: break;
        }
    }
    // Channel 0 stays at 200, which is 20.0 degrees. For channel 2 at t = tau, rise = 10 × 0.632 =
    // 6.32, so the result is 200 + lround(63.2) = 263.
    if (m_heatTau > 0.0) {
        const double rise =
            5.0 * channel * (1.0 - std::exp(-static_cast<double>(m_heatSeconds) / m_heatTau));
        return static_cast<std::uint16_t>(200 + std::lround(10.0 * rise));
    }
    // Tenths of a degree: 20.0 + 5 per channel, rising 0.1 per reading, so curves differ.
    return static_cast<std::uint16_t>(200 + 50 * channel + static_cast<int>(m_readCount % 1000));
}

void CInstrument::HeatClock() {
    if (m_heatTau <= 0.0)
        return;
    // The first call fixes the heating's start time, and every later call measures from it.
    const std::int64_t now = platform::Clock().Seconds();
    if (!m_heatFrom)
        m_heatFrom = now;
    m_heatSeconds = now - *m_heatFrom;
}

void CInstrument::PutReadings(std::vector<std::uint8_t>& out, int count) const {
    for (int c = 0; c < count; ++c) {
        const std::uint16_t raw = RawReading(c);
        out.push_back(static_cast<std::uint8_t>(raw >> 8)); // high byte first
        out.push_back(static_cast<std::uint8_t>(raw & 0xFF));
    }
}

void CInstrument::PutCrc(std::vector<std::uint8_t>& out) const {
    // The CRC covers every byte already in out, so callers must add the payload before calling
    // this.
    const std::uint16_t crc = Crc16(out.data(), out.size());
    const std::uint8_t hi = static_cast<std::uint8_t>(crc >> 8);
    const std::uint8_t lo = static_cast<std::uint8_t>(crc & 0xFF);
    // The reply's byte order follows m_crcHighFirst, whereas Answer always checks the request CRC
    // with the high byte first.
    out.push_back(m_crcHighFirst ? hi : lo);
    out.push_back(m_crcHighFirst ? lo : hi);
}

std::uint8_t CInstrument::IdByte() const {
    if (m_idByte)
        return *m_idByte;
    // For a QM-X, the group count goes into the high nibble: with 2 groups the byte is 0x20 |
    // kIdQMXLowNibble.
    return m_model == kModelQM1   ? kIdQM1
           : m_model == kModelQM2 ? kIdQM2
                                  : static_cast<std::uint8_t>(kIdQMXLowNibble | (m_groups << 4));
}

std::optional<Reply> CInstrument::Answer(const std::uint8_t* request, int length) {
    // Requests that are too short, or addressed elsewhere, get no reply at all, just as with a bad
    // CRC.
    if (length < 2 || request[kOffsetAddress] != kAddress)
        return std::nullopt;
    const std::uint8_t function = request[kOffsetFunction];
    if (HasCrc(function)) {
        const std::uint16_t crc = Crc16(request, static_cast<std::size_t>(length - kCrcBytes));
        if (request[length - 2] != (crc >> 8) || request[length - 1] != (crc & 0xFF))
            return std::nullopt;
    }
    Reply reply;
    std::vector<std::uint8_t>& out = reply.bytes;
    out = {kAddress, function};
    switch (function) {
    case kIdentify: out.push_back(IdByte()); break;
    case kSetChannelMask:
        m_channelMask = request[2];
        // Only the QM-2 sends a second mask byte, which becomes the high 8 bits.
        if (m_model == kModelQM2)
            m_channelMask |= static_cast<std::uint16_t>(request[3] << 8);
        // The reply is just the echoed address and function.
        break;
    case kReadReadings:
        out.push_back(0); // s0, s1: not interpreted by the program
        out.push_back(0);
        HeatClock();
        PutReadings(out, ReadingsCount(m_model));
        // The 8-bit sum runs from the status bytes through the last reading.
        out.push_back(Sum8(out.data() + kOffsetReadingsStatus, out.size() - kOffsetReadingsStatus));
        // The count goes up after the readings are written, so the first reply uses ramp step 0.
        ++m_readCount;
        break;
    case kHandshake:
        out.push_back(0);
        PutCrc(out);
        break;
    case kReadGroupReadings:
        out.push_back(0);
        out.push_back(0);
        HeatClock();
        PutReadings(out, kChannelsPerGroup * m_groups);
        PutCrc(out);
        ++m_readCount;
        break;
    case kWriteChannelConfig:
        std::memcpy(m_channelConfig, request + kOffsetPayload, kChannelConfigBytes);
        PutCrc(out);
        break;
    case kReadChannelConfig:
        out.insert(out.end(), m_channelConfig, m_channelConfig + kChannelConfigBytes);
        PutCrc(out);
        break;
    // Because this returns before TakeFault, unknown commands never carry a fault or use one up.
    default:
        // Not a command of this model: an error reply in the Modbus manner.
        out[kOffsetFunction] |= kErrorBit;
        out.push_back(0x01);
        return reply;
    }
    reply.fault = TakeFault(function);
    SpoilReply(reply.fault, out);
    return reply;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < count; ++i) {
        // Each entry takes at most three characters plus the terminator, which fits in b[4].
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        out += b;
    }
    return out;
}

void AnswerRequests(CInstrument& instrument, std::vector<std::uint8_t>& pending,
                    const std::function<void(const std::string&)>& log,
                    const std::function<void(const Reply&)>& send) {
    while (!pending.empty()) {
        if (pending[0] != kAddress) {
            // If no address byte follows, next is end() and the whole buffer is dropped as stray.
            auto next = std::find(pending.begin(), pending.end(), kAddress);
            log("# stray bytes: " +
                Hex(pending.data(), static_cast<std::size_t>(next - pending.begin())));
            pending.erase(pending.begin(), next);
            continue;
        }
        if (pending.size() < 2)
            return;
        int length = instrument.RequestLength(pending[kOffsetFunction]);
        if (length == 0)
            length = static_cast<int>(pending.size()); // unknown: take what came
        if (static_cast<int>(pending.size()) < length)
            return;
        log(Hex(pending.data(), static_cast<std::size_t>(length)));
        std::optional<Reply> reply = instrument.Answer(pending.data(), length);
        // The frame is removed before send runs, so a send that leads to more input starts with a
        // clean buffer.
        pending.erase(pending.begin(), pending.begin() + length);
        if (reply)
            send(*reply);
        else
            log("# ignored");
    }
}

} // namespace sim
