// A small language library for the window tests: the main resource, the about box, the main
// form and one dialog of every control kind, with texts the tests can recognise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/core/resdata.h"
#include "resources/resource.h"

namespace {

// The test dialog and its controls are numbered here rather than in resource.h, so only the tests
// refer to them.
constexpr unsigned IDD_TEST = 900; // a dialog for the data-exchange tests
constexpr unsigned IDC_TEST_NAME = 901, IDC_TEST_COUNT = 902, IDC_TEST_HOURS = 903,
                   IDC_TEST_CHECK = 904, IDC_TEST_COMBO = 905, IDC_TEST_SPIN = 906,
                   IDC_TEST_DIGITS = 907;

// Each entry pairs an id with its text. The main resource holds seven newline-separated fields in
// the order of the MFC document string. Command texts are the status-bar prompt, then a newline
// and the tooltip. Some texts use printf markers (%s, %d), others positional ones (%1, %2), so
// each must be read by the formatter its caller uses. The "|" texts hold one column heading per
// part: four for events, eleven for the lab list.
const QmxResString kStrings[] = {
    {IDR_MAINFRAME, "Test Recorder\nTT\nTest Recorder\nTest files (*.qmx)\n.qmx\nTest.Document\n"
                    "Test Document"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_FILE_NEW, "Start an empty recording\nNew"},
    {ID_FILE_OPEN, "Open a recording\nOpen"},
    {ID_FILE_SAVE, "Save the recording\nSave"},
    {ID_RECORD_START, "Start recording\nStart"},
    {ID_RECORD_PAUSE, "Pause recording\nPause"},
    {ID_RECORD_RESUME, "Resume recording\nResume"},
    {ID_RECORD_STOP, "Stop recording\nStop"},
    {ID_SYSTEM_SETTINGS, "Change the settings\nSettings"},
    {ID_APP_ABOUT, "About this program\nAbout"},
    {IDS_COL_INDEX, "No."},
    {IDS_UNIT_HOURS, "hours"},
    {IDS_UNIT_MINUTES, "minutes"},
    {IDS_UNIT_SECONDS, "seconds"},
    {IDS_COL_TIME, "Elapsed"},
    {IDS_UNKNOWN_MODEL, "Not a recording of this tester"},
    {IDS_NOT_UDISK_FILE, "Not a file of the tester's disk"},
    {IDS_READING_OUT_OF_RANGE, "Over"},
    {IDS_READING_ERROR, "Error"},
    {IDS_READING_CODE7777, "----"},
    {IDS_FILE_CANNOT_OPEN, "Cannot open"},
    {ID_FILE_EXPORT_XLS, "Export as spreadsheet text\nExport Spreadsheet Text"},
    {IDS_FILE_CANNOT_WRITE, "Cannot write"},
    {IDS_NOT_SPREADSHEET_TEXT, "Not spreadsheet text"},
    {IDS_SPREADSHEET_NO_DATA, "No data line"},
    {IDS_SPREADSHEET_BAD_TIME, "Bad time"},
    {IDS_FILE_LINE, "Row %d"},
    {IDS_PORT_OPEN_FAILED, " cannot be opened"},
    {IDS_NO_ANSWER, "No instrument answers"},
    {IDS_FIRST_READ_FAILED, "The first reading failed"},
    {IDS_TEXT_FILTER, "Test text (*.xls)"},
    {IDS_UDISK_FILTER, "Test disk files (*.xls)"},
    {IDS_CSV_FILTER, "Test CSV (*.csv)"},
    {IDS_XLSX_FILTER, "Test workbook (*.xlsx)"},
    {IDS_SPREADSHEET_BAD_READING, "Not a reading"},
    {IDS_FILE_LINE_COLUMN, "Row %d, column %d"},
    {IDS_TEXT_CODE_PAGE, "Read in %s"},
    {IDS_EXPORT_REPLACE, "Replace %s?"},
    {ID_INDICATOR_RECORDING, "Idle"},
    {IDS_STATE_RECORDING, "Recording"},
    {IDS_STATE_PAUSED, "Paused"},
    {IDS_STATE_RECOVERING, "Recovering"},
    {IDS_STATE_ENDED, "Ended"},
    {IDS_RECORDING_PANE, "%1 | %2 | %3 samples | %4"},
    {IDS_RECORDING_NO_FILE, "no file"},
    {IDS_CLOSE_WHILE_RECORDING, "Recording: stop and close?"},
    {IDS_UNSAVED_RECORDING, "No file: save the recording?"},
    {IDS_SAVE_FAILED_WAYS, "Not written: %s. Elsewhere, discard, back?"},
    {IDS_PATH_TOO_LONG, "Longer than %s bytes: %s"},
    {IDS_AUTOSAVE_FAILED, "Auto-save failed: %s"},
    {IDS_AUTOSAVE_FAILING_STATUS, "Auto-save failing since %s"},
    {IDS_AUTOSAVE_RECOVERED_STATUS, "Auto-save wrote %s at %s"},
    {IDS_NO_FILE_STATUS, "No file for auto-save"},
    {IDS_CLOSE_WHILE_PAUSED, "Paused: end the test and close?"},
    {IDS_END_PAUSED_TEST, "Paused: end the test?"},
    {IDS_UNSAVED_PAUSED, "Paused, no file: save the test?"},
    {IDS_REASON_NO_FOLDER, "no folder"},
    {IDS_REASON_NO_PERMISSION, "no permission"},
    {IDS_REASON_DISK_FULL, "disk full"},
    {IDS_REASON_READ_ONLY, "read-only"},
    {IDS_REASON_NAME_TOO_LONG, "name too long"},
    {IDS_REASON_OTHER, "system: %s"},
    {IDS_RECOVERY_FOUND, "Unsaved recording %s: open?"},
    {IDS_RECOVERY_STATUS, "Copy kept in %1"},
    {IDS_TEST_BLOCK_DAMAGED, "Test block unreadable"},
    {IDS_RISE_STEADY_STATUS, "Steady since %s"},
    {IDS_RISE_OVER_STATUS, "Over: %s"},
    {IDS_EVENT_LIMIT, "%s at %s over %s"},
    {IDS_EVENT_NOTE, "Note %s"},
    {IDS_EVENT_COLUMNS, "At|What|Where|Words"},
    {IDS_EVENT_KIND_FIRST, "Over"},
    {IDS_EVENT_KIND_LAST, "Noted"},
    {IDS_NOT_A_FILE, "Not a file: %s"},
    {IDS_LAB_COLUMNS, "Where|Type|No|Who|Time|N|Hot|Now|Limit|Steady|State"},
    {IDS_LAB_STATUS, "%1 running at %2"},
    {IDS_LAB_AWAY, "Away: %1"},
    {IDS_LAB_NO_LIMITS, "none"},
    {IDS_LAB_WITHIN, "ok"},
    {IDS_LAB_OVER, "OVER"},
    {IDS_LAB_STEADY_SINCE, "from %1"},
    {IDS_LAB_NOT_STEADY, "not yet"},
    {IDS_LAB_NO_RULE, "-"},
    {IDS_LAB_SILENT, "silent"},
    {IDS_LAB_RECORDING, "live"},
    {IDS_WATCHING_TITLE, "%1 %2 watched"},
    {IDS_STATE_WATCHING, "Watching"},
    {IDS_STATE_WATCH_ENDED, "Watch over"},
    {IDS_WATCH_AWAY, "Store away: %1"},
    {IDS_WATCH_CANNOT, "Cannot watch: %1"},
};

// The first field is a nesting depth: 0 for the five top popups and 1 for the entries listed after
// each one. Separators carry no text, and a tab splits an entry's label from the key shown beside
// it.
const QmxResMenuItem kMenu[] = {
    {0, 0, QMX_MF_POPUP, "&File"},
    {1, ID_FILE_NEW, 0, "&New\tCtrl+N"},
    {1, ID_FILE_OPEN, 0, "&Open...\tCtrl+O"},
    {1, ID_FILE_SAVE, 0, "&Save\tCtrl+S"},
    {1, ID_FILE_OPEN_XLS, 0, "Open Spreads&heet Text..."},
    {1, ID_FILE_EXPORT_XLS, 0, "&Export as Spreadsheet Text..."},
    {1, ID_FILE_IMPORT_UDISK, 0, "&Import USB Disk File..."},
    {1, 0, QMX_MF_SEPARATOR, nullptr},
    {1, ID_FILE_PRINT_SETUP, 0, "Print Set&up..."},
    {1, 0, QMX_MF_SEPARATOR, nullptr},
    {1, ID_FILE_MRU_FILE1, 0, "Recent File"},
    {1, 0, QMX_MF_SEPARATOR, nullptr},
    {1, ID_APP_EXIT, 0, "E&xit"},
    {0, 0, QMX_MF_POPUP, "&Record"},
    {1, ID_RECORD_START, 0, "&Start"},
    {1, ID_RECORD_PAUSE, 0, "&Pause"},
    {1, ID_RECORD_RESUME, 0, "&Resume"},
    {1, ID_RECORD_STOP, 0, "S&top"},
    {1, ID_RECORD_NOTE, 0, "&Note"},
    {0, 0, QMX_MF_POPUP, "&View"},
    {1, ID_VIEW_TABLE, 0, "&Table"},
    {1, ID_VIEW_EVENTS, 0, "&Events"},
    {1, ID_VIEW_RISES, 0, "&Rises"},
    {1, ID_VIEW_LAB_OVERVIEW, 0, "&Lab"},
    {0, 0, QMX_MF_POPUP, "&Settings"},
    {1, ID_SYSTEM_SETTINGS, 0, "&System..."},
    {1, ID_REPORT_HEADER, 0, "Report &header..."},
    {0, 0, QMX_MF_POPUP, "&Help"},
    {1, ID_APP_ABOUT, 0, "&About..."},
};

// Keys are given by name as text, paired with the command they send.
const QmxResAccel kAccels[] = {{ID_FILE_NEW, "Ctrl+N"},  {ID_FILE_OPEN, "Ctrl+O"},
                               {ID_RECORD_START, "F5"},  {ID_RECORD_PAUSE, "F6"},
                               {ID_RECORD_RESUME, "F7"}, {ID_RECORD_STOP, "F8"},
                               {ID_VIEW_TABLE, "Ctrl+T"}};

// Nine slots, where 0 is a gap between groups. The seven non-zero ids match kImages, one picture
// each.
const unsigned kToolbarIds[] = {ID_FILE_NEW,     ID_FILE_OPEN,    ID_FILE_SAVE,     0,
                                ID_RECORD_START, ID_RECORD_PAUSE, ID_RECORD_RESUME, 0,
                                ID_APP_ABOUT};
// Seven images, each 16 × 16 pixels.
constexpr int kImages = 7, kButton = 16;
// The seven images side by side: 112 pixels wide and 16 high, 1792 pixels in all. It is filled in
// by QmxGetResources, not here.
std::uint32_t g_strip[kButton * kImages * kButton];
std::uint32_t g_icon[32 * 32];

// Button width and height 16, nine slots, then the strip's width of 16 × 7 = 112, its height of 16
// and its pixels.
const QmxResToolbar kToolbar = {kButton,          kButton, 9,      kToolbarIds,
                                kButton* kImages, kButton, g_strip};

// Each control gives its kind, id, text, x, y, width, height, style and, last, a list of items.
const QmxResControl kAbout[] = {
    {QMX_CTL_ICON, 0xFFFF, nullptr, 10, 10, 20, 20, 0, nullptr},
    {QMX_CTL_STATIC, 0xFFFF, "Test Recorder 1.0", 40, 10, 120, 8, 0, nullptr},
    {QMX_CTL_DEFBUTTON, IDOK, "OK", 170, 8, 50, 14, QMX_CS_TABSTOP, nullptr},
};

// The spins have no position of their own (0, 0), and each is listed straight after the edit it
// aligns right against. Moving one away from its edit changes which control it follows.
const QmxResControl kForm[] = {
    {QMX_CTL_LISTVIEW, IDC_CHANNEL_LIST, nullptr, 4, 4, 120, 200, QMX_CS_CHECKBOXES, nullptr},
    {QMX_CTL_CHILD, IDC_CHART, nullptr, 130, 4, 300, 200, 0, nullptr},
    {QMX_CTL_HSCROLL, IDC_TIME_SCROLL, nullptr, 130, 206, 300, 10, 0, nullptr},
    {QMX_CTL_LISTVIEW, IDC_DATA_LIST, nullptr, 0, 0, 440, 260, QMX_CS_HIDDEN, nullptr},
    {QMX_CTL_GROUPBOX, IDC_SCALE_FRAME, "Scales", 4, 208, 120, 50, 0, nullptr},
    {QMX_CTL_STATIC, IDC_ELAPSED_LABEL, "T", 8, 218, 10, 8, 0, nullptr},
    {QMX_CTL_STATIC, IDC_ELAPSED_TIME, "", 20, 218, 40, 8, 0, nullptr},
    {QMX_CTL_BUTTON, IDC_SHOW_ALL, "All", 64, 216, 24, 12, QMX_CS_HIDDEN, nullptr},
    {QMX_CTL_EDIT, IDC_TIME_DIV_EDIT, "", 8, 230, 30, 12, 0, nullptr},
    {QMX_CTL_SPIN, IDC_TIME_DIV_SPIN, nullptr, 0, 0, 10, 12, QMX_CS_SPIN_ALIGNRIGHT, nullptr},
    {QMX_CTL_STATIC, IDC_TIME_UNIT, "s", 40, 232, 10, 8, 0, nullptr},
    {QMX_CTL_EDIT, IDC_TEMP_DIV_EDIT, "", 8, 244, 30, 12, 0, nullptr},
    {QMX_CTL_SPIN, IDC_TEMP_DIV_SPIN, nullptr, 0, 0, 10, 12, QMX_CS_SPIN_ALIGNRIGHT, nullptr},
    {QMX_CTL_STATIC, IDC_TEMP_DIV_LABEL, "0.1", 40, 246, 10, 8, 0, nullptr},
    {QMX_CTL_EDIT, IDC_TEMP_BOTTOM_EDIT, "", 60, 244, 30, 12, 0, nullptr},
    {QMX_CTL_SPIN, IDC_TEMP_BOTTOM_SPIN, nullptr, 0, 0, 10, 12, QMX_CS_SPIN_ALIGNRIGHT, nullptr},
    {QMX_CTL_STATIC, IDC_TEMP_BOTTOM_LABEL, "C", 92, 246, 10, 8, 0, nullptr},
    {QMX_CTL_BUTTON, IDC_APPLY, "Apply", 64, 230, 28, 12, 0, nullptr},
    {QMX_CTL_BUTTON, IDC_FIT_TIME, "Fit T", 94, 230, 28, 12, 0, nullptr},
    {QMX_CTL_BUTTON, IDC_FIT_TEMP, "Fit C", 94, 244, 28, 12, 0, nullptr},
    {QMX_CTL_BUTTON, IDC_FIT_TEMP2, "Fit C2", 94, 216, 28, 12, 0, nullptr},
};

// One control of each kind the data-exchange tests reach. The combo's last field lists its four
// items, separated by newlines.
const QmxResControl kTest[] = {
    {QMX_CTL_EDIT, IDC_TEST_NAME, "", 10, 10, 80, 12, 0, nullptr},
    {QMX_CTL_EDIT, IDC_TEST_COUNT, "", 10, 26, 40, 12, 0, nullptr},
    {QMX_CTL_SPIN, IDC_TEST_SPIN, nullptr, 0, 0, 10, 12, QMX_CS_SPIN_ALIGNRIGHT, nullptr},
    {QMX_CTL_EDIT, IDC_TEST_HOURS, "", 10, 42, 40, 12, 0, nullptr},
    {QMX_CTL_CHECKBOX, IDC_TEST_CHECK, "&Colour", 10, 58, 60, 10, 0, nullptr},
    {QMX_CTL_COMBOBOX, IDC_TEST_COMBO, nullptr, 10, 72, 60, 60, 0, "COM1\nCOM2\nCOM3\nCOM4"},
    {QMX_CTL_EDIT, IDC_TEST_DIGITS, "", 60, 26, 30, 12, QMX_CS_NUMBER, nullptr},
    {QMX_CTL_DEFBUTTON, IDOK, "OK", 100, 10, 50, 14, 0, nullptr},
    {QMX_CTL_BUTTON, IDCANCEL, "Cancel", 100, 28, 50, 14, 0, nullptr},
};

const QmxResControl kNote[] = {
    {QMX_CTL_EDIT, IDC_NOTE_TEXT, "", 10, 10, 120, 12, 0, nullptr},
    {QMX_CTL_DEFBUTTON, IDOK, "OK", 10, 28, 50, 14, 0, nullptr},
    {QMX_CTL_BUTTON, IDCANCEL, "Cancel", 70, 28, 50, 14, 0, nullptr},
};

const QmxResControl kEvents[] = {
    {QMX_CTL_LISTVIEW, IDC_EVENT_LIST, nullptr, 10, 10, 200, 80, 0, nullptr},
    {QMX_CTL_DEFBUTTON, IDOK, "OK", 160, 94, 50, 14, 0, nullptr},
};

const QmxResControl kLab[] = {
    {QMX_CTL_LISTVIEW, IDC_LAB_LIST, nullptr, 10, 10, 300, 80, 0, nullptr},
    {QMX_CTL_STATIC, IDC_LAB_STATUS, nullptr, 10, 96, 180, 8, 0, nullptr},
    {QMX_CTL_DEFBUTTON, IDC_LAB_WATCH, "Watch", 200, 94, 50, 14, 0, nullptr},
    {QMX_CTL_BUTTON, IDCANCEL, "Close", 260, 94, 50, 14, 0, nullptr},
};

// Each dialog gives its id, title, width, height, font, point size, control count and controls.
// The counts for about, note, events and lab are written out by hand and must match their arrays;
// form and test are counted with sizeof.
const QmxResDialog kDialogs[] = {
    {IDD_ABOUTBOX, "About Test Recorder", 230, 40, "Sans Serif", 9, 3, kAbout},
    {IDD_MAIN_FORM, "", 440, 260, "Sans Serif", 9, sizeof kForm / sizeof kForm[0], kForm},
    {IDD_TEST, "Test dialog", 160, 100, "Sans Serif", 9, sizeof kTest / sizeof kTest[0], kTest},
    {IDD_NOTE, "Note", 140, 50, "Sans Serif", 9, 3, kNote},
    {IDD_EVENTS, "Events", 220, 112, "Sans Serif", 9, 2, kEvents},
    {IDD_LAB_OVERVIEW, "Lab", 320, 114, "Sans Serif", 9, 4, kLab},
};

// The same dialogs without kDialogs[1], the main form. kDialogs is defined above in this file, so
// it is set up before this copy.
const QmxResDialog kDialogsWithoutForm[] = {kDialogs[0], kDialogs[2], kDialogs[3], kDialogs[4],
                                            kDialogs[5]};

// Not const, because QmxGetResources rewrites the toolbar and dialog fields on every call. The
// icon's side of 32 pixels matches g_icon.
QmxResourceTable g_table = {
    QMX_RESOURCE_VERSION,
    "English",
    sizeof kStrings / sizeof kStrings[0],
    kStrings,
    sizeof kMenu / sizeof kMenu[0],
    kMenu,
    2,
    kAccels,
    &kToolbar,
    sizeof kDialogs / sizeof kDialogs[0],
    kDialogs,
    32,
    g_icon,
};

} // namespace

