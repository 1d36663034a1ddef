/*
 * Rings the desktop bell and shows pointer tips, keeping what tests read back. The beep count
 * always rises, but the bell only rings once an application exists. A tip is only shown or hidden
 * when its text changes, and the last text is kept for TipText.
 */
#include "platform/ui/bell.h"

#include <QApplication>
#include <QToolTip>
#include <atomic>

#include "platform/ui/qtwnd_p.h"

namespace {

std::atomic<int> g_beeps{0};
std::string g_tip;

} // namespace

void MessageBeep() {
    ++g_beeps;
    if (qApp)
        QApplication::beep();
}

void AfxShowTip(CWnd* wnd, CPoint point, const std::string& text) {
    // The same text twice returns early. g_tip is updated before the application and widget
    // checks, so TipText reports the text even when nothing could be shown.
    if (text == g_tip)
        return;
    g_tip = text;
    QWidget* widget = platform::WidgetOf(wnd);
    if (!qApp || !widget)
        return;
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(widget->mapToGlobal(QPoint(point.x, point.y)), platform::ToQt(text),
                           widget);
}

namespace platform::test {
int BeepCount() { return g_beeps.load(); }
std::string TipText() { return g_tip; }
} // namespace platform::test
