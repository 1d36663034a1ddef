#include "platform/testing/testing.h"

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
#include <QHeaderView>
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
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "platform/ui/dc.h"
#include "platform/ui/frame.h"
#include "platform/ui/listview_p.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

namespace platform::test {

namespace {

const char* const kCommandProperty = "commandId";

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

QWidget* Control(UINT id) { return FindControl(WidgetOf(ActiveWindow()), id); }

// Shown when its window is: a control of a dialog answered by a hook is never on screen.
bool ShownInItsWindow(const QWidget* control) {
    return control->isVisibleTo(WidgetOf(ActiveWindow()));
}

QAbstractItemModel* ListModel(UINT id) {
    auto* view = qobject_cast<QAbstractItemView*>(Control(id));
    return view ? view->model() : nullptr;
}

void SendKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

std::uint32_t ToColorRef(QRgb rgb) {
    return static_cast<std::uint32_t>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

} // namespace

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

void CloseMainWindow() {
    QMainWindow* main = MainWindow();
    if (!main)
        return;
    // Both belong to the window: neither outlives it into a later test's loop.
    QTimer::singleShot(0, main, [main] { main->close(); });
    QTimer::singleShot(10000, main, [] { QCoreApplication::exit(1); });
}

bool AskMainWindowToClose() {
    QMainWindow* main = MainWindow();
    return main && main->close();
}

void RunIdle() {
    if (CWinApp* app = AfxGetApp())
        app->OnIdle(0);
}

CommandItem MenuItem(UINT id) {
    CommandItem item;
    if (QAction* a = OpenMenuItem(id)) {
        item.exists = true;
        item.enabled = a->isEnabled();
        item.checked = a->isChecked();
        item.text = FromQt(a->text());
    }
    return item;
}

CommandItem ToolbarButton(UINT id) {
    CommandItem item;
    if (QAction* a = ToolbarAction(id)) {
        item.exists = true;
        item.enabled = a->isEnabled();
        item.text = FromQt(a->toolTip());
    }
    return item;
}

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
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (!button->isEnabled() || !ShownInItsWindow(button))
            return false;
        button->click(); // toggles a check box and notifies like a real click
        return true;
    }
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
    for (char32_t ch : ToQt(text).toUcs4())
        SendKey(edit, 0, QString::fromUcs4(&ch, 1));
    return edit->text() == ToQt(text);
}

bool ChooseComboItem(UINT id, int index) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (!combo || !combo->isEnabled() || index < 0 || index >= combo->count())
        return false;
    // The list opens, the item is highlighted as the arrow keys or the pointer do, and Return
    // picks it: the toolkit closes the list first and commits the choice after.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    list->setCurrentIndex(
        combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex()));
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &press);
    return combo->currentIndex() == index;
}

CSize ResizeMainWindow(int width, int height) {
    QWidget* main = MainWindow();
    if (!main)
        return {};
    const QSize least = main->minimumSizeHint().expandedTo(main->minimumSize());
    main->showNormal();
    main->resize(QSize(width, height).expandedTo(least));
    QCoreApplication::processEvents();
    return {main->width(), main->height()};
}

bool ClickSpinArrow(UINT id, bool up) {
    QWidget* spin = Control(id);
    if (!spin || !spin->isEnabled() || !ShownInItsWindow(spin))
        return false;
    const QList<QToolButton*> arrows = spin->findChildren<QToolButton*>();
    if (arrows.size() != 2)
        return false;
    const Qt::ArrowType wanted = up ? Qt::UpArrow : Qt::DownArrow;
    for (QToolButton* arrow : arrows)
        if (arrow->arrowType() == wanted) {
            arrow->click();
            return true;
        }
    return false;
}

std::string ControlText(UINT id) {
    QWidget* control = Control(id);
    return control ? FromQt(platform::ControlText(control)) : std::string();
}

bool SetControlText(UINT id, const std::string& text) {
    QWidget* control = Control(id);
    if (!control)
        return false;
    platform::SetControlText(control, ToQt(text));
    return true;
}

int CheckState(UINT id) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button ? (button->isChecked() ? 1 : 0) : -1;
}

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

std::vector<std::string> ClippedHeadingsOf(QTableView* view) {
    std::vector<std::string> clipped;
    if (!view)
        return clipped;
    if (auto* list = qobject_cast<ListView*>(view))
        list->SyncLayout();
    const QHeaderView* header = view->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int visible = view->viewport()->width();
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        const QString heading = view->model()->headerData(c, Qt::Horizontal).toString();
        const int left = header->sectionViewportPosition(c);
        const int width = header->sectionSize(c);
        if (header->fontMetrics().horizontalAdvance(heading) > width - 2 * margin || left < 0 ||
            left + width > visible)
            clipped.push_back(FromQt(heading));
    }
    return clipped;
}

} // namespace

