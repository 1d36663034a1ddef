// A serial line on a POSIX terminal device: exclusive open, raw line settings, purge, writes
// with a bounded wait, immediate reads, and a wait for input that another thread can cut short.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// A manual-reset event on an eventfd: Set wakes every wait on it until Reset.
class CEvent {
public:
    explicit CEvent(bool initiallySet = false);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    void Set();
    void Reset();
    bool IsSet() const;
    // Sleeps up to milliseconds; true when the event was or became set.
    bool Wait(int milliseconds) const;
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

enum class Parity { None, Even, Odd };
enum class StopBits { One, OneAndHalf, Two }; // one and a half is taken as two on POSIX lines
enum class FlowControl { None, RtsCts, XonXoff };

struct LineSettings {
    int baud = 2400;
    int dataBits = 8; // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    FlowControl flow = FlowControl::None;
};

enum class WaitResult { Input, Woken, Timeout, Hangup, Error };

class CSerialDevice {
public:
    CSerialDevice() = default;
    ~CSerialDevice() { Close(); }
    CSerialDevice(const CSerialDevice&) = delete;
    CSerialDevice& operator=(const CSerialDevice&) = delete;

    // Opens an existing device for reading and writing, nonblocking, without making it the
    // controlling terminal, and claims it: a second open of the same device fails until Close.
    // *error gets the reason on failure.
    bool Open(const std::string& path, std::string* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Raw mode with the given line settings; false when the driver refuses them.
    bool Configure(const LineSettings& settings);

    // Drops everything received and not yet read.
    void PurgeInput();

    // Writes all bytes, waiting at most timeoutMs in total for the driver to take them (abort,
    // when given and set, ends the wait early). The number written; short on time-out or error.
    std::size_t Write(const void* data, std::size_t count, int timeoutMs,
                      const CEvent* abort = nullptr);

    // Whatever has arrived, up to max bytes, without waiting; 0 when nothing has; -1 on error
    // or when the other end has gone.
    int ReadAvailable(void* buffer, std::size_t max);

    // Bytes waiting in the input queue (0 on error).
    int InputQueued() const;

    // Waits until input is there, wake is set, the line hangs up or timeoutMs passes (-1: no
    // limit).
    WaitResult WaitForInput(const CEvent& wake, int timeoutMs) const;

    // True when the device has gone (a pulled adapter, the other end of a pseudo-terminal
    // closed): reads then find nothing for ever and writes fail.
    bool HungUp() const;

    // Gives up the exclusive claim without closing, for a process that must end while another
    // thread may still use the descriptor; the system closes it, and drops the lock, at exit.
    void ReleaseExclusive();

    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace platform
