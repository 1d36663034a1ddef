// The serial line to the instrument: open by device path, line settings, purge-then-write, and
// reads of a known length collected by polling. A watcher thread runs while the port is open; it
// only waits on the line and reads nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/line.h"
#include "platform/core/serial_device.h"

class CSerialPort final : public ILine {
public:
    // The driver queue size a COM port on Windows is given; also the largest read.
    static constexpr int kQueueSize = 5120;
    static constexpr int kPollMs = 10;
    // A write may take 50 ms per byte plus 2 s before it counts as failed.
    static constexpr int kWriteMsPerByte = 50;
    static constexpr int kWriteMsConstant = 2000;

    CSerialPort() = default;
    ~CSerialPort() override;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // 1 when opened; 0 when m_portName is no absolute path, the device cannot be opened or
    // configured, or the port is open.
    int Open();
    // m_portName and m_baud, then Open.
    int Open(const std::string& device, int baud) override;
    int Reopen() override { return Open(); }
    // Ends the watcher and closes the device; nothing when closed.
    void Close() override;
    bool IsOpen() const override { return m_isOpen != 0; }
    // Applies the line fields; non-zero on success.
    int Configure();
    // Drops pending input, then writes; the bytes written, 0 on failure.
    int Write(const std::uint8_t* buffer, int count) override;
    // n when all n bytes arrived within n + m_readExtraPolls polls of 10 ms, otherwise 0; 0 at
    // once when the line has gone or the port is closing or interrupted.
    int Read(std::uint8_t* buffer, int n) override;

    void Interrupt() override;
    void ClearInterrupt() override;
    bool LineGone() const override;
    // For a process that ends while another thread may still use the port: gives up the
    // exclusive claim without closing, so the next user can open the device.
    void ReleaseForExit();

    std::unique_ptr<std::thread> m_watcher; // null while closed
    std::atomic<std::int32_t> m_isOpen{0};
    platform::CEvent m_shutdownEvent{true}; // set while closed
    // What is left of the overlapped records on a POSIX line: their events, which the waits of a
    // read or write watch so that a closing port ends them.
    platform::CEvent m_readOverlapped;
    platform::CEvent m_writeOverlapped;
    platform::CSerialDevice m_comm;
    std::int32_t m_baud = 9600;
    std::int32_t m_byteSize = 8;
    std::int32_t m_flowMode = 0;   // 0 none, 1 RTS/CTS, 2 XON/XOFF
    std::int32_t m_parityMode = 0; // 0 none, 1 even, 2 odd
    // The device path to open. Callers turn a port name ("COM1") into one with the
    // configuration's ResolvePortDevice; a name not beginning with '/' is never opened.
    std::string m_portName = "COM1";
    std::int32_t m_stopBitsMode = 0; // 0 one, 1 one and a half, 2 two
    std::int32_t m_readExtraPolls = 100;
    // Polls wait on the replaceable clock (platform/core/clock.h) instead of the line, so that a
    // test counts the budget in steps of its own clock. The program's polls wait on the line.
    std::atomic<bool> m_pollsOnClock{false};

private:
    static int CommWatchThread(CSerialPort* port);

    // The watcher's own wait object while it runs; Close sets it to end the wait, as clearing
    // the event mask of a COM port on Windows completes a pending wait.
    std::mutex m_watchLock;
    platform::CEvent* m_watchEvent = nullptr;
};

extern CSerialPort g_serialPort;
