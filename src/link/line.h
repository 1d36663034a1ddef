// The narrow face of a line to the instrument: open, write, read with a budget, interrupt, line
// gone. The serial port is one line; a test plugs in an instrument that answers in process, so
// the link and the sampling thread run without real time.
#pragma once

#include <cstdint>
#include <string>

class ILine {
public:
    virtual ~ILine() = default;

    // Opens the named device at this speed; 1 when opened, 0 when it cannot be or is open.
    virtual int Open(const std::string& device, int baud) = 0;
    // Opens again the device last named (after it has gone); 1 when opened.
    virtual int Reopen() = 0;
    // Nothing when closed.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Drops pending input, then writes; the bytes written, 0 on failure.
    virtual int Write(const std::uint8_t* buffer, int count) = 0;
    // n when all n bytes arrived within the line's budget for n bytes, otherwise 0; 0 at once
    // when the line has gone, is closed or is interrupted.
    virtual int Read(std::uint8_t* buffer, int n) = 0;

    // Cuts short every read and write, now and until ClearInterrupt or the next Open, so that a
    // thread inside an exchange leaves it at once. Safe in a signal handler.
    virtual void Interrupt() = 0;
    virtual void ClearInterrupt() = 0;
    // True when the line is open on a device that has gone (unplugged, other end closed).
    virtual bool LineGone() const = 0;
};