std::vector<std::string> ClippedListHeadings(UINT id) {
    return ClippedHeadingsOf(qobject_cast<QTableView*>(Control(id)));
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
    QWidget* window = WidgetOf(ActiveWindow());
    if (!window)
        return false;
    QPoint p(point.x, point.y);
    QWidget* target = window->childAt(p);
    if (!target)
        target = window;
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
    return SendMouse(QEvent::MouseButtonPress, point, Qt::LeftButton, keyFlags | MK_LBUTTON) &&
           SendMouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, keyFlags & ~MK_LBUTTON);
}

bool MouseWheel(CPoint point, int delta, UINT keyFlags) {
    QWidget* window = WidgetOf(ActiveWindow());
    if (!window)
        return false;
    const QPoint p(point.x, point.y);
    QWidget* target = window->childAt(p);
    if (!target)
        target = window;
    const QPointF local = target->mapFrom(window, QPointF(p));
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta),
                      Buttons(keyFlags), Modifiers(keyFlags), Qt::NoScrollPhase, false);
    // Sent as the toolkit delivers it: a window that does not take it passes it to its parent.
    QApplication::sendEvent(target, &event);
    return true;
}

namespace {

QScrollBar* UsableScrollBar(UINT id) {
    auto* bar = qobject_cast<QScrollBar*>(Control(id));
    return bar && bar->isEnabled() && ShownInItsWindow(bar) ? bar : nullptr;
}

} // namespace

bool ClickScrollBar(UINT id, ScrollBarPart part) {
    QScrollBar* bar = UsableScrollBar(id);
    QStyle::SubControl sub = part == ScrollBarPart::LineLeft    ? QStyle::SC_ScrollBarSubLine
                             : part == ScrollBarPart::LineRight ? QStyle::SC_ScrollBarAddLine
                             : part == ScrollBarPart::PageLeft  ? QStyle::SC_ScrollBarSubPage
                                                                : QStyle::SC_ScrollBarAddPage;
    QPoint center;
    if (!bar || !ScrollBarPartCenter(bar, sub, &center))
        return false;
    QPointF at(center);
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
    QScrollBar* bar = qobject_cast<QScrollBar*>(Control(id));
    if (!bar)
        return false;
    SendHScroll(bar, code, position);
    return true;
}

Picture WindowImage(const CWnd& window) {
    Picture picture;
    const CBitmap* backing = window.Impl()->backing;
    if (!backing || backing->Width() <= 0 || backing->Height() <= 0)
        return picture;
    picture.width = backing->Width();
    picture.height = backing->Height();
    picture.pixels.reserve(static_cast<std::size_t>(picture.width * picture.height));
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
    m_previous = SetMessageBoxHandler([this](const MessageBoxRecord& box) {
        boxes.push_back(box);
        if (m_queued.empty())
            return m_answer;
        int next = m_queued.front();
        m_queued.erase(m_queued.begin());
        return next;
    });
}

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
    m_previous = SetFileDialogHook([this](CFileDialog& d) -> std::optional<std::string> {
        shown.push_back({d.m_bOpenFileDialog != FALSE, d.m_filter, d.m_defaultExt, d.m_fileName,
                         d.m_initialDir, d.m_title});
        if (m_queued.empty())
            return std::nullopt;
        auto [answer, filter] = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
        if (filter)
            d.m_filterIndex = filter;
        return answer;
    });
}

FileDialogAnswers::~FileDialogAnswers() { SetFileDialogHook(std::move(m_previous)); }

void FileDialogAnswers::AnswerNext(std::optional<std::string> path) {
    m_queued.emplace_back(std::move(path), 0);
}

void FileDialogAnswers::AnswerNext(std::string path, int filterIndex) {
    m_queued.emplace_back(std::move(path), filterIndex);
}

// Modal windows answered by a person.

namespace {

QWidget* AsWidget(void* widget) { return static_cast<QWidget*>(widget); }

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
    if (!dialog || dialog != ModalDialog())
        return false;
    return ClickControl(id);
}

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
        if (++d->ticks > 3000) { // 30 s unanswered: close it, so the test fails, not hangs
            d->timer.stop();
            if (modal)
                modal->close();
            return;
        }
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
                if (d->handler(window))
                    d->timer.stop();
            },
            Qt::QueuedConnection);
    });
    d->timer.start(10);
}

