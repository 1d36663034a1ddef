// The contexts of windows: over the backing bitmap of a window the program draws on.
#include "platform/ui/dc.h"
#include "platform/ui/qtwnd_p.h"

CClientDC::CClientDC(CWnd* window) : m_hWnd(window) {
    platform::FitDrawnBacking(platform::WidgetOf(window));
    CBitmap* backing = window ? window->Impl()->backing : nullptr;
    if (!backing) {
        m_nowhere.CreateBitmap(1, 1);
        backing = &m_nowhere;
    }
    AttachBitmap(backing);
}

CClientDC::~CClientDC() {
    if (m_showWhenDone && m_hWnd && m_hWnd->Impl()->backing)
        m_hWnd->Invalidate(FALSE); // the window shows what was drawn
}

void CDC::DPtoLP(CPoint*, int) const {}

CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* dc) {
    delete dc;
    return 1;
}
