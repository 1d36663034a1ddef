#include <QTimerEvent>
#include <algorithm>

#include "platform/ui/qtwnd_p.h"

namespace platform {

void TimerHost::Start(UINT_PTR id, UINT elapse) {
    Stop(id);
    m_timers[startTimer(static_cast<int>(std::max<UINT>(elapse, 1)))] = id;
}

bool TimerHost::Stop(UINT_PTR id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second == id) {
            killTimer(it->first);
            m_timers.erase(it);
            return true;
        }
    return false;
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
