/*
 * Drives the program's Qt windows for tests as a person would, and reads back what they show.
 * Functions find the main frame by its object name and the active window: the modal dialog, else
 * the active view, else the frame. They then find that window's controls by id to click, type,
 * choose, send mouse and key events, or read texts, check states, list cells and pixels.
 * MessageBoxLog, DialogAnswers and FileDialogAnswers each install a handler through the platform's
 * hooks for their lifetime, answer from a queue and put the previous handler back when destroyed.
 * PersonAtModals instead polls for real modal windows on a timer and hands each one to a callback
 * as a ModalWindow.
 */
#include "platform/ui/testing.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <utility>

#include "platform/ui/dc.h"
#include "platform/ui/frame.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

namespace platform::test {

namespace {

// Menu and toolbar actions carry their command id in this property, which IsCommand compares
// against.
const char* const kCommandProperty = "commandId";

// Only a top-level QMainWindow named "mainFrame" counts, so this is null before the frame is
// built.
QMainWindow* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->objectName() == "mainFrame")
            return main;
    return nullptr;
}

bool IsCommand(const QAction* action, UINT id) {
    QVariant v = action->property(kCommandProperty);
    return v.isValid() && v.toUInt() == id;
}

// Opens every menu on the way, as a person looking for the item would, so that the update
// handlers of the items run.
QAction* OpenMenuItem(UINT id) {
    QMainWindow* main = MainWindow();
    if (!main)
        return nullptr;
    // A std::function lets the lambda call itself. The search is depth first: a submenu is
    // searched before its own item is compared, and the first match wins.
    std::function<QAction*(QMenu*)> search = [&](QMenu* menu) -> QAction* {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->menu())
                if (QAction* found = search(a->menu()))
                    return found;
            if (IsCommand(a, id))
                return a;
        }
        return nullptr;
    };
    // Only menus reachable from the menu bar are searched; context menus are not.
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            if (QAction* a = search(top->menu()))
                return a;
    return nullptr;
}

