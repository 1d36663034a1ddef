/*
 * Runs the simulator's answering code in process, behind the line interface. Write appends request
 * bytes to m_pending under the lock and hands them to AnswerRequests. Send, called from there,
 * queues reply bytes in m_received with their lateness. Read gives the bytes out only if they
 * would arrive within its poll budget. m_open, m_present and m_interrupted decide whether the line
 * works at all, and every member except the atomic m_interrupted is used under m_lock.
 */
#include "simulated_line.h"

#include <algorithm>
#include <cstring>

namespace sim {

CSimulatedLine::CSimulatedLine(int model, int groups, bool crcHighFirst)
    : m_instrument(model, groups, crcHighFirst) {}

// Returns 0 when the line is already open. Otherwise it stores the name and lets Reopen decide,
// which succeeds only for kDevice while the device is present.
int CSimulatedLine::Open(const std::string& device, int /*baud*/) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_open)
            return 0;
        m_device = device;
    }
    return Reopen();
}

int CSimulatedLine::Reopen() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_open || !m_present || m_device != kDevice)
        return 0;
    m_open = true;
    // Bytes from before a vanish or close are dropped, so a reopened line starts empty.
    m_pending.clear();
    m_received.clear();
    m_interrupted = false;
    return 1;
}

void CSimulatedLine::Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_open = false;
}

bool CSimulatedLine::IsOpen() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_open;
}

int CSimulatedLine::Write(const std::uint8_t* buffer, int count) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Returns 0 while closed, gone or interrupted, without touching the instrument.
    if (!m_open || !m_present || m_interrupted || count <= 0)
        return 0;
    // As the port purges its input; a late reply still to come is dropped, as the instrument
    // drops it when a new request arrives.
    m_received.clear();
    m_pending.insert(m_pending.end(), buffer, buffer + count);
    AnswerRequests(
        m_instrument, m_pending, [this](const std::string& line) { m_log.push_back(line); },
        [this](const Reply& reply) { Send(reply); });
    return count;
}

void CSimulatedLine::Send(const Reply& reply) {
    // Every reply starts on time, and only the late fault gives it m_lateMs of delay.
    m_receivedAtMs = 0;
    switch (reply.fault) {
    case Fault::Silent: return;
    case Fault::GarbageBeforeReply:
        m_received.insert(m_received.end(), std::begin(kGarbage), std::end(kGarbage));
        break;
    case Fault::Disconnect:
        // The line stays open but absent, so LineGone turns true and Write and Read return 0.
        m_present = false;
        m_pending.clear();
        return;
    case Fault::Late: m_receivedAtMs = m_lateMs; break;
    default: break;
    }
    m_received.insert(m_received.end(), reply.bytes.begin(), reply.bytes.end());
}

int CSimulatedLine::Read(std::uint8_t* buffer, int n) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_open || !m_present || m_interrupted || n < 0)
        return 0;
    // With n 4 and 100 extra polls the budget is 104. A reply late by 3000 ms is seen in poll 300
    // and reads 0, but its bytes stay queued until the next Write clears them. A reply on time
    // counts as poll 1.
    const int budget = n + m_readExtraPolls;
    const int seenInPoll = std::max(1, (m_receivedAtMs + kPollMs - 1) / kPollMs);
    if (static_cast<int>(m_received.size()) < n || seenInPoll >= budget)
        return 0;
    std::memcpy(buffer, m_received.data(), static_cast<std::size_t>(n));
    m_received.erase(m_received.begin(), m_received.begin() + n);
    return n;
}

// Takes no lock, because m_interrupted is atomic.
void CSimulatedLine::Interrupt() { m_interrupted = true; }

void CSimulatedLine::ClearInterrupt() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_open)
        m_interrupted = false;
}

// True only between a vanish or disconnect fault and a Close.
bool CSimulatedLine::LineGone() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_open && !m_present;
}

void CSimulatedLine::SetFault(Fault fault, int count) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_instrument.SetFault(fault, count);
}

void CSimulatedLine::SetHeat(double tauSeconds) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_instrument.SetHeat(tauSeconds);
}

void CSimulatedLine::SetStatus(int channel, Status status) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_instrument.SetStatus(channel, status);
}

void CSimulatedLine::SetIdByte(std::uint8_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_instrument.SetIdByte(id);
}

void CSimulatedLine::SetLateMs(int ms) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_lateMs = ms;
}

void CSimulatedLine::SetReadExtraPolls(int polls) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_readExtraPolls = polls;
}

void CSimulatedLine::Vanish() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_present = false;
}

void CSimulatedLine::Return() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_present = true;
}

// Lines starting with '#' are the log's remarks, not requests, and are left out.
std::vector<std::string> CSimulatedLine::Requests() const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> lines;
    for (const std::string& line : m_log)
        if (line.empty() || line[0] != '#')
            lines.push_back(line);
    return lines;
}

} // namespace sim
