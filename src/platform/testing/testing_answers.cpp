// Answers to what the program asks: message boxes, dialogs, file and colour dialogs answered
// by hooks, and modal windows a person answers on screen.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "platform/testing/testing.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

namespace platform::test {

// Message boxes.

MessageBoxLog::MessageBoxLog(int answer) : m_answer(answer) {
    // Every box is recorded before it is answered, so boxes also lists those answered by default.
    // Queued answers are used first, in order, and then the constructor's answer for every later
    // box.
    m_previous = SetMessageBoxHandler([this](const MessageBoxRecord& box) {
        boxes.push_back(box);
        if (m_queued.empty())
            return m_answer;
        int next = m_queued.front();
        m_queued.erase(m_queued.begin());
        return next;
    });
}

// The handler captures this, so it is swapped back out here. Nested logs must be destroyed in the
// reverse order of their construction.
MessageBoxLog::~MessageBoxLog() { SetMessageBoxHandler(std::move(m_previous)); }

// Each call answers one later box. AnswerNext(IDYES) then AnswerNext(IDNO) answers the next two
// boxes Yes and then No.
void MessageBoxLog::AnswerNext(int button) { m_queued.push_back(button); }

std::vector<std::string> MessageBoxLog::Texts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : boxes)
        texts.push_back(box.text);
    return texts;
}

// Dialogs.

DialogAnswers::DialogAnswers() {
    // Records each dialog's template id. With nothing queued, the dialog ends as IDCANCEL.
    m_previous = SetDialogAnswer([this](CDialog& dialog) -> UINT {
        shown.push_back(dialog.TemplateId());
        if (m_queued.empty())
            return IDCANCEL;
        Answer answer = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
        // The action runs before the button is handed back, while the dialog object is still
        // alive.
        if (answer.action)
            answer.action();
        return answer.button;
    });
}

DialogAnswers::~DialogAnswers() { SetDialogAnswer(std::move(m_previous)); }

void DialogAnswers::AnswerNext(UINT button, std::function<void()> action) {
    m_queued.push_back({button, std::move(action)});
}

// File dialogs.

FileDialogAnswers::FileDialogAnswers() {
    // Records the dialog's settings first. An empty queue or a queued nullopt both return nullopt.
    m_previous = SetFileDialogHook([this](CFileDialog& d) -> std::optional<std::string> {
        shown.push_back({d.m_bOpenFileDialog != FALSE, d.m_filter, d.m_defaultExt, d.m_fileName,
                         d.m_initialDir, d.m_title});
        if (m_queued.empty())
            return std::nullopt;
        auto [answer, filter] = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
        // A filter index of 0 leaves the dialog's own m_filterIndex as it was; any other value
        // replaces it.
        if (filter)
            d.m_filterIndex = filter;
        return answer;
    });
}

FileDialogAnswers::~FileDialogAnswers() { SetFileDialogHook(std::move(m_previous)); }

void FileDialogAnswers::AnswerNext(std::optional<std::string> path) {
    // Filter index 0 means the dialog's filter index is not touched.
    m_queued.emplace_back(std::move(path), 0);
}

void FileDialogAnswers::AnswerNext(std::string path, int filterIndex) {
    m_queued.emplace_back(std::move(path), filterIndex);
}

// Modal windows answered by a person.

namespace {

// m_widget is held untyped; every ModalWindow method reads it as a QWidget through this cast.
QWidget* AsWidget(void* widget) { return static_cast<QWidget*>(widget); }

// Only four standard buttons map to result ids; any other button gives -1, so it is never matched
// as one of them.
int ResultOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return -1;
    }
}

} // namespace

// QMessageBox and QFileDialog derive from QDialog, so they are tested first. A plain QDialog
// counts as Dialog only when a CDialog is attached to it.
ModalWindow::Kind ModalWindow::GetKind() const {
    QWidget* w = AsWidget(m_widget);
    if (qobject_cast<QMessageBox*>(w))
        return Kind::MessageBox;
    if (qobject_cast<QFileDialog*>(w))
        return Kind::FileDialog;
    if (qobject_cast<QDialog*>(w) && dynamic_cast<CDialog*>(WndOf(w)))
        return Kind::Dialog;
    return Kind::Other;
}

std::string ModalWindow::Caption() const { return FromQt(AsWidget(m_widget)->windowTitle()); }

std::string ModalWindow::Text() const {
    auto* box = qobject_cast<QMessageBox*>(AsWidget(m_widget));
    return box ? FromQt(box->text()) : std::string();
}