QAction* ToolbarAction(UINT id) {
    QMainWindow* main = MainWindow();
    if (!main)
        return nullptr;
    // The first action with the id across all toolbars.
    for (QToolBar* bar : main->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (IsCommand(a, id))
                return a;
    return nullptr;
}

CFrameWnd* MainFrame() {
    CWnd* wnd = WndOf(MainWindow());
    return wnd ? wnd->AsFrameWnd() : nullptr;
}

// Controls are always looked up in the active window's widget, so an id of another window is not
// found.
QWidget* Control(UINT id) { return FindControl(WidgetOf(ActiveWindow()), id); }

// Shown when its window is: a control of a dialog answered by a hook is never on screen.
bool ShownInItsWindow(const QWidget* control) {
    // isVisibleTo judges visibility relative to the window itself, so a control that is not hidden
    // counts as shown even when its dialog never appears.
    return control->isVisibleTo(WidgetOf(ActiveWindow()));
}

QAbstractItemModel* ListModel(UINT id) {
    auto* view = qobject_cast<QAbstractItemView*>(Control(id));
    return view ? view->model() : nullptr;
}

// The press and release are delivered synchronously. With key code 0, the text alone is what the
// widget types.
void SendKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// QRgb is 0xAARRGGBB; the alpha is dropped and red and blue swap places, so 0xFF112233 becomes
// 0x00332211.
std::uint32_t ToColorRef(QRgb rgb) {
    return static_cast<std::uint32_t>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

} // namespace

// done is checked before each pump, so a condition already true returns at once. Events are
// processed for up to 5 ms at a time. The result is false once more than timeoutMs have passed
// with done still false.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool MainWindowExists() { return MainWindow() != nullptr; }

bool MainWindowMaximized() {
    QMainWindow* main = MainWindow();
    return main && main->isMaximized();
}

std::string MainWindowTitle() {
    QMainWindow* main = MainWindow();
    return main ? FromQt(main->windowTitle()) : std::string();
}

void RunIdle() {
    if (CWinApp* app = AfxGetApp())
        app->OnIdle(0);
}

// exists stays false when no menu item carries the id.
CommandItem MenuItem(UINT id) {
    CommandItem item;
    if (QAction* a = OpenMenuItem(id)) {
        item.exists = true;
        item.enabled = a->isEnabled();
        item.text = FromQt(a->text());
    }
    return item;
}

CommandItem ToolbarButton(UINT id) {
    CommandItem item;
    if (QAction* a = ToolbarAction(id)) {
        item.exists = true;
        item.enabled = a->isEnabled();
        // A toolbar button's text is its tool tip.
        item.text = FromQt(a->toolTip());
    }
    return item;
}

std::vector<std::string> MenuTitles() {
    std::vector<std::string> titles;
    if (QMainWindow* main = MainWindow())
        for (QAction* a : main->menuBar()->actions())
            titles.push_back(FromQt(a->text()));
    return titles;
}

// A missing or disabled item is not triggered, since a person could not choose it.
bool ChooseMenuItem(UINT id) {
    QAction* a = OpenMenuItem(id);
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

bool ClickToolbarButton(UINT id) {
    QAction* a = ToolbarAction(id);
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

// Goes straight to the frame, past menus and any enabled state.
bool SendCommand(UINT id) {
    CFrameWnd* frame = MainFrame();
    return frame && frame->SendCommand(id);
}

std::vector<std::string> StatusBarTexts() {
    std::vector<std::string> texts;
    QMainWindow* main = MainWindow();
    auto* bar = main ? main->findChild<QStatusBar*>() : nullptr;
    if (!bar)
        return texts;
    // Only labels named "pane" that are direct children are read, and they are sorted by
    // paneIndex, which gives the panes' order.
    QList<QLabel*> panes = bar->findChildren<QLabel*>("pane", Qt::FindDirectChildrenOnly);
    std::sort(panes.begin(), panes.end(), [](QLabel* a, QLabel* b) {
        return a->property("paneIndex").toInt() < b->property("paneIndex").toInt();
    });
    for (QLabel* pane : panes)
        texts.push_back(FromQt(pane->text()));
    return texts;
}

CWnd* ActiveWindow() {
    if (CDialog* dialog = ModalDialog())
        return dialog;
    CFrameWnd* frame = MainFrame();
    if (!frame)
        return nullptr;
    if (CView* view = frame->GetActiveView())
        return view;
    return frame;
}

bool ClickControl(UINT id) {
    CWnd* window = ActiveWindow();
    QWidget* control = Control(id);
    // A disabled button, or one not shown in its window, is not clicked.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (!button->isEnabled() || !ShownInItsWindow(button))
            return false;
        button->click(); // toggles a check box and notifies like a real click
        return true;
    }
    // This happens only when no control carries the id and the active window is the modal dialog.
    if (!control && (id == IDOK || id == IDCANCEL) && window == ModalDialog()) {
        window->OnCmdMsg(id, BN_CLICKED, nullptr); // Enter and Esc, without buttons
        return true;
    }
    return false;
}

bool TypeText(UINT id, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(id));
    if (!edit || !edit->isEnabled())
        return false;
    // The first key replaces the selected text, as it does for a person; typing nothing is
    // one press of Backspace.
    edit->selectAll();
    if (text.empty())
        SendKey(edit, Qt::Key_Backspace);
    // Each character is its own key event. UCS-4 keeps a character outside the basic plane as one
    // event.
    for (char32_t ch : ToQt(text).toUcs4())
        SendKey(edit, 0, QString::fromUcs4(&ch, 1));
    // False when the edit ended up with other text, for example when its validator refused a
    // character.
    return edit->text() == ToQt(text);
}

bool ChooseComboItem(UINT id, int index) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (!combo || !combo->isEnabled() || index < 0 || index >= combo->count())
        return false;
    // activated is emitted by hand because setCurrentIndex does not emit it; the parent then gets
    // CBN_SELCHANGE as if the person had chosen.
    combo->showPopup();
    combo->setCurrentIndex(index);
    combo->hidePopup();
    emit combo->activated(index);
    return true;
}

std::string ControlText(UINT id) {
    QWidget* control = Control(id);
    return control ? FromQt(platform::ControlText(control)) : std::string();
}

bool SetControlText(UINT id, const std::string& text) {
    QWidget* control = Control(id);
    if (!control)
        return false;
    // Through the platform's setter, so an edit reports EN_CHANGE as it does for typing.
    platform::SetControlText(control, ToQt(text));
    return true;
}

int CheckState(UINT id) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    // -1 when the control is not a button, else 1 for checked and 0 for not.
    return button ? (button->isChecked() ? 1 : 0) : -1;
}

