/*
 * Drives the program's Qt widgets for tests through the toolkit's own events, signals and actions,
 * sent with sendEvent so that most effects are done when a call returns. The main window is the
 * top-level QMainWindow named "mainFrame". Commands are QActions tagged with a command-id
 * property, and their menus are opened by emitting aboutToShow so that update handlers run first.
 * Controls are looked up by id in ActiveWindow(): the modal dialog, else the frame's active view,
 * else the frame. RunEventsUntil, ResizeMainWindow and CloseMainWindow are the only functions here
 * that let the event loop run.
 */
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

#include "platform/testing/testing_p.h"
#include "platform/ui/dc.h"
#include "platform/ui/frame.h"
#include "platform/ui/listview_p.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

namespace platform::test {

using detail::ClippedHeadingsOf;
using detail::ToColorRef;

namespace {

// Property of a QAction that holds its command id; actions without it never match in IsCommand.
const char* const kCommandProperty = "commandId";

// The first top-level widget that is a QMainWindow named "mainFrame"; null when there is none,
// e.g. once it has closed and been destroyed.
QMainWindow* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->objectName() == "mainFrame")
            return main;
    return nullptr;
}

bool IsCommand(const QAction* action, UINT id) {
    // The isValid check matters because toUInt on an invalid variant gives 0, so without it every
    // separator or untagged action would match id 0.
    QVariant v = action->property(kCommandProperty);
    return v.isValid() && v.toUInt() == id;
}

// Opens every menu on the way, as a person looking for the item would, so that the update
// handlers of the items run.
QAction* OpenMenuItem(UINT id) {
    QMainWindow* main = MainWindow();
    if (!main)
        return nullptr;
    // Depth-first search: aboutToShow fires before a menu is scanned, so a submenu's items are
    // updated before they are compared. It stops at the first match, so menus after it are never
    // opened. The std::function lets the lambda call itself.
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
    // Only menu-bar entries that have a menu are searched; a command that is only on a toolbar or
    // a context menu gives null.
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            if (QAction* a = search(top->menu()))
                return a;
    return nullptr;
}

// Nothing is emitted here, so enabled and checked are whatever the last idle update left (see
// RunIdle).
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
    // Null when the main window has no CWnd attached or the window is not a frame.
    CWnd* wnd = WndOf(MainWindow());
    return wnd ? wnd->AsFrameWnd() : nullptr;
}

// Resolved against ActiveWindow(), so while a dialog runs modally the same id is looked up in the
// dialog, otherwise in the view or the frame.
QWidget* Control(UINT id) { return FindControl(WidgetOf(ActiveWindow()), id); }

// Shown when its window is: a control of a dialog answered by a hook is never on screen.
bool ShownInItsWindow(const QWidget* control) {
    // isVisibleTo is relative to the window, not the screen: true when the control would show if
    // its window were shown.
    return control->isVisibleTo(WidgetOf(ActiveWindow()));
}

QAbstractItemModel* ListModel(UINT id) {
    auto* view = qobject_cast<QAbstractItemView*>(Control(id));
    return view ? view->model() : nullptr;
}

// A press and then a release, without modifiers; callers pass key 0 with text to type a plain
// character.
void SendKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

// Only the colour channels are kept, and the alpha is dropped. Example: qRgb(0x12, 0x34, 0x56)
// becomes 0x00563412.
std::uint32_t detail::ToColorRef(QRgb rgb) {
    return static_cast<std::uint32_t>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

// done() is tested before any events run, so a condition that already holds returns true at once.
// Each pass runs events for at most 5 ms, so the wait can overshoot the timeout by about one pass
// plus the time done() takes.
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
    // close() runs the window's close handling now and returns false when the close event was
    // ignored.
    return main && main->close();
}

void RunIdle() {
    // Count 0 is the first idle pass after messages. Without an application object nothing runs.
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
    // A toolbar button never reports checked here; its text is the action's tooltip.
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
    // A disabled action is refused before trigger(), which calls the connected handlers
    // synchronously and toggles a checkable action.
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
    // The result is what the frame's SendCommand returns; false when there is no main frame.
    return frame && frame->SendCommand(id);
}

