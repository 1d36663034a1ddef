/*
 * Wraps a terminal device's descriptor for serial input and output, and an eventfd-based event
 * that can cut waits short. Open claims the device with a nonblocking exclusive flock and, on a
 * terminal, TIOCEXCL. Configure then puts it in raw mode, and Write, ReadAvailable and
 * WaitForInput all work on the same nonblocking descriptor. Write and WaitForInput poll the device
 * together with an event's descriptor, so another thread can end a wait by setting that event.
 * Close clears the exclusive flag before closing, and closing also drops the lock.
 */
#include "platform/core/serial_device.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// Maps a numeric rate to its termios constant by a linear scan. A rate not in the table, such as
// 14400, gives false, and Configure then refuses the settings.
bool BaudConstant(int baud, speed_t* out) {
    static const struct {
        int baud;
        speed_t constant;
    } kRates[] = {{110, B110},     {300, B300},     {600, B600},       {1200, B1200},
                  {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
                  {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto& r : kRates)
        if (r.baud == baud) {
            *out = r.constant;
            return true;
        }
    return false;
}

// Reads errno at the moment it is called, so every caller here calls it before ::close, which
// could change errno. A null error pointer just drops the text.
void SetError(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
}

} // namespace

// The eventfd counter starts at 1 when initiallySet is true. If eventfd fails, m_fd stays
// negative; every member checks for that and IsValid reports it.
CEvent::CEvent(bool initiallySet) {
    m_fd = eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CEvent::~CEvent() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Adds 1 to the counter. Any nonzero count makes the descriptor readable, so several Sets in a row
// still need only one Reset.
void CEvent::Set() {
    if (m_fd < 0)
        return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
}

// In the default counter mode one read returns the whole count and zeroes it. With EFD_NONBLOCK,
// reading an already-zero counter fails with EAGAIN instead of blocking.
void CEvent::Reset() {
    if (m_fd < 0)
        return;
    std::uint64_t value;
    [[maybe_unused]] ssize_t n = ::read(m_fd, &value, sizeof value);
}

bool CEvent::IsSet() const { return Wait(0); }

// The descriptor polls readable while the counter is nonzero, and nothing here reads it, so a set
// event stays set for every waiter. Passing 0 milliseconds only tests it; -1 waits without limit.
bool CEvent::Wait(int milliseconds) const {
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, milliseconds);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLIN);
}

bool CSerialDevice::Open(const std::string& path, std::string* error) {
    if (m_fd >= 0) {
        // A second Open on an already open object fails with EBUSY as the reason and keeps the
        // first descriptor.
        errno = EBUSY;
        SetError(error, path);
        return false;
    }
    // O_NONBLOCK makes later reads and writes return EAGAIN instead of blocking, which Write,
    // ReadAvailable and the poll-based waits depend on.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, path);
        return false;
    }
    // TIOCEXCL keeps other users out, but not root; the lock keeps out every program that takes
    // it, root or not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        SetError(error, path + " is in use");
        ::close(fd);
        return false;
    }
    // The isatty check guards TIOCEXCL, so a path that is not a terminal can still be opened with
    // only the lock.
    if (::isatty(fd) && ::ioctl(fd, TIOCEXCL) != 0) {
        SetError(error, path);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CSerialDevice::Close() {
    if (m_fd < 0)
        return;
    // A pseudo-terminal's slave outlives our descriptor (the simulator holds it): release the
    // exclusive flag so the next open is not refused.
    if (::isatty(m_fd))
        ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd); // also releases the lock
    m_fd = -1;
}