bool SetCheckState(UINT id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (!button)
        return false;
    // setChecked emits no clicked signal, so no BN_CLICKED reaches the parent, unlike with
    // ClickControl.
    button->setChecked(checked);
    return true;
}

bool ControlExists(UINT id) { return Control(id) != nullptr; }

bool ControlEnabled(UINT id) {
    QWidget* control = Control(id);
    return control && control->isEnabled();
}

bool ControlVisible(UINT id) {
    QWidget* control = Control(id);
    return control && ShownInItsWindow(control);
}

int ListRowCount(UINT id) {
    QAbstractItemModel* model = ListModel(id);
    return model ? model->rowCount() : 0;
}

int ListColumnCount(UINT id) {
    QAbstractItemModel* model = ListModel(id);
    return model ? model->columnCount() : 0;
}

std::string ListCell(UINT id, int row, int column) {
    QAbstractItemModel* model = ListModel(id);
    // A row or column out of range gives an empty string, the same as an empty cell.
    if (!model || row < 0 || column < 0 || row >= model->rowCount() ||
        column >= model->columnCount())
        return std::string();
    return FromQt(model->data(model->index(row, column)).toString());
}

std::string ListHeading(UINT id, int column) {
    QAbstractItemModel* model = ListModel(id);
    if (!model || column < 0 || column >= model->columnCount())
        return std::string();
    return FromQt(model->headerData(column, Qt::Horizontal).toString());
}

namespace {

Qt::MouseButtons Buttons(UINT flags) {
    Qt::MouseButtons buttons;
    if (flags & MK_LBUTTON)
        buttons |= Qt::LeftButton;
    if (flags & MK_RBUTTON)
        buttons |= Qt::RightButton;
    if (flags & MK_MBUTTON)
        buttons |= Qt::MiddleButton;
    return buttons;
}

Qt::KeyboardModifiers Modifiers(UINT flags) {
    Qt::KeyboardModifiers modifiers;
    if (flags & MK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (flags & MK_CONTROL)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

// Sends a mouse event to the widget under the point, as the toolkit routes one from the screen.
bool SendMouse(QEvent::Type type, CPoint point, Qt::MouseButton button, UINT flags) {
    // point is in the active window's coordinates. childAt picks the deepest child there, and the
    // window itself takes a point with no child.
    QWidget* window = WidgetOf(ActiveWindow());
    if (!window)
        return false;
    QPoint p(point.x, point.y);
    QWidget* target = window->childAt(p);
    if (!target)
        target = window;
    // The event position is local to the target. For example, a child at 10,20 receives the point
    // 15,25 as 5,5.
    QPointF local = target->mapFrom(window, QPointF(p));
    QMouseEvent event(type, local, target->mapToGlobal(local), button, Buttons(flags),
                      Modifiers(flags));
    QApplication::sendEvent(target, &event);
    return true;
}

} // namespace

bool MouseMove(CPoint point, UINT keyFlags) {
    return SendMouse(QEvent::MouseMove, point, Qt::NoButton, keyFlags);
}

bool MouseClick(CPoint point, UINT keyFlags) {
    // The press carries the left button as held. The release clears it from the button state, as
    // after a real release.
    return SendMouse(QEvent::MouseButtonPress, point, Qt::LeftButton, keyFlags | MK_LBUTTON) &&
           SendMouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, keyFlags & ~MK_LBUTTON);
}

namespace {

QScrollBar* UsableScrollBar(UINT id) {
    auto* bar = qobject_cast<QScrollBar*>(Control(id));
    return bar && bar->isEnabled() && ShownInItsWindow(bar) ? bar : nullptr;
}

} // namespace

bool ClickScrollBar(UINT id, ScrollBarPart part) {
    QScrollBar* bar = UsableScrollBar(id);
    // Any part other than the first three maps to the add-page area.
    QStyle::SubControl sub = part == ScrollBarPart::LineLeft    ? QStyle::SC_ScrollBarSubLine
                             : part == ScrollBarPart::LineRight ? QStyle::SC_ScrollBarAddLine
                             : part == ScrollBarPart::PageLeft  ? QStyle::SC_ScrollBarSubPage
                                                                : QStyle::SC_ScrollBarAddPage;
    QPoint center;
    if (!bar || !ScrollBarPartCenter(bar, sub, &center))
        return false;
    QPointF at(center);
    // The press reports the left button as held; the release reports no button held.
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    return true;
}

bool DragScrollThumb(UINT id, int position) {
    QScrollBar* bar = UsableScrollBar(id);
    if (!bar)
        return false;
    // What the bar's own mouse handling does while the thumb is held and moved.
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    bar->setSliderDown(false);
    return true;
}

bool SendScrollRequest(UINT id, UINT code, int position) {
    // Unlike the other scroll actions, this one skips the enabled and visibility checks and hands
    // the code straight to OnHScroll.
    QScrollBar* bar = qobject_cast<QScrollBar*>(Control(id));
    if (!bar)
        return false;
    SendHScroll(bar, code, position);
    return true;
}

Picture WindowImage(const CWnd& window) {
    Picture picture;
    const CBitmap* backing = window.Impl()->backing;
    // Windows the toolkit draws have no backing and give an empty Picture, as does an empty
    // bitmap.
    if (!backing || backing->Width() <= 0 || backing->Height() <= 0)
        return picture;
    picture.width = backing->Width();
    picture.height = backing->Height();
    // Pixels are stored row by row, top row first, each converted to 0x00BBGGRR.
    picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint32_t* row = backing->Row(y);
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(ToColorRef(row[x]));
    }
    return picture;
}

