#include "link/serial_port.h"

#include "platform/core/clock.h"
#include "platform/core/msgbox.h"

CSerialPort::~CSerialPort() { Close(); }

int CSerialPort::Open() {
    if (m_isOpen)
        return 0;
    // The caller resolves a port name to its device; a relative name would open a file of the
    // working directory.
    if (m_portName.empty() || m_portName[0] != '/')
        return 0;
    if (!m_comm.Open(m_portName))
        return 0;
    // The driver's queue sizes are fixed on Linux, so the 5120-byte request of a COM port on
    // Windows has no counterpart; the read limit below still holds. Reads return at once with
    // what has arrived (Configure) and a write fails after 50 ms per byte plus 2 s (Write): the
    // communication time-outs a COM port on Windows is given.
    if (!Configure()) {
        m_comm.Close();
        return 0;
    }
    m_shutdownEvent.Reset();
    m_readOverlapped.Reset();
    m_writeOverlapped.Reset();
    m_isOpen = 1;
    try {
        m_watcher = std::make_unique<std::thread>(CommWatchThread, this);
    } catch (...) {
        m_isOpen = 0;
        m_shutdownEvent.Set();
        m_comm.Close();
        return 0;
    }
    return 1;
}

int CSerialPort::Open(const std::string& device, int baud) {
    if (m_isOpen)
        return 0;
    m_portName = device;
    m_baud = baud;
    return Open();
}

int CSerialPort::Configure() {
    platform::LineSettings s;
    s.baud = m_baud;
    s.dataBits = m_byteSize;
    s.parity = m_parityMode == 1   ? platform::Parity::Even
               : m_parityMode == 2 ? platform::Parity::Odd
                                   : platform::Parity::None;
    s.stopBits = m_stopBitsMode == 1   ? platform::StopBits::OneAndHalf
                 : m_stopBitsMode == 2 ? platform::StopBits::Two
                                       : platform::StopBits::One;
    s.flow = m_flowMode == 1   ? platform::FlowControl::RtsCts
             : m_flowMode == 2 ? platform::FlowControl::XonXoff
                               : platform::FlowControl::None;
    return m_comm.Configure(s) ? 1 : 0;
}

void CSerialPort::Close() {
    if (!m_isOpen)
        return;
    m_isOpen = 0;
    m_shutdownEvent.Set();
    m_readOverlapped.Set();
    m_writeOverlapped.Set();
    {
        std::lock_guard<std::mutex> hold(m_watchLock);
        if (m_watchEvent)
            m_watchEvent->Set();
    }
    if (m_watcher && m_watcher->joinable())
        m_watcher->join();
    m_watcher.reset();
    m_comm.Close();
}

int CSerialPort::Write(const std::uint8_t* buffer, int count) {
    if (!m_isOpen || count <= 0)
        return 0;
    // Every exchange starts with an empty receive queue: late bytes of an earlier reply go.
    m_comm.PurgeInput();
    const int budget = kWriteMsPerByte * count + kWriteMsConstant;
    return static_cast<int>(
        m_comm.Write(buffer, static_cast<std::size_t>(count), budget, &m_writeOverlapped));
}

int CSerialPort::Read(std::uint8_t* buffer, int n) {
    if (n > kQueueSize || n < 0)
        return 0;
    const int budget = n + m_readExtraPolls;
    int polls = 0;
    int got = 0;
    while (got < n) {
        if (polls >= budget)
            return 0;
        // Real time unless a test asked otherwise: this waits on the line. A set event means the
        // port is closing or interrupted.
        if (m_pollsOnClock) {
            if (m_readOverlapped.IsSet())
                return 0;
            Sleep(kPollMs);
        } else if (m_readOverlapped.Wait(kPollMs)) {
            return 0;
        }
        int r = m_comm.ReadAvailable(buffer + got, static_cast<std::size_t>(n - got));
        if (r < 0 || (r == 0 && m_comm.HungUp()))
            return 0; // the device has gone: no reply will come
        got += r;
        ++polls;
    }
    return polls >= budget ? 0 : n;
}

void CSerialPort::Interrupt() {
    m_readOverlapped.Set();
    m_writeOverlapped.Set();
}

void CSerialPort::ClearInterrupt() {
    if (!m_isOpen)
        return; // a closed port keeps its events set
    m_readOverlapped.Reset();
    m_writeOverlapped.Reset();
}

bool CSerialPort::LineGone() const { return m_isOpen && m_comm.HungUp(); }

void CSerialPort::ReleaseForExit() { m_comm.ReleaseExclusive(); }

int CSerialPort::CommWatchThread(CSerialPort* port) {
    platform::CEvent waitEvent;
    if (!waitEvent.IsValid()) {
        AfxMessageBox("Can't create event object!", MB_OK);
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(port->m_watchLock);
        port->m_watchEvent = &waitEvent;
    }
    int result = 0;
    while (port->m_isOpen) {
        if (port->m_comm.InputQueued() == 0) {
            platform::WaitResult r = port->m_comm.WaitForInput(waitEvent, -1);
            if (r == platform::WaitResult::Hangup || r == platform::WaitResult::Error) {
                result = -1; // the line has gone; waiting on would spin
                break;
            }
        } else {
            // Bytes wait for a reader: look again shortly instead of spinning.
            waitEvent.Wait(kPollMs);
        }
    }
    std::lock_guard<std::mutex> hold(port->m_watchLock);
    port->m_watchEvent = nullptr;
    return result;
}
