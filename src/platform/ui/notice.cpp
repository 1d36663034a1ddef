/*
 * Keeps one process-wide notice. AfxShowNotice stores the text and either shows a non-modal
 * warning box that does not take focus, or, while a modal widget is active, starts a timer that
 * checks every kWaitStepMs and retries once the modal window is gone. Closing the box clears the
 * text, and AfxHideNotice clears it, stops waiting and closes the box.
 */
#include "platform/ui/notice.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "platform/core/msgbox.h"
#include "platform/ui/qtwnd_p.h"

namespace {

constexpr int kWaitStepMs = 250; // how often a waiting notice looks for the modal window's end

// QPointer fields turn null once the box (deleted on close) or the timer is destroyed, so the null
// checks below stay valid.
struct Notice {
    QPointer<QMessageBox> box;
    QPointer<QTimer> waiting;
    std::string text;
};

Notice& TheNotice() {
    static Notice notice;
    return notice;
}

void StopWaiting() {
    Notice& n = TheNotice();
    if (n.waiting) {
        n.waiting->stop();
        n.waiting->deleteLater();
    }
    n.waiting = nullptr;
}

void ShowWhenFree() {
    Notice& n = TheNotice();
    if (!qApp || n.text.empty())
        return;
    if (QApplication::activeModalWidget()) {
        // Only one timer ever waits; a newer text given meanwhile is simply picked up when it
        // fires.
        if (!n.waiting) {
            n.waiting = new QTimer(qApp);
            n.waiting->setInterval(kWaitStepMs);
            QObject::connect(n.waiting, &QTimer::timeout, [] {
                if (QApplication::activeModalWidget())
                    return;
                // The timer goes first so that a new wait can start if another modal window opens.
                StopWaiting();
                ShowWhenFree();
            });
            n.waiting->start();
        }
        return;
    }
    // An open box is reused, so a newer text replaces the one shown.
    if (!n.box) {
        n.box = new QMessageBox(platform::MainWidget());
        n.box->setAttribute(Qt::WA_DeleteOnClose);
        n.box->setAttribute(Qt::WA_ShowWithoutActivating);
        n.box->setWindowModality(Qt::NonModal);
        n.box->setModal(false);
        n.box->setIcon(QMessageBox::Warning);
        n.box->setStandardButtons(QMessageBox::Close);
        // Closed by the user: read, and gone until a newer notice.
        QObject::connect(n.box, &QMessageBox::finished, [] { TheNotice().text.clear(); });
        n.box->setWindowTitle(platform::ToQt(platform::ApplicationTitle()));
    }
    n.box->setText(platform::ToQt(n.text));
    n.box->show();
}

} // namespace

void AfxShowNotice(const std::string& text) {
    TheNotice().text = text;
    ShowWhenFree();
}

void AfxHideNotice() {
    Notice& n = TheNotice();
    n.text.clear();
    StopWaiting();
    if (n.box)
        n.box->close();
}

namespace platform::test {

std::string NoticeText() {
    const Notice& n = TheNotice();
    // While the box is shown, its own text is reported; otherwise the stored text, which may still
    // be waiting.
    if (n.box && n.box->isVisible())
        return platform::FromQt(n.box->text());
    return n.text;
}

bool NoticeOnScreen() {
    const Notice& n = TheNotice();
    return n.box && n.box->isVisible();
}

} // namespace platform::test