// On a message box, clicks the first button whose result id is id, and returns false when none
// matches. Any other window must be the current modal dialog, and then the control with that id is
// clicked.
bool ModalWindow::Press(UINT id) {
    QWidget* w = AsWidget(m_widget);
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        for (QAbstractButton* b : box->buttons())
            if (ResultOf(box->standardButton(b)) == static_cast<int>(id)) {
                b->click();
                return true;
            }
        return false;
    }
    CWnd* dialog = WndOf(w);
    // Refuses a window that is not the modal dialog now running, so a click never reaches a dialog
    // beneath it.
    if (!dialog || dialog != ModalDialog())
        return false;
    return ClickControl(id);
}

// Only a message box with a default button can be answered this way; anything else returns false
// untouched.
bool ModalWindow::PressEnter() {
    auto* box = qobject_cast<QMessageBox*>(AsWidget(m_widget));
    QPushButton* button = box ? box->defaultButton() : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

bool ModalWindow::ChooseFile(const std::string& path) {
    auto* dialog = qobject_cast<QFileDialog*>(AsWidget(m_widget));
    // The toolkit's own file dialog names its file field. A dialog without that child, or a window
    // that is not a file dialog, gives false.
    auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!name)
        return false;
    name->setText(ToQt(path));
    QMetaObject::invokeMethod(dialog, "accept"); // what the Open or Save button does
    return true;
}

void ModalWindow::Close() {
    if (auto* dialog = qobject_cast<QDialog*>(AsWidget(m_widget)))
        dialog->reject();
    else
        AsWidget(m_widget)->close();
}

// Shared by the timer's two lambdas. ticks counts every timer firing, and busy is set while a
// handler call is queued, so at most one waits at a time.
struct PersonAtModals::Driver {
    std::function<bool(ModalWindow&)> handler;
    QTimer timer;
    int ticks = 0;
    bool busy = false;
};

// Polls for the active modal widget every 10 ms and passes it to the handler. A handler returning
// true stops the polling; false keeps answering later windows.
PersonAtModals::PersonAtModals(std::function<bool(ModalWindow&)> handler) : m_driver(new Driver) {
    m_driver->handler = std::move(handler);
    Driver* d = m_driver;
    QObject::connect(&d->timer, &QTimer::timeout, [d] {
        QWidget* modal = QApplication::activeModalWidget();
        // At 10 ms a tick, 3000 ticks is 30 s. Ticks are counted even with no modal window, so the
        // limit runs from construction and not from when a window appears.
        if (++d->ticks > 3000) { // 30 s unanswered: close it, so the test fails, not hangs
            d->timer.stop();
            if (modal)
                modal->close();
            return;
        }
        // While a call is still queued, later ticks skip, so the same window is not passed to the
        // handler twice before the first call has run.
        if (!modal || d->busy)
            return;
        d->busy = true;
        // Queued on the driver's own timer: a call still pending when the driver goes is
        // dropped, and one for a window that has gone meanwhile does nothing.
        QPointer<QWidget> guard(modal);
        // Queued, so the handler runs after this timeout slot has returned rather than inside it.
        QMetaObject::invokeMethod(
            &d->timer,
            [d, guard] {
                d->busy = false;
                if (!guard)
                    return;
                ModalWindow window(guard.data());
                if (d->handler(window))
                    d->timer.stop();
            },
            Qt::QueuedConnection);
    });
    d->timer.start(10);
}

// Deleting the driver also deletes its timer, the object both lambdas run on.
PersonAtModals::~PersonAtModals() { delete m_driver; }

// Colour dialogs.

ColorDialogAnswers::ColorDialogAnswers() {
    // Records each initial colour. Queued answers are used in order, and nullopt comes back once
    // none is left or when nullopt was queued.
    m_previous = SetColorDialogHook([this](COLORREF initial) -> std::optional<COLORREF> {
        shown.push_back(initial);
        if (m_queued.empty())
            return std::nullopt;
        std::optional<std::uint32_t> answer = m_queued.front();
        m_queued.erase(m_queued.begin());
        return answer;
    });
}

ColorDialogAnswers::~ColorDialogAnswers() { SetColorDialogHook(std::move(m_previous)); }

void ColorDialogAnswers::AnswerNext(std::optional<std::uint32_t> color) {
    m_queued.push_back(color);
}

} // namespace platform::test
