// Driving the windows from tests as a person would, without naming the toolkit: commands from
// menus and the toolbar, clicks and typing in the active window, list cells, the status bar,
// pictures of drawn windows, and answers to modal windows. Tests above the platform layer use
// this header instead of widgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/msgbox.h"
#include "platform/ui/colordlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/notice.h"
#include "platform/ui/print.h"
#include "platform/ui/wnd.h"

namespace platform::test {

// The main window.

bool MainWindowExists(); // a main frame's window is alive, whether the application knows it or not
bool MainWindowMaximized();
std::string MainWindowTitle();
// Clicks the main window's close box as a person would, once the event loop runs (the program's
// Run): the window closes and, as the last one, ends the loop. A loop still running 10 s later
// is ended all the same, so that a test fails instead of hanging.
void CloseMainWindow();
// The close box clicked now, the event loop not needed: true when the window closed, false
// when the program kept it open (a question answered No or Cancel).
bool AskMainWindowToClose();

// Runs the event loop (paints, timers) until done() holds or the time is up; true when it held.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Commands.

// What the event loop does when it falls idle: the update handlers of every menu item and
// toolbar button run.
void RunIdle();

struct CommandItem {
    bool exists = false;
    bool enabled = false;
    bool checked = false;
    std::string text; // a menu item's text, a button's tooltip
};

// The menu item of a command once its menu has been opened, so that its update handler ran.
CommandItem MenuItem(UINT id);
// The toolbar button of a command as it stands now (RunIdle brings it up to date).
CommandItem ToolbarButton(UINT id);

// Opens the command's menu and chooses its item; false when there is none or it is disabled.
bool ChooseMenuItem(UINT id);
// Clicks the command's toolbar button; false when there is none or it is disabled.
bool ClickToolbarButton(UINT id);
// Sends the command to the main frame as a shortcut would: only when its update enables it.
bool SendCommand(UINT id);

// The status bar: the texts of its panes as shown, left to right.
std::vector<std::string> StatusBarTexts();

// Controls of the active window: the innermost dialog inside DoModal (answered by a hook or by
// a person), else the main frame's view.

CWnd* ActiveWindow();

// A mouse click on a button or check box: a check box toggles, the window is notified. False
// when the control is missing, disabled or hidden; OK and Cancel of a dialog work without one.
bool ClickControl(UINT id);
// Types into an edit key by key over its selected text, so every key reports EN_CHANGE and a
// read-only, disabled or number-only edit refuses what a person could not type. True when the
// edit then shows exactly the text.
bool TypeText(UINT id, const std::string& text);
// Picks an item of a combo box's drop-down list as a person would (CBN_CLOSEUP, then
// CBN_SELCHANGE). False when the control is no combo box, is disabled, or lacks the item.
bool ChooseComboItem(UINT id, int index);

// Resizes the main window as a person dragging its border would, within the sizes it takes;
// the window's size afterwards.
CSize ResizeMainWindow(int width, int height);

// A mouse click on the up or down arrow of a spin control. False when the control is no spin
// or is disabled or hidden.
bool ClickSpinArrow(UINT id, bool up);

std::string ControlText(UINT id);
bool SetControlText(UINT id, const std::string& text); // as the program sets it
int CheckState(UINT id); // 1 checked, 0 not, -1 no check box or button with the id
bool ControlEnabled(UINT id);
bool ControlVisible(UINT id);
// The control that has the keyboard focus, or gets it once its window is shown; 0 for none.
UINT FocusedControl();
// Whether the busy cursor shows over the program's windows.
bool WaitCursorShown();
// The ids of the active window's controls in the order the Tab key visits them.
std::vector<UINT> TabOrder();
// The texts of the active window's labels, buttons, check boxes and frames that do not fit
// their control in its font; empty when every text shows whole.
std::vector<std::string> ClippedTexts();

// The mouse over the active window, at a point of its client area: delivered to the window
// under the point as the toolkit would (a plain child window lets the mouse through). keyFlags
// are MK_ flags: the buttons and keys held.
bool MouseMove(CPoint point, UINT keyFlags = 0);
// A left-button press and release at the point, with the keys of the flags held.
bool MouseClick(CPoint point, UINT keyFlags = 0);
// The wheel turned at the point by delta (WHEEL_DELTA a notch, positive away from the user).
bool MouseWheel(CPoint point, int delta, UINT keyFlags = 0);

// A horizontal scroll bar as a person uses it: a click on an arrow or beside the thumb, or the
// thumb dragged to a position and let go. False when the bar is missing, hidden or disabled, or
// the part has no room (the thumb at that end).
enum class ScrollBarPart { LineLeft, LineRight, PageLeft, PageRight };
bool ClickScrollBar(UINT id, ScrollBarPart part);
bool DragScrollThumb(UINT id, int position);
// A request as the bar reports it to its window (SB_ codes), e.g. one the bar sends on its own.
bool SendScrollRequest(UINT id, UINT code, int position);

// A list control as shown: its rows and columns, cell texts and column headings.
int ListRowCount(UINT id);
int ListColumnCount(UINT id);
std::string ListCell(UINT id, int row, int column);
std::string ListHeading(UINT id, int column);
// Headings of a list that its column cuts short or that lie outside the list's visible width.
std::vector<std::string> ClippedListHeadings(UINT id);

// Pictures of drawn windows.

// Pixels as the program writes colours: 0x00BBGGRR, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y * width + x)]; // x, y inside the picture
    }
};