// Exported by its C name with default visibility, so a loader can find it in the shared library by
// name. Each call reads the variable again, refills the pixels and returns the same static table,
// so a later call changes what earlier callers see through their pointer.
extern "C" __attribute__((visibility("default"))) const QmxResourceTable* QmxGetResources() {
    // QMX_TEST_RES_DROP=toolbar or =form leaves that resource out, for the failure tests.
    const char* drop = std::getenv("QMX_TEST_RES_DROP");
    // Any other value, or none, leaves every resource in.
    bool noToolbar = drop && std::strcmp(drop, "toolbar") == 0;
    bool noForm = drop && std::strcmp(drop, "form") == 0;
    // Set on every call, so a drop from an earlier call does not stick.
    g_table.toolbar = noToolbar ? nullptr : &kToolbar;
    g_table.dialogs = noForm ? kDialogsWithoutForm : kDialogs;
    g_table.dialogCount = noForm ? static_cast<int>(std::size(kDialogsWithoutForm))
                                 : static_cast<int>(std::size(kDialogs));
    // Each button image a different colour, the icon a plain square.
    for (int y = 0; y < kButton; ++y)
        for (int x = 0; x < kButton * kImages; ++x)
            g_strip[y * kButton * kImages + x] =
                0xFF000000u | (static_cast<std::uint32_t>(x / kButton) * 0x240000u) | 0x3060u;
    // Every icon pixel has the same value, 0xFF2060C0.
    for (std::uint32_t& p : g_icon)
        p = 0xFF2060C0u;
    // The table is static, so the pointer stays valid after the call.
    return &g_table;
}