PersonAtModals::~PersonAtModals() { delete m_driver; }

UINT FocusedControl() {
    QWidget* window = WidgetOf(ActiveWindow());
    for (QWidget* w = window ? window->focusWidget() : nullptr; w && w != window;
         w = w->parentWidget()) {
        QVariant id = w->property(platform::kIdProperty);
        if (id.isValid())
            return id.toUInt();
    }
    return 0;
}

bool WaitCursorShown() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

std::vector<UINT> TabOrder() {
    std::vector<UINT> ids;
    QWidget* window = WidgetOf(ActiveWindow());
    if (!window)
        return ids;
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
        if (!text.isEmpty() &&
            (metrics.horizontalAdvance(text) > room || metrics.height() > w->height()))
            clipped.push_back(FromQt(text));
    }
    return clipped;
}

} // namespace platform::test

// Windows made by tests and lists driven through their rows.

namespace platform::test {

namespace {

ListView* ListOf(CWnd& list) { return qobject_cast<ListView*>(WidgetOf(&list)); }

// The point of a cell a click lands on, in the list's viewport; nothing when not in view.
std::optional<QPoint> CellPoint(ListView* view, int row, int column, ListSpot spot) {
    if (!view || row < 0 || row >= view->model()->rowCount() || column < 0 ||
        column >= view->model()->columnCount())
        return std::nullopt;
    QRect cell = view->visualRect(view->model()->index(row, column));
    if (!cell.isValid() || !view->viewport()->rect().intersects(cell))
        return std::nullopt;
    int x = spot == ListSpot::CheckBox
                ? cell.left() + kCheckAreaWidth / 2
                : std::min(cell.left() + kCheckAreaWidth + 8, cell.left() + cell.width() / 2);
    if (spot == ListSpot::Label && column != 0)
        x = cell.left() + cell.width() / 2;
    QPoint p(x, cell.center().y());
    if (!view->viewport()->rect().contains(p))
        return std::nullopt;
    return p;
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at) {
    QPointF global = target->mapToGlobal(QPointF(at));
    QMouseEvent e(type, QPointF(at), global, Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

} // namespace

bool CreateTestWindow(CWnd& window, int width, int height) {
    if (window.IsAttached())
        return false;
    auto* w = new QWidget;
    w->resize(width, height);
    Attach(&window, w, true);
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    return true;
}

bool ClickListCell(CWnd& list, int row, int column, ListSpot spot) {
    ListView* view = ListOf(list);
    std::optional<QPoint> at = CellPoint(view, row, column, spot);
    if (!at)
        return false;
    QPointer<QWidget> viewport = view->viewport();
    SendMouse(viewport, QEvent::MouseButtonPress, *at);
    if (viewport)
        SendMouse(viewport, QEvent::MouseButtonRelease, *at);
    return true;
}

bool DoubleClickListCell(CWnd& list, int row, int column, ListSpot spot) {
    ListView* view = ListOf(list);
    std::optional<QPoint> at = CellPoint(view, row, column, spot);
    if (!at)
        return false;
    QPointer<QWidget> viewport = view->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        if (viewport)
            SendMouse(viewport, type, *at);
    return true;
}

namespace {

void SendKey(QWidget* target, UINT virtualKey, bool control) {
    int key;
    QString text;
    switch (virtualKey) {
    case VK_RETURN: key = Qt::Key_Return, text = "\r"; break;
    case VK_ESCAPE: key = Qt::Key_Escape, text = QString(QChar(0x1B)); break;
    case VK_DELETE: key = Qt::Key_Delete; break;
    case VK_BACK: key = Qt::Key_Backspace, text = "\b"; break;
    case VK_LEFT: key = Qt::Key_Left; break;
    case VK_RIGHT: key = Qt::Key_Right; break;
    case VK_UP: key = Qt::Key_Up; break;
    case VK_DOWN: key = Qt::Key_Down; break;
    case VK_F2: key = Qt::Key_F2; break;
    case VK_SPACE: key = Qt::Key_Space, text = " "; break;
    case VK_TAB: key = Qt::Key_Tab, text = "\t"; break;
    case VK_HOME: key = Qt::Key_Home; break;
    case VK_END: key = Qt::Key_End; break;
    case VK_PRIOR: key = Qt::Key_PageUp; break;
    case VK_NEXT: key = Qt::Key_PageDown; break;
    default:
        key = static_cast<int>(virtualKey);
        if (virtualKey >= 'A' && virtualKey <= 'Z')
            text = control ? QString(QChar(virtualKey - 'A' + 1))
                           : QString(QChar(virtualKey)).toLower();
    }
    Qt::KeyboardModifiers mods = control ? Qt::ControlModifier : Qt::NoModifier;
    // A key press sent this way goes through the shortcut check first (ShortcutOverride), as a
    // person's key does.
    QPointer<QWidget> guard(target);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    if (!guard)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

void PressKey(UINT virtualKey, bool control) {
    if (QWidget* target = QApplication::focusWidget())
        SendKey(target, virtualKey, control);
}

bool PressKeyOn(UINT id, UINT virtualKey) {
    QWidget* target = Control(id);
    if (!target || !target->isEnabled())
        return false;
    SendKey(target, virtualKey, false);
    return true;
}

void TypeKeys(const std::string& text) {
    for (char32_t ch : ToQt(text).toUcs4()) {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            return;
        QString s = QString::fromUcs4(&ch, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, s);
        QApplication::sendEvent(target, &press);
    }
}

CWnd* FocusWindow() { return CWnd::GetFocus(); }

void ScrollListLines(CWnd& list, bool vertical, int lines) {
    ListView* view = ListOf(list);
    if (!view)
        return;
    QScrollBar* bar = vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
    for (int i = 0; i < std::abs(lines); ++i)
        bar->triggerAction(lines > 0 ? QAbstractSlider::SliderSingleStepAdd
                                     : QAbstractSlider::SliderSingleStepSub);
}

std::optional<CellColors> ListCellColors(CWnd& list, int row, int column) {
    ListView* view = ListOf(list);
    if (!view)
        return std::nullopt;
    view->grab();
    auto it = view->m_painted.find({row, column});
    if (it == view->m_painted.end())
        return std::nullopt;
    return CellColors{it->second.first, it->second.second};
}

std::string ListCell(CWnd& list, int row, int column) {
    ListView* view = ListOf(list);
    if (!view || row < 0 || column < 0 || row >= view->model()->rowCount() ||
        column >= view->model()->columnCount())
        return std::string();
    return FromQt(view->model()->data(view->model()->index(row, column)).toString());
}

std::vector<std::string> ClippedListHeadings(CWnd& list) { return ClippedHeadingsOf(ListOf(list)); }

std::string ListHeading(CWnd& list, int column) {
    ListView* view = ListOf(list);
    if (!view || column < 0 || column >= view->model()->columnCount())
        return std::string();
    return FromQt(view->model()->headerData(column, Qt::Horizontal).toString());
}

std::optional<CellColors> ListCellColorsAlone(CWnd& list, int row, int column) {
    ListView* view = ListOf(list);
    if (!view || row < 0 || column < 0 || row >= view->model()->rowCount() ||
        column >= view->model()->columnCount())
        return std::nullopt;
    QRect cell = view->visualRect(view->model()->index(row, column));
    view->grab(QRect(view->viewport()->mapTo(view, cell.topLeft()), cell.size()));
    auto it = view->m_painted.find({row, column});
    if (it == view->m_painted.end() || view->m_painted.size() != 1)
        return std::nullopt;
    return CellColors{it->second.first, it->second.second};
}

int ListCheck(CWnd& list, int row) {
    ListView* view = ListOf(list);
    if (!view || row < 0 || row >= view->model()->rowCount())
        return -1;
    return view->Checked(row) ? 1 : 0;
}

int DrawListNow(CWnd& list) {
    ListView* view = ListOf(list);
    if (!view)
        return 0;
    view->grab();
    return static_cast<int>(view->m_painted.size());
}

namespace {

Picture PictureOf(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    Picture picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[static_cast<std::size_t>(y * picture.width + x)] =
                ToColorRef(image.pixel(x, y));
    return picture;
}

} // namespace

Picture ListPicture(CWnd& list) {
    ListView* view = ListOf(list);
    return view ? PictureOf(view->grab().toImage()) : Picture();
}

Picture ListOnScreen(CWnd& list) {
    ListView* view = ListOf(list);
    if (!view || !view->window()->windowHandle())
        return Picture();
    QCoreApplication::processEvents();
    QWidget* top = view->window();
    const QPoint at = view->mapTo(top, QPoint(0, 0));
    // The offscreen platform's screen copies from the window's backing store.
    return PictureOf(top->windowHandle()
                         ->screen()
                         ->grabWindow(top->winId(), at.x(), at.y(), view->width(), view->height())
                         .toImage());
}

ColorDialogAnswers::ColorDialogAnswers() {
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