Picture WindowImage(UINT id) {
    CWnd* wnd = WndOf(Control(id));
    return wnd ? WindowImage(*wnd) : Picture();
}

// Message boxes.

MessageBoxLog::MessageBoxLog(int answer) : m_answer(answer) {
    // Every box is recorded first. Queued answers are used front first, then the default.
    // AnswerNext(IDNO) followed by two boxes gives IDNO, then m_answer.
    m_previous = SetMessageBoxHandler([this](const MessageBoxRecord& box) {
        boxes.push_back(box);
        if (m_queued.empty())
            return m_answer;
        int next = m_queued.front();
        m_queued.erase(m_queued.begin());
        return next;
    });
}

// Putting the previous handler back lets logs nest, each one ending in reverse order of creation.
MessageBoxLog::~MessageBoxLog() { SetMessageBoxHandler(std::move(m_previous)); }

void MessageBoxLog::AnswerNext(int button) { m_queued.push_back(button); }

std::vector<std::string> MessageBoxLog::Texts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : boxes)
        texts.push_back(box.text);
    return texts;
}

// Dialogs.

DialogAnswers::DialogAnswers() {
    // A dialog with nothing queued is cancelled. A queued action runs before its button is
    // returned, while the dialog is still up.
    m_previous = SetDialogAnswer([this](CDialog& dialog) -> UINT {
        shown.push_back(dialog.TemplateId());
        if (m_queued.empty())
            return IDCANCEL;
        Answer answer = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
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
    // Each dialog's kind, filter, default extension and file name are recorded. With nothing
    // queued, the answer is nullopt, as for Cancel.
    m_previous = SetFileDialogHook([this](const CFileDialog& d) -> std::optional<std::string> {
        shown.push_back({d.m_bOpenFileDialog != FALSE, d.m_filter, d.m_defaultExt, d.m_fileName});
        if (m_queued.empty())
            return std::nullopt;
        std::optional<std::string> answer = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
        return answer;
    });
}

FileDialogAnswers::~FileDialogAnswers() { SetFileDialogHook(std::move(m_previous)); }

void FileDialogAnswers::AnswerNext(std::optional<std::string> path) {
    m_queued.push_back(std::move(path));
}

// Modal windows answered by a person.

namespace {

QWidget* AsWidget(void* widget) { return static_cast<QWidget*>(widget); }

// Only these four buttons map to a result; Press cannot reach any other.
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

ModalWindow::Kind ModalWindow::GetKind() const {
    QWidget* w = AsWidget(m_widget);
    // The order matters: message boxes and file dialogs are QDialogs too, so they are tested
    // first. A QDialog counts as Dialog only when a CDialog sits on it.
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
    // Only the current modal dialog is pressed, because ClickControl acts on the active window,
    // which is that dialog.
    if (!dialog || dialog != ModalDialog())
        return false;
    return ClickControl(id);
}

bool ModalWindow::ChooseFile(const std::string& path) {
    auto* dialog = qobject_cast<QFileDialog*>(AsWidget(m_widget));
    // The name field is looked up by its object name "fileNameEdit"; without such a child, false
    // is returned and nothing is chosen.
    auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!name)
        return false;
    name->setText(ToQt(path));
    QMetaObject::invokeMethod(dialog, "accept"); // what the Open or Save button does
    return true;
}

void ModalWindow::Close() {
    // A QDialog is rejected so that its modal loop returns the rejected result; any other window
    // is just closed.
    if (auto* dialog = qobject_cast<QDialog*>(AsWidget(m_widget)))
        dialog->reject();
    else
        AsWidget(m_widget)->close();
}

// The handler, the polling timer, the ticks since construction, and busy while a call to the
// handler is queued.
struct PersonAtModals::Driver {
    std::function<bool(ModalWindow&)> handler;
    QTimer timer;
    int ticks = 0;
    bool busy = false;
};

PersonAtModals::PersonAtModals(std::function<bool(ModalWindow&)> handler) : m_driver(new Driver) {
    m_driver->handler = std::move(handler);
    Driver* d = m_driver;
    QObject::connect(&d->timer, &QTimer::timeout, [d] {
        QWidget* modal = QApplication::activeModalWidget();
        // ticks are never reset, so the 30 s run from construction over all windows, not per
        // window.
        if (++d->ticks > 3000) { // 30 s unanswered: close it, so the test fails, not hangs
            d->timer.stop();
            if (modal)
                modal->close();
            return;
        }
        // busy keeps at most one handler call queued at a time.
        if (!modal || d->busy)
            return;
        d->busy = true;
        // Queued on the driver's own timer: a call still pending when the driver goes is
        // dropped, and one for a window that has gone meanwhile does nothing.
        QPointer<QWidget> guard(modal);
        QMetaObject::invokeMethod(
            &d->timer,
            [d, guard] {
                d->busy = false;
                if (!guard)
                    return;
                ModalWindow window(guard.data());
                // A handler returning true stops the polling; false keeps watching for the next
                // modal window.
                if (d->handler(window))
                    d->timer.stop();
            },
            Qt::QueuedConnection);
    });
    d->timer.start(10);
}

// Deleting the driver destroys its timer, and with it any queued call, along with the connection.
PersonAtModals::~PersonAtModals() { delete m_driver; }

UINT FocusedControl() {
    QWidget* window = WidgetOf(ActiveWindow());
    // Walks up from the focused widget, stopping at the window. The first widget with an id wins;
    // 0 when none has one.
    for (QWidget* w = window ? window->focusWidget() : nullptr; w && w != window;
         w = w->parentWidget()) {
        QVariant id = w->property(platform::kIdProperty);
        if (id.isValid())
            return id.toUInt();
    }
    return 0;
}

bool WaitCursorShown() {
    // Only the application's override cursor is checked, not a cursor set on a widget.
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

std::vector<UINT> TabOrder() {
    std::vector<UINT> ids;
    QWidget* window = WidgetOf(ActiveWindow());
    if (!window)
        return ids;
    // Goes once round the focus chain, keeping controls that have an id and take Tab focus; for
    // example, labels are skipped.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        QVariant id = w->property(platform::kIdProperty);
        if (id.isValid() && (w->focusPolicy() & Qt::TabFocus))
            ids.push_back(id.toUInt());
    }
    return ids;
}

std::vector<std::string> ClippedTexts() {
    std::vector<std::string> clipped;
    QWidget* window = WidgetOf(ActiveWindow());
    if (!window)
        return clipped;
    // Covers labels, check boxes, push buttons and group boxes. The room for text is the contents
    // width minus the indicator and spacing, or minus both button margins, or the full width for a
    // group title.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QStyle* style = w->style();
        QString text;
        int room = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            room = label->contentsRect().width();
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            text = box->text();
            room = w->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) -
                   style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            room = w->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            text = group->title();
            room = w->width();
        } else {
            continue;
        }
        // The mnemonic marker is not drawn; a doubled one is drawn once.
        text.replace("&&", QString(QChar(1))).remove('&').replace(QChar(1), '&');
        const QFontMetrics metrics = w->fontMetrics();
        // A text also counts as clipped when the font's height exceeds the widget's height.
        if (!text.isEmpty() &&
            (metrics.horizontalAdvance(text) > room || metrics.height() > w->height()))
            clipped.push_back(FromQt(text));
    }
    return clipped;
}

} // namespace platform::test