std::vector<std::string> StatusBarTexts() {
    std::vector<std::string> texts;
    QMainWindow* main = MainWindow();
    auto* bar = main ? main->findChild<QStatusBar*>() : nullptr;
    if (!bar)
        return texts;
    // Panes are direct QLabel children named "pane". They are ordered by their paneIndex property,
    // where a label without it sorts as 0; std::sort is not stable, so equal indices come out in
    // no fixed order.
    QList<QLabel*> panes = bar->findChildren<QLabel*>("pane", Qt::FindDirectChildrenOnly);
    std::sort(panes.begin(), panes.end(), [](QLabel* a, QLabel* b) {
        return a->property("paneIndex").toInt() < b->property("paneIndex").toInt();
    });
    for (QLabel* pane : panes)
        texts.push_back(FromQt(pane->text()));
    return texts;
}

// A running modal dialog wins over the frame's active view, which wins over the frame itself; null
// with neither a dialog nor a main frame.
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
    // Only QAbstractButton controls are clicked; any other kind of control with the id gives
    // false.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (!button->isEnabled() || !ShownInItsWindow(button))
            return false;
        button->click(); // toggles a check box and notifies like a real click
        return true;
    }
    // Comparing with ModalDialog() limits this fallback to a running dialog, so an IDOK on the
    // frame or view is never routed. The command goes through OnCmdMsg as a BN_CLICKED.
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
    // Each code point is sent as its own key with key code 0 and the character as text; toUcs4
    // keeps a surrogate pair together. The final comparison returns false when a validator, length
    // limit or read-only state dropped any key.
    for (char32_t ch : ToQt(text).toUcs4())
        SendKey(edit, 0, QString::fromUcs4(&ch, 1));
    return edit->text() == ToQt(text);
}

bool ChooseComboItem(UINT id, int index) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    // The index is checked against count() first, so a negative or too-large index never opens the
    // popup.
    if (!combo || !combo->isEnabled() || index < 0 || index >= combo->count())
        return false;
    // The list opens, the item is highlighted as the arrow keys or the pointer do, and Return
    // picks it: the toolkit closes the list first and commits the choice after.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    list->setCurrentIndex(
        combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex()));
    // Sent to the popup's list view; success is judged only by the combo's current index
    // afterwards.
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &press);
    return combo->currentIndex() == index;
}

CSize ResizeMainWindow(int width, int height) {
    QWidget* main = MainWindow();
    if (!main)
        return {};
    // The smallest size the window takes is the larger of its size hint and its set minimum.
    // Example: a request for 100×50 on a window whose least is 400×300 asks for 400×300.
    const QSize least = main->minimumSizeHint().expandedTo(main->minimumSize());
    // showNormal comes first so a maximized window takes the new size instead of keeping the
    // screen's.
    main->showNormal();
    main->resize(QSize(width, height).expandedTo(least));
    // Processing events lets the resize and layout settle before the size is read.
    QCoreApplication::processEvents();
    return {main->width(), main->height()};
}

bool ClickSpinArrow(UINT id, bool up) {
    QWidget* spin = Control(id);
    if (!spin || !spin->isEnabled() || !ShownInItsWindow(spin))
        return false;
    const QList<QToolButton*> arrows = spin->findChildren<QToolButton*>();
    // The spin must have exactly two QToolButton children; the one with the wanted arrow type is
    // clicked.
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
    // Reads through platform::ControlText, the layer's own reading for each kind of control, not
    // this function.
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
    // Any QAbstractButton counts, push buttons included, and a button that is not checkable
    // reports 0.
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
    // 0 both for a missing list and for an empty one.
    return model ? model->rowCount() : 0;
}

int ListColumnCount(UINT id) {
    QAbstractItemModel* model = ListModel(id);
    return model ? model->columnCount() : 0;
}

std::string ListCell(UINT id, int row, int column) {
    QAbstractItemModel* model = ListModel(id);
    // Out-of-range cells give an empty string, the same as an empty cell. Only top-level rows are
    // read.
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

std::vector<std::string> detail::ClippedHeadingsOf(QTableView* view) {
    std::vector<std::string> clipped;
    if (!view)
        return clipped;
    // SyncLayout first, so section positions and sizes reflect the list's current columns.
    if (auto* list = qobject_cast<ListView*>(view))
        list->SyncLayout();
    const QHeaderView* header = view->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int visible = view->viewport()->width();
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        const QString heading = view->model()->headerData(c, Qt::Horizontal).toString();
        const int left = header->sectionViewportPosition(c);
        const int width = header->sectionSize(c);
        // Clipped when the text is wider than the section less a margin at each side, or when the
        // section starts left of the viewport or ends past its width. Example: a section 80 wide
        // with a margin of 4 clips a heading 73 pixels wide, because 73 > 72.
        if (header->fontMetrics().horizontalAdvance(heading) > width - 2 * margin || left < 0 ||
            left + width > visible)
            clipped.push_back(FromQt(heading));
    }
    return clipped;
}

