// The simulated instrument: turns request frames into reply frames as a QM-1, QM-2 or QM-X
// would, with readings from a slow ramp per channel, injected status codes and faults.
#pragma once

#include <cstdint>
#include <functional>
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
    // Heating instead of the ramp: channel 1 holds 20.0 degrees (the ambient), channel n rises
    // towards 20.0 + 5 (n - 1) with time constant tau seconds (first order), from the first
    // readings request on the program's clock. 0: the ramp again.
    void SetHeat(double tauSeconds) { m_heatTau = tauSeconds; }

    // Length of the request that starts with this function code; 0 for a code not known.
    int RequestLength(std::uint8_t function) const;
    // The reply to one whole request, with the fault that applies to it; nullopt for a
    // request that the instrument ignores (wrong address, bad CRC).
    std::optional<Reply> Answer(const std::uint8_t* request, int length);

    std::uint16_t ChannelMask() const { return m_channelMask; }

private:
    std::uint16_t RawReading(int channel) const;
    void HeatClock(); // the heating's time for the readings about to be answered
    void PutReadings(std::vector<std::uint8_t>& out, int count) const;
    void PutCrc(std::vector<std::uint8_t>& out) const;
    // Identify's answer: the id set, else the model's own (a QM-X's with its group count).
    std::uint8_t IdByte() const;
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
    double m_heatTau = 0.0;
    std::optional<std::int64_t> m_heatFrom; // clock seconds of the first readings request
    std::int64_t m_heatSeconds = 0;         // of the readings being answered
};

// Bytes sent before a reply by the garbage-before-reply fault.
constexpr std::uint8_t kGarbage[] = {0x00, 0xFF, 0x55};

// The request bytes in hex, as the request log shows them ("85 01").
std::string Hex(const std::uint8_t* bytes, std::size_t count);

// Takes every complete request at the front of pending, as the instrument reads its line: stray
// bytes before the address go, a request of a function the model does not know is all that
// came. Each request goes to log (in hex) and its reply to send; ignored requests and stray bytes
// go to log as remarks starting with '#'.
void AnswerRequests(CInstrument& instrument, std::vector<std::uint8_t>& pending,
                    const std::function<void(const std::string&)>& log,
                    const std::function<void(const Reply&)>& send);

} // namespace sim
