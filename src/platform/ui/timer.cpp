/*
 * Window timers run either as toolkit timers or, while SetTimersOnClock is on, as due times on the
 * replaceable clock. CWnd::SetTimer creates the window's TimerHost on first use. Start adds hosts
 * with clock timers to the shared set that FireDueTimers walks, and a host's destructor removes it
 * from that set. Toolkit timers map the toolkit's id to the window's id. Both paths call OnTimer
 * only if the owner handles timer messages.
 */
#include <QTimerEvent>
#include <algorithm>
#include <set>
#include <tuple>

#include "platform/core/clock.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/timers.h"

namespace platform {

namespace {

// The window layer runs on the one user-interface thread, so these need no lock.
bool g_timersOnClock = false;
std::set<TimerHost*> g_clockHosts;

} // namespace

void SetTimersOnClock(bool on) { g_timersOnClock = on; }

int FireDueTimers() {
    const long long now = Clock().Milliseconds();
    std::vector<std::tuple<long long, TimerHost*, UINT_PTR>> due;
    for (TimerHost* host : g_clockHosts) {
        std::vector<std::pair<long long, UINT_PTR>> own;
        host->CollectDue(now, own);
        for (const auto& [when, id] : own)
            due.emplace_back(when, host, id);
    }
    // Tuples sort by due time first, so the earliest timers across all windows fire first.
    std::sort(due.begin(), due.end());
    int fired = 0;
    // A handler may kill or set timers, or end a window with its host: each is looked up again.
    for (const auto& [when, host, id] : due)
        if (g_clockHosts.count(host) != 0 && host->FireIfDue(id, now))
            ++fired;
    return fired;
}

TimerHost::~TimerHost() { g_clockHosts.erase(this); }

void TimerHost::Start(UINT_PTR id, UINT elapse) {
    // Stopping first makes a repeated id replace its timer instead of running twice.
    Stop(id);
    // An elapse of 0 becomes 1 ms, so a fired clock timer is never due again at the same clock
    // time.
    const UINT period = std::max<UINT>(elapse, 1);
    if (g_timersOnClock) {
        m_clockTimers[id] = {Clock().Milliseconds() + period, period};
        g_clockHosts.insert(this);
        return;
    }
    m_timers[startTimer(static_cast<int>(period))] = id;
}

bool TimerHost::Stop(UINT_PTR id) {
    if (m_clockTimers.erase(id) != 0)
        return true;
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second == id) {
            killTimer(it->first);
            m_timers.erase(it);
            return true;
        }
    return false;
}

void TimerHost::CollectDue(long long now, std::vector<std::pair<long long, UINT_PTR>>& due) const {
    for (const auto& [id, timer] : m_clockTimers)
        if (timer.due <= now)
            due.emplace_back(timer.due, id);
}

bool TimerHost::FireIfDue(UINT_PTR id, long long now) {
    auto it = m_clockTimers.find(id);
    if (it == m_clockTimers.end() || it->second.due > now)
        return false;
    // The next due time counts from now, not from the missed time: a 100 ms timer due at 1000 and
    // fired at 1350 is next due at 1450.
    it->second.due = now + it->second.period;
    if (m_owner->HandlesMessage(MsgKind::Timer))
        m_owner->OnTimer(id);
    return true;
}

void TimerHost::timerEvent(QTimerEvent* event) {
    auto it = m_timers.find(event->timerId());
    if (it != m_timers.end() && m_owner->HandlesMessage(MsgKind::Timer))
        m_owner->OnTimer(it->second);
}

} // namespace platform

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
    if (!IsAttached())
        return 0;
    if (!m_impl->timers)
        m_impl->timers = std::make_unique<platform::TimerHost>(this);
    m_impl->timers->Start(id, elapse);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return m_impl->timers && m_impl->timers->Stop(id); }
