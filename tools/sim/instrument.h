// The simulated instrument: turns request frames into reply frames as a QM-1, QM-2 or QM-X
// would, with readings from a slow ramp per channel, injected status codes and faults.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class Fault {
    None,
    Silent,             // no reply
    WrongEcho,          // address byte 0x84
    ErrorReply,         // function code with bit 7 set, full length
    WrongSum,           // ReadReadings sum off by one (only those replies count)
    WrongCrc,           // CRC off by one (only CRC-protected replies count)
    Short,              // last byte missing
    Late,               // sent after a pause longer than the reader waits
    GarbageBeforeReply, // stray bytes, then the reply
    Disconnect,         // the device goes away and comes back as a new one
};

std::optional<Fault> ParseFault(const std::string& name);
const char* FaultName(Fault fault);

enum class Status { None, Code7777, Error, Over };
std::optional<Status> ParseStatus(const std::string& name);

struct Reply {
    std::vector<std::uint8_t> bytes;
    Fault fault = Fault::None; // the fault that applies to this reply (None: send as it is)
};

class CInstrument {
public:
    CInstrument(int model, int groups, bool crcHighFirst);

    int Model() const { return m_model; }
    int Groups() const { return m_groups; }
    int Channels() const;

    // count < 0: for every reply from now on.
    void SetFault(Fault fault, int count);
    void SetStatus(int channel, Status status); // channel from 0
    // Identify answers with this byte instead of the model's own (an instrument of another
    // kind, or a QM-X naming an impossible group count).
    void SetIdByte(std::uint8_t id) { m_idByte = id; }

    // Length of the request that starts with this function code; 0 for a code not known.
    int RequestLength(std::uint8_t function) const;
    // The reply to one whole request, with the fault that applies to it; nullopt for a
    // request that the instrument ignores (wrong address, bad CRC).
    std::optional<Reply> Answer(const std::uint8_t* request, int length);

    std::uint16_t ChannelMask() const { return m_channelMask; }

private:
    std::uint16_t RawReading(int channel) const;
    void PutReadings(std::vector<std::uint8_t>& out, int count) const;
    void PutCrc(std::vector<std::uint8_t>& out) const;
    Fault TakeFault(std::uint8_t function);

    int m_model;
    int m_groups;
    bool m_crcHighFirst;
    Fault m_fault = Fault::None;
    int m_faultCount = -1;
    std::map<int, Status> m_status;
    std::optional<std::uint8_t> m_idByte;
    std::uint16_t m_channelMask = 0xFFFF;
    std::uint8_t m_channelConfig[9] = {};
    unsigned m_readCount = 0; // readings requests so far: the ramp's step
};

} // namespace sim