// tcgetattr runs first so that fields this method does not touch keep the driver's current values.
// The data-bit range is checked before it is used to index kSizes.
bool CSerialDevice::Configure(const LineSettings& s) {
    termios t;
    if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0)
        return false;
    speed_t speed;
    if (!BaudConstant(s.baud, &speed) || s.dataBits < 5 || s.dataBits > 8)
        return false;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // Size, parity, stop and hardware-flow bits are cleared first so nothing from an earlier
    // configuration survives. kSizes[dataBits - 5] picks CS8 for 8 and CS5 for 5. CLOCAL ignores
    // the modem control lines and CREAD turns the receiver on.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= kSizes[s.dataBits - 5] | CREAD | CLOCAL;
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF | IXANY);
    if (s.parity != Parity::None) {
        t.c_cflag |= PARENB | (s.parity == Parity::Odd ? PARODD : 0);
        t.c_iflag |= INPCK;
    }
    // Both OneAndHalf and Two set CSTOPB, since termios offers only one or two stop bits.
    if (s.stopBits != StopBits::One)
        t.c_cflag |= CSTOPB;
    if (s.flow == FlowControl::RtsCts)
        t.c_cflag |= CRTSCTS;
    if (s.flow == FlowControl::XonXoff) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 0x11;
        t.c_cc[VSTOP] = 0x13;
    }
    // Reads return at once with whatever has arrived.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // TCSANOW applies the settings at once, without waiting for pending output to drain.
    return ::tcsetattr(m_fd, TCSANOW, &t) == 0;
}

void CSerialDevice::PurgeInput() {
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

std::size_t CSerialDevice::Write(const void* data, std::size_t count, int timeoutMs,
                                 const CEvent* abort) {
    if (m_fd < 0)
        return 0;
    // One deadline bounds the whole call, so each wait only gets whatever time remains.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes or an EAGAIN both fall through to a wait for the driver to accept
        // more; any other error ends the call.
        if (n < 0 && errno != EAGAIN)
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            break;
        // A null abort gives descriptor -1, which poll ignores. When poll times out, the loop
        // retries the write, which normally fails with EAGAIN again, and the passed deadline then
        // ends the call. For example, with timeoutMs 500 and a driver that never drains, the call
        // returns the bytes taken so far after about 500 ms.
        pollfd p[2] = {{m_fd, POLLOUT, 0}, {abort ? abort->Fd() : -1, POLLIN, 0}};
        int r = ::poll(p, 2, static_cast<int>(left));
        if (r < 0 && errno != EINTR)
            break;
        if (p[1].revents & POLLIN)
            break;
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            break;
    }
    return done;
}

int CSerialDevice::ReadAvailable(void* buffer, std::size_t max) {
    if (m_fd < 0)
        return -1;
    if (max == 0)
        return 0;
    ssize_t n;
    do
        n = ::read(m_fd, buffer, max);
    while (n < 0 && errno == EINTR);
    if (n >= 0)
        return static_cast<int>(n);
    // EAGAIN on the nonblocking descriptor means nothing has arrived, so it maps to 0; any other
    // error gives -1.
    return errno == EAGAIN ? 0 : -1;
}

int CSerialDevice::InputQueued() const {
    int queued = 0;
    // FIONREAD reports how many bytes the driver holds. A failing ioctl also yields 0, so 0 does
    // not tell an empty queue from an error.
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &queued) != 0)
        return 0;
    return queued;
}

WaitResult CSerialDevice::WaitForInput(const CEvent& wake, int timeoutMs) const {
    if (m_fd < 0)
        return WaitResult::Error;
    // An invalid wake event has descriptor -1, which poll ignores. The wake is checked before
    // hang-up, so a set wake is reported even on a dead line, and Input is returned only when
    // neither applies.
    pollfd p[2] = {{m_fd, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
    int n;
    do
        n = ::poll(p, 2, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return WaitResult::Error;
    if (n == 0)
        return WaitResult::Timeout;
    if (p[1].revents & POLLIN)
        return WaitResult::Woken;
    // After the other end has gone, poll reports a hang-up for ever: the caller must stop.
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        return WaitResult::Hangup;
    return WaitResult::Input;
}

bool CSerialDevice::HungUp() const {
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    // A zero-time poll in which only the hang-up, error or invalid flags count; readable input
    // alone gives false.
    return n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void CSerialDevice::ReleaseExclusive() {
    // Only TIOCNXCL is undone here; the flock stays held for as long as the descriptor is open.
    if (m_fd >= 0 && ::isatty(m_fd))
        ::ioctl(m_fd, TIOCNXCL);
}

} // namespace platform
