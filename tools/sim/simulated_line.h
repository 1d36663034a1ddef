// The simulated instrument as a line in process: requests written to it are answered at once by
// the simulator's own answering code, so the link and the sampling thread run without a
// pseudo-terminal and without real time. The faults act as on the simulator's device.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "instrument.h"
#include "link/line.h"

namespace sim {

class CSimulatedLine final : public ILine {
public:
    // The device name Open accepts.
    static constexpr const char* kDevice = "/dev/qmx-sim-in-process";
    static constexpr int kPollMs = 10;

    CSimulatedLine(int model, int groups, bool crcHighFirst = true);

    int Open(const std::string& device, int baud) override;
    int Reopen() override;
    void Close() override;
    bool IsOpen() const override;
    int Write(const std::uint8_t* buffer, int count) override;
    // As the serial port counts: n when all n bytes are there within n + m_readExtraPolls polls
    // of 10 ms (a reply late by d ms is first seen in poll d / 10). No clock time passes.
    int Read(std::uint8_t* buffer, int n) override;
    void Interrupt() override;
    void ClearInterrupt() override;
    bool LineGone() const override;

    // What the simulator's options and commands set.
    void SetFault(Fault fault, int count = -1);
    void SetStatus(int channel, Status status);
    void SetHeat(double tauSeconds);
    void SetIdByte(std::uint8_t id);
    void SetLateMs(int ms);
    void SetReadExtraPolls(int polls);

    // The device goes away, as a pulled adapter: the open line reads as gone and no Open
    // succeeds until Return. The disconnect fault does the same.
    void Vanish();
    void Return();

    // Requests received, one hex line each ("85 01"), as the simulator logs them.
    std::vector<std::string> Requests() const;

private:
    void Send(const Reply& reply);

    mutable std::mutex m_lock;
    CInstrument m_instrument;
    std::vector<std::uint8_t> m_pending;  // request bytes not yet complete
    std::vector<std::uint8_t> m_received; // reply bytes waiting for a read
    int m_receivedAtMs = 0;               // how late they came after the request
    std::vector<std::string> m_log;
    std::string m_device = kDevice;
    bool m_open = false;
    bool m_present = true;
    int m_lateMs = 3000;
    int m_readExtraPolls = 100;
    std::atomic<bool> m_interrupted{false};
};

} // namespace sim