// The picture a drawn window paints from; empty for a window the program does not draw.
Picture WindowImage(const CWnd& window);
Picture WindowImage(UINT id); // a control of the active window

// Windows made by a test, and lists driven through their rows.

// Makes the object a shown, active top-level window of the size, for controls a test creates
// inside it.
bool CreateTestWindow(CWnd& window, int width, int height);

// Where a click on a list cell lands: on column 0's check box, or on the cell's text.
enum class ListSpot { CheckBox, Label };
// A left click, or a double click (a click, then the second press as a double click), on a
// list cell as the list shows it now; the row must be in view. False when the cell is not.
bool ClickListCell(CWnd& list, int row, int column, ListSpot spot = ListSpot::Label);
bool DoubleClickListCell(CWnd& list, int row, int column, ListSpot spot = ListSpot::Label);
// A key pressed and released on the window that has the focus, with Control held if asked; it
// goes through the shortcut check first, as a person's key does.
void PressKey(UINT virtualKey, bool control = false);
// A key pressed and released on a control of the active window, as it arrives when the control
// has the focus (a dialog answered by a test is not shown, so nothing in it takes the focus).
// False when the control is missing or disabled.
bool PressKeyOn(UINT id, UINT virtualKey);
// Characters typed into the window that has the focus, key by key.
void TypeKeys(const std::string& text);
// The window with the keyboard focus, or null.
CWnd* FocusWindow();
// Moves a list's scroll bar by lines as a person would with its arrows.
void ScrollListLines(CWnd& list, bool vertical, int lines);
// Paints the list and tells the colours a cell's text and background were drawn in, or
// nothing when the cell was not drawn (out of view, or drawn by the program itself).
struct CellColors {
    std::uint32_t text = 0;
    std::uint32_t background = 0;
};
std::optional<CellColors> ListCellColors(CWnd& list, int row, int column);
// The same when only that cell is drawn again, as after a change of its text.
std::optional<CellColors> ListCellColorsAlone(CWnd& list, int row, int column);
// A list's cell text and column heading as shown.
std::string ListCell(CWnd& list, int row, int column);
std::string ListHeading(CWnd& list, int column);
std::vector<std::string> ClippedListHeadings(CWnd& list);
// Whether a list shows a row's check box checked; -1 when there is no such row.
int ListCheck(CWnd& list, int row);
// Draws the list as the screen would now; returns how many cells were drawn.
int DrawListNow(CWnd& list);
// The list's picture as the toolkit paints it now.
Picture ListPicture(CWnd& list);
// The list as its window shows it once the pending paints have run: only what was repainted
// since an earlier look has changed.
Picture ListOnScreen(CWnd& list);

// Modal windows answered without an event loop. Each object installs its hook for its life and
// restores the one before.

// Records every message box and answers it: with the queued answers first, in order, then
// with the standing answer.
class MessageBoxLog {
public:
    explicit MessageBoxLog(int answer = IDOK);
    ~MessageBoxLog();
    MessageBoxLog(const MessageBoxLog&) = delete;
    MessageBoxLog& operator=(const MessageBoxLog&) = delete;

    void AnswerNext(int button);
    std::vector<std::string> Texts() const;
    std::vector<MessageBoxRecord> boxes;

private:
    int m_answer;
    std::vector<int> m_queued;
    MessageBoxHandler m_previous;
};

// Answers every DoModal: the queued answers in order, then Cancel. An answer runs its action
// with the dialog as the active window (initialised, its controls filled), then presses its
// button; a press that does not end the dialog counts as Cancel.
class DialogAnswers {
public:
    DialogAnswers();
    ~DialogAnswers();
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    void AnswerNext(UINT button, std::function<void()> action = {});
    std::vector<UINT> shown; // template ids of the dialogs, in order

private:
    struct Answer {
        UINT button;
        std::function<void()> action;
    };
    std::vector<Answer> m_queued;
    DialogAnswer m_previous;
};

// Answers every file dialog: the queued answers in order (a path, or nothing for Cancel), then
// Cancel.
class FileDialogAnswers {
public:
    FileDialogAnswers();
    ~FileDialogAnswers();
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;

    void AnswerNext(std::optional<std::string> path);
    // A path chosen with the filter of that index (from 1) selected.
    void AnswerNext(std::string path, int filterIndex);
    struct Shown {
        bool open; // an open dialog, else a save dialog
        std::string filter, defaultExt, fileName;
        std::string folder; // the folder it starts in
        std::string title;  // empty: the toolkit's own
    };
    std::vector<Shown> shown;

private:
    std::vector<std::pair<std::optional<std::string>, int>> m_queued; // filter index 0: as shown
    FileDialogHook m_previous;
};

