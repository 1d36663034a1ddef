/*
 * Runs the colour dialog modally. An installed hook answers first; otherwise a Qt colour dialog on
 * the given parent, or on the main widget, does. The chosen colour is stored back as 0x00BBGGRR.
 */
#include "platform/ui/colordlg.h"

#include <QColorDialog>
#include <utility>

#include "platform/core/msgbox.h"
#include "platform/ui/qtwnd_p.h"

namespace {
platform::ColorDialogHook g_hook;
}

platform::ColorDialogHook platform::SetColorDialogHook(ColorDialogHook hook) {
    return std::exchange(g_hook, std::move(hook));
}

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent)
    : m_color(initial), m_parent(parent) {}

int CColorDialog::DoModal() {
    if (g_hook) {
        std::optional<COLORREF> answer = g_hook(m_color);
        if (!answer)
            return IDCANCEL;
        // The mask drops any top byte the hook returns, keeping only the three channels.
        m_color = *answer & 0xFFFFFF;
        return IDOK;
    }
    QWidget* parent = m_parent ? platform::WidgetOf(m_parent) : platform::MainWidget();
    QColor initial(m_color & 0xFF, (m_color >> 8) & 0xFF, (m_color >> 16) & 0xFF);
    QColorDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    QColor c = dialog.selectedColor();
    m_color = static_cast<COLORREF>(c.red() | (c.green() << 8) | (c.blue() << 16));
    return IDOK;
}