std::vector<std::string> ClippedListHeadings(UINT id) {
    return ClippedHeadingsOf(qobject_cast<QTableView*>(Control(id)));
}

namespace {

// Only the left, right and middle button flags are mapped; other MK_ bits are ignored.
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
    // childAt gives the deepest child under the point, or null over the window's own area, in
    // which case the window gets the event.
    QWidget* target = window->childAt(p);
    if (!target)
        target = window;
    // The point is in the window's coordinates; mapFrom turns it into the target's own, and the
    // global position follows from that.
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
    // The press carries the left button as held. The release clears it, so the release's button
    // state is the state after release. If the press fails, the release is not sent.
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
    // The turn is a vertical angle delta with no pixel delta, so 120 is one notch.
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta),
                      Buttons(keyFlags), Modifiers(keyFlags), Qt::NoScrollPhase, false);
    // Sent as the toolkit delivers it: a window that does not take it passes it to its parent.
    QApplication::sendEvent(target, &event);
    return true;
}

namespace {

QScrollBar* UsableScrollBar(UINT id) {
    auto* bar = qobject_cast<QScrollBar*>(Control(id));
    // Null unless the control is a QScrollBar that is enabled and shown in its window.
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
    // ScrollBarPartCenter fails when the part has no room, e.g. the page part on the side where
    // the thumb already sits at the end.
    if (!bar || !ScrollBarPartCenter(bar, sub, &center))
        return false;
    QPointF at(center);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // The release reports no button held, as after a real release.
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
    // Unlike the clicks above, this needs no enabled or shown bar. The request is delivered as a
    // horizontal scroll.
    QScrollBar* bar = qobject_cast<QScrollBar*>(Control(id));
    if (!bar)
        return false;
    SendHScroll(bar, code, position);
    return true;
}

Picture WindowImage(const CWnd& window) {
    Picture picture;
    const CBitmap* backing = window.Impl()->backing;
    // A window without a backing bitmap, or with an empty one, gives an empty picture.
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
    // Empty when no control has the id or the control has no CWnd.
    CWnd* wnd = WndOf(Control(id));
    return wnd ? WindowImage(*wnd) : Picture();
}

UINT FocusedControl() {
    QWidget* window = WidgetOf(ActiveWindow());
    // Walks up from the focus widget towards the window and returns the first ancestor with an id,
    // so an inner widget of a composite control reports that control's id.
    for (QWidget* w = window ? window->focusWidget() : nullptr; w && w != window;
         w = w->parentWidget()) {
        QVariant id = w->property(platform::kIdProperty);
        if (id.isValid())
            return id.toUInt();
    }
    return 0;
}

bool WaitCursorShown() {
    // Only the application's override cursor is checked; a cursor set on a single widget is not
    // seen.
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

std::vector<UINT> TabOrder() {
    std::vector<UINT> ids;
    QWidget* window = WidgetOf(ActiveWindow());
    if (!window)
        return ids;
    // Follows the focus chain once round, back to the window. Widgets without an id, or that take
    // no Tab focus, are skipped.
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
            // A check box's room is its width less the indicator and the gap after it; a push
            // button's is its width less the button margin on both sides. A group box gets its
            // full width.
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
        // Text too tall for the widget counts as clipped too; an empty text never does.
        if (!text.isEmpty() &&
            (metrics.horizontalAdvance(text) > room || metrics.height() > w->height()))
            clipped.push_back(FromQt(text));
    }
    return clipped;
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
        // Other keys pass their value through as the Qt key. Letters get text: with Control the
        // control character (C gives 0x03), without it the lower-case letter.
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
    // The press may destroy the target, e.g. Esc closing a dialog; the guard then stops the
    // release from reaching a dead widget.
    if (!guard)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

void PressKey(UINT virtualKey, bool control) {
    // Nothing is sent when no widget has the focus.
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
        // The focus is looked up again for each character, since a key may move it. Typing stops
        // when no widget has the focus, and only presses are sent.
        QWidget* target = QApplication::focusWidget();
        if (!target)
            return;
        QString s = QString::fromUcs4(&ch, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, s);
        QApplication::sendEvent(target, &press);
    }
}

CWnd* FocusWindow() { return CWnd::GetFocus(); }

} // namespace platform::test