// Answers every colour dialog: the queued answers in order (a colour, or nothing for Cancel),
// then Cancel. Records the initial colour of each dialog shown.
class ColorDialogAnswers {
public:
    ColorDialogAnswers();
    ~ColorDialogAnswers();
    ColorDialogAnswers(const ColorDialogAnswers&) = delete;
    ColorDialogAnswers& operator=(const ColorDialogAnswers&) = delete;

    void AnswerNext(std::optional<std::uint32_t> color);
    std::vector<std::uint32_t> shown;

private:
    std::vector<std::optional<std::uint32_t>> m_queued;
    ColorDialogHook m_previous;
};

// Modal windows answered by a person, through the real modal run and its event loop.

// The active modal window as a person sees it.
class ModalWindow {
public:
    enum class Kind { Dialog, MessageBox, FileDialog, Other };
    explicit ModalWindow(void* widget) : m_widget(widget) {}
    Kind GetKind() const;
    std::string Caption() const;
    std::string Text() const; // a message box's text
    // Presses a button: a dialog's by control id, a message box's by result (IDOK, IDCANCEL,
    // IDYES, IDNO). The controls of a dialog are those of ActiveWindow() too.
    bool Press(UINT id);
    // Enter on a message box: its default button.
    bool PressEnter();
    // Types the path into a file dialog's name field and accepts it.
    bool ChooseFile(const std::string& path);
    void Close();                                   // Esc, or the close box
    void* NativeWidget() const { return m_widget; } // for tests of the layer itself

private:
    void* m_widget;
};

// Every 10 ms looks for the active modal window and hands it to the handler, queued, so that a
// handler that opens another modal window does not block the next answer. Stops once the
// handler returns true; a window left unanswered for 30 s is closed, so a test fails instead
// of hanging.
class PersonAtModals {
public:
    explicit PersonAtModals(std::function<bool(ModalWindow&)> handler);
    ~PersonAtModals();
    PersonAtModals(const PersonAtModals&) = delete;
    PersonAtModals& operator=(const PersonAtModals&) = delete;

private:
    struct Driver;
    Driver* m_driver;
};

// Printing answered without a person (testing_print.cpp): the print dialog, the page-setup
// dialog, the preview window and the progress window's Cancel. Output always goes to a PDF file
// chosen in the save dialog (answer it with FileDialogAnswers), even where a printer exists.
class PrintAnswers {
public:
    PrintAnswers();
    ~PrintAnswers();
    PrintAnswers(const PrintAnswers&) = delete;
    PrintAnswers& operator=(const PrintAnswers&) = delete;

    // The print dialog: OK with the page range, or Cancel (nothing). Unqueued: OK, all pages.
    void AnswerPrintDialog(std::optional<std::pair<UINT, UINT>> range);
    // The page-setup dialog: OK with the paper, or Cancel (nothing). Unqueued: Cancel.
    void AnswerPageSetup(std::optional<PaperSize> paper);
    // The preview window, open with its pages: the handler looks and presses. Unset: Close.
    std::function<PreviewAction(CPreviewWindow&)> onPreview;
    // Presses Cancel of the progress window once this page has been sent (0: never).
    UINT cancelAfterPage = 0;

    std::vector<std::pair<UINT, UINT>> printDialogs; // page limits each print dialog offered
    int pageSetups = 0;
    std::vector<PaperSize> pageSetupShown; // the paper each page-setup dialog opened with
    int previews = 0;
    std::vector<UINT> pagesSent; // pages reported to the progress window, in order

private:
    std::vector<std::optional<std::pair<UINT, UINT>>> m_ranges;
    std::vector<std::optional<PaperSize>> m_papers;
    platform::PrintHooks m_previous;
};

// A person at the toolkit's own page-setup and print dialogs (testing_print.cpp): no hook
// answers them, so they behave as for a user. With toQueue the jobs go to the default printer
// queue; without, the output is a PDF file as with no printer installed.
class ToolkitPrintDialogs {
public:
    explicit ToolkitPrintDialogs(bool toQueue);
    ~ToolkitPrintDialogs();
    ToolkitPrintDialogs(const ToolkitPrintDialogs&) = delete;
    ToolkitPrintDialogs& operator=(const ToolkitPrintDialogs&) = delete;

    // The page-setup dialog: OK with the paper, or Cancel (nothing). Unqueued: Cancel.
    void AnswerPageSetup(std::optional<PaperSize> paper);
    // The file the print dialog prints to when the output is PDF; the print dialog presses Print.
    std::string printToFile;

    // The print dialog opens its Properties first and chooses this paper there, with OK.
    std::optional<PaperSize> paperInProperties;

    std::vector<std::string> pageSetupShown;  // the paper each page-setup dialog opened with
    std::vector<std::string> propertiesShown; // the paper each Properties dialog opened with
    int printDialogs = 0;

private:
    bool m_toQueue;
    std::vector<std::optional<PaperSize>> m_papers;
    platform::PrintHooks m_previous;
    std::unique_ptr<PersonAtModals> m_person;
};

} // namespace platform::test
