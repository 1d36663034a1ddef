// Everything a language library holds, laid out once: menu structure, accelerators, toolbar,
// dialog geometry and pictures are shared; each library supplies only its LanguageTexts and its
// string table. The result is constant data, like a compiled resource script.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "common/images.h"
#include "platform/core/afxstrings.h"
#include "platform/core/resdata.h"
#include "resources/resource.h"

// extern "C" gives the function an unmangled name, and the visibility attribute exports it even
// when the library is built with hidden default visibility, so QmxGetResources can be looked up by
// its plain name.
#define QMX_RESOURCE_EXPORT extern "C" __attribute__((visibility("default")))

namespace qmxres {

// A text every library must supply: it has no default, so a field left out of a language's
// designated initializer does not compile.
struct Text {
    // Not explicit, so a designated initializer can write a plain literal such as .ok = "OK";
    // consteval forces each Text to be made during compilation, so every LanguageTexts is constant
    // data and a string computed at run time cannot be stored in it.
    consteval Text(const char* s) : text(s) {}
    // Lets a Text go wherever a const char* is wanted, as T.menuFile does in the menu and control
    // tables.
    constexpr operator const char*() const { return text; }
    // Borrowed, not owned: string literals have static storage, so the pointer stays valid for as
    // long as the tables that hold it.
    const char* text;
};

// With kChannelsPerGroup this gives 8 * 8 = 64 channels: 64 captions in kChannelNumbers and ids
// IDC_CH1 to IDC_CH1 + 63 in the settings dialog.
constexpr int kGroups = 8;
constexpr int kChannelsPerGroup = 8;
// Many controls share this id, so it can never pick out one of them.
constexpr unsigned kNoId = 0; // labels and frames nobody addresses

// One constant instance per language is passed by reference as the template argument of
// LanguageTables, which reads its fields while building every table; a designated initializer of
// it must name the fields in declaration order.
struct LanguageTexts {
    // Copied into kTable right after the version.
    Text language; // the name the loader reports: "English" or "Chinese"
    // fontFace and fontPoints go into every dialog through MakeDialog, so a language sets one font
    // for all nine dialogs.
    Text fontFace;
    int fontPoints;
    // A view, not a copy: its size and data go into kTable, so the array it views must have static
    // storage, as kStrings in english.cpp does.
    std::span<const QmxResString> strings;

    // Menu
    Text menuFile, fileNew, fileOpen, fileSave, fileOpenXls, fileExportXls, fileImportUdisk,
        filePrint, filePrintPreview, filePrintSetup, fileRecent, fileExit;
    // Record menu labels, in the same order as the record entries of kMenu.
    Text menuRecord, recordStart, recordPause, recordResume, recordStop, recordNote;
    // kMenu lists viewRises before viewLabOverview, so the order declared here is not the order of
    // the menu.
    Text menuView, viewTable, viewEvents, viewLabOverview, viewRises;
    Text menuSettings, systemSettings, reportHeader, testSetup;
    // appAbout is the only entry under the Help popup.
    Text menuHelp, appAbout;

    // The OK and Cancel buttons of every dialog take these two, except the archive and lab
    // overview windows, which label their own buttons.
    Text ok, cancel;

    // About box
    Text aboutCaption, aboutProgram, aboutCopyright;

    // Main form
    Text showAll, cursorLabel, timeUnit, tempDivLabel, tempBottomLabel, autoFit, apply, scaleFrame;

    // Settings dialog
    Text settingsCaption, instrumentFrame, portLabel, detect, modelLabel, groupCountLabel;
    // Labels beside the three edits of the recording frame.
    Text recordingFrame, intervalLabel, recordHoursLabel, autoSaveLabel;
    // Captions of the three check boxes in the print frame, laid left to right.
    Text printFrame, colorPrint, printChannelMark, printHeader;
    // channelsFrame frames the group rows; readChannels and writeChannels label the two buttons
    // under that frame.
    Text channelsFrame, readChannels, writeChannels;
    // Index g is the caption of the check box with id IDC_GROUP1 + g that heads row g of the
    // channels frame.
    std::array<Text, kGroups> groups;

    // Report-header dialog
    Text headerCaption, headerType, headerManufacturer, headerNumber, headerHumidity,
        headerOperator, headerDate;

    // Test setup dialog
    Text riseCaption, riseAmbient, riseWatched, riseLimits, riseRiseLimits, riseRule, riseRuleHelp1,
        riseRuleHelp2, riseRuleHelp3, riseStop, riseStopAfter;

    // Note dialog
    Text noteCaption, noteLabel;

    // Events window
    Text eventsCaption;

    // The store of tests: its frame in System Settings, the archive window (File menu)
    Text storeFrame, storeUrlLabel, storeStationLabel;
    // fileArchive is the File menu entry; archiveClose labels the IDCANCEL button of the archive
    // window.
    Text fileArchive, archiveCaption, archiveSearch, archiveOpen, archiveExport, archiveClose;
    // Lab overview
    Text labCaption, labWatch, labClose, labReading;
};

// A string table followed by the framework's own texts in English.
template <std::size_t N>
constexpr auto WithFrameworkEnglish(const QmxResString (&own)[N]) {
    // Sized to the own strings plus every framework string, and value-initialized so the constant
    // evaluation meets no uninitialized element.
    std::array<QmxResString, N + std::size(platform::kFrameworkEnglish)> all{};
    // Own strings take positions 0 to N - 1 and the framework texts follow; with N = 5 and 3
    // framework strings n ends at 8, exactly the array size.
    std::size_t n = 0;
    for (const QmxResString& s : own)
        all[n++] = s;
    // Each framework entry is rebuilt from its id and English text, so every language library,
    // English or not, carries the framework texts in English.
    for (const platform::FrameworkString& s : platform::kFrameworkEnglish)
        all[n++] = {s.id, s.english};
    return all;
}

// Channel check box captions "1".."64".
struct ChannelNumbers {
    // Two digits and a terminator; the terminator comes from the zero-initialisation in
    // MakeChannelNumbers, which the loop never overwrites.
    char text[kGroups * kChannelsPerGroup][3];
};
// Builds decimal captions for channel index c: c = 0 gives "1", c = 41 gives number 42 and "42", c
// = 63 gives "64"; two digits suffice because the numbers stop at 64.
constexpr ChannelNumbers MakeChannelNumbers() {
    ChannelNumbers n{};
    for (int c = 0; c < kGroups * kChannelsPerGroup; ++c) {
        int number = c + 1;
        int i = 0;
        // Numbers below 10 get no leading zero, so their one digit lands at index 0.
        if (number >= 10)
            n.text[c][i++] = static_cast<char>('0' + number / 10);
        n.text[c][i] = static_cast<char>('0' + number % 10);
    }
    return n;
}
// Computed once at compile time; inline keeps a single object for all translation units, and the
// settings rows point into it instead of holding their own text.
inline constexpr ChannelNumbers kChannelNumbers = MakeChannelNumbers();

// Short names for the label class and the tab-stop style, used by every control table below.
constexpr unsigned kLabel = QMX_CTL_STATIC;
constexpr unsigned kTab = QMX_CS_TABSTOP;

// Settings dialog, in tab order: the fixed controls, one row per group (its check box and eight
// channel boxes) inside the channels frame, then the buttons.
constexpr short kGroupRowTop = 131, kGroupRowStep = 12;

// Returns one flat control array for the settings dialog: the 20 fixed controls, 8 group rows of 1
// + 8 check boxes, then the 9 buttons and store controls, 20 + 72 + 9 = 101 entries. Array order
// is tab order, so the rows are spliced between the two lists rather than appended at the end.
constexpr auto SettingsControls(const LanguageTexts& t) {
    // Instrument, recording, print and channels frames with their labels and inputs; the channels
    // frame spans y 119 to 231 so the group rows fit inside it.
    const auto fixed = std::to_array<QmxResControl>({
        {QMX_CTL_GROUPBOX, kNoId, t.instrumentFrame, 7, 7, 170, 76, 0, nullptr},
        {kLabel, kNoId, t.portLabel, 15, 21, 54, 8, 0, nullptr},
        {QMX_CTL_COMBOBOX, IDC_COM_PORT, nullptr, 72, 19, 50, 14, kTab, "COM1\nCOM2\nCOM3\nCOM4"},
        {QMX_CTL_BUTTON, IDC_DETECT, t.detect, 127, 18, 44, 14, kTab, nullptr},
        {kLabel, kNoId, t.modelLabel, 15, 39, 54, 8, 0, nullptr},
        {QMX_CTL_COMBOBOX, IDC_INSTRUMENT_TYPE, nullptr, 72, 37, 50, 14, kTab, "QM-1\nQM-2\nQM-X"},
        {kLabel, kNoId, t.groupCountLabel, 15, 57, 54, 8, 0, nullptr},
        {QMX_CTL_COMBOBOX, IDC_GROUP_COUNT, nullptr, 72, 55, 50, 14, kTab,
         "1\n2\n3\n4\n5\n6\n7\n8"},

        {QMX_CTL_GROUPBOX, kNoId, t.recordingFrame, 183, 7, 166, 76, 0, nullptr},
        {kLabel, kNoId, t.intervalLabel, 191, 21, 100, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_SAMP_INTERVAL, nullptr, 295, 19, 46, 14,
         kTab | QMX_CS_BORDER | QMX_CS_NUMBER, nullptr},
        {kLabel, kNoId, t.recordHoursLabel, 191, 39, 100, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_SAVE_TIME, nullptr, 295, 37, 46, 14, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, kNoId, t.autoSaveLabel, 191, 57, 100, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_AUTO_SAVE, nullptr, 295, 55, 46, 14,
         kTab | QMX_CS_BORDER | QMX_CS_NUMBER, nullptr},

        {QMX_CTL_GROUPBOX, kNoId, t.printFrame, 7, 89, 342, 26, 0, nullptr},
        {QMX_CTL_CHECKBOX, IDC_COLOR_PRINT, t.colorPrint, 15, 101, 100, 10, kTab, nullptr},
        {QMX_CTL_CHECKBOX, IDC_PRINT_CH_MARK, t.printChannelMark, 125, 101, 100, 10, kTab, nullptr},
        {QMX_CTL_CHECKBOX, IDC_PRINT_HEADER, t.printHeader, 235, 101, 108, 10, kTab, nullptr},

        {QMX_CTL_GROUPBOX, kNoId, t.channelsFrame, 7, 119, 342, 112, 0, nullptr},
    });
    // Placed below the channels frame: Read and Write at y 237, the store frame from 256 to 286,
    // and OK and Cancel at 292 with their bottom at 306, inside the dialog height of 313.
    const auto buttons = std::to_array<QmxResControl>({
        {QMX_CTL_BUTTON, IDC_READ_CHANNELS, t.readChannels, 7, 237, 70, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDC_WRITE_CHANNELS, t.writeChannels, 81, 237, 70, 14, kTab, nullptr},
        {QMX_CTL_GROUPBOX, kNoId, t.storeFrame, 7, 256, 342, 30, 0, nullptr},
        {kLabel, kNoId, t.storeUrlLabel, 15, 270, 40, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_STORE_URL, nullptr, 57, 268, 160, 14, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, kNoId, t.storeStationLabel, 223, 270, 44, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_STORE_STATION, nullptr, 269, 268, 74, 14, kTab | QMX_CS_BORDER, nullptr},
        {QMX_CTL_DEFBUTTON, IDOK, t.ok, 245, 292, 50, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDCANCEL, t.cancel, 299, 292, 50, 14, kTab, nullptr},
    });
    // clang-format off
    constexpr std::size_t kFixed =
        std::tuple_size_v<decltype(fixed)> + std::tuple_size_v<decltype(buttons)>;
    // Sized exactly, 29 + 8 * 9 = 101, and value-initialized so constant evaluation accepts it.
    std::array<QmxResControl, kFixed + kGroups * (1 + kChannelsPerGroup)> c{};
    std::size_t n = 0;
    for (const QmxResControl& f : fixed)
        c[n++] = f;
    // Each row sits kGroupRowStep below the one before: g = 0 at y 131, g = 7 at 131 + 84 = 215,
    // whose 10-unit boxes end at 225, inside the frame.
    for (unsigned g = 0; g < kGroups; ++g) {
        short y = static_cast<short>(kGroupRowTop + g * kGroupRowStep);
        // Relies on the eight group ids being consecutive from IDC_GROUP1.
        c[n++] = {QMX_CTL_CHECKBOX, IDC_GROUP1 + g, t.groups[g], 15, y, 44, 10, kTab, nullptr};
        for (unsigned k = 0; k < kChannelsPerGroup; ++k) {
            // Channel index across all groups: g = 2, k = 3 gives ch 19, id IDC_CH1 + 19, caption
            // "20" and x = 64 + 3 * 34 = 166.
            unsigned ch = g * kChannelsPerGroup + k;
            // The rightmost box, k = 7, starts at x 302 and ends at 332, inside the right edge of
            // the frame at 349.
            c[n++] = {QMX_CTL_CHECKBOX,       IDC_CH1 + ch, kChannelNumbers.text[ch],
                      static_cast<short>(64 + k * 34), y, 30, 10, kTab, nullptr};
        }
    }
    // n reaches 101 here, filling every slot.
    for (const QmxResControl& b : buttons)
        c[n++] = b;
    return c;
    // clang-format on
}

// Takes the control count from the array type, so the count in the dialog always matches its
// table; only a pointer is kept, so the controls must have static storage, as every table in
// LanguageTables has.
template <std::size_t N>
constexpr QmxResDialog MakeDialog(const LanguageTexts& t, unsigned id, const char* caption,
                                  short cx, short cy, const QmxResControl (&controls)[N]) {
    return {id, caption, cx, cy, t.fontFace, t.fontPoints, static_cast<int>(N), controls};
}

// The same for std::array results such as kSettings, keeping a pointer to their first element.
template <std::size_t N>
constexpr QmxResDialog MakeDialog(const LanguageTexts& t, unsigned id, const char* caption,
                                  short cx, short cy,
                                  const std::array<QmxResControl, N>& controls) {
    return {id, caption, cx, cy, t.fontFace, t.fontPoints, static_cast<int>(N), controls.data()};
}

// T must be an object with static storage, like kEnglish; each language instantiates its own set
// of static tables, all reachable from kTable.
template <const LanguageTexts& T>
struct LanguageTables {
    // Flat menu: 0 marks a popup heading and 1 each entry listed after it up to the next heading;
    // separators carry id 0 and no text. Only the first recent-file id is listed.
    static constexpr QmxResMenuItem kMenu[] = {
        {0, 0, QMX_MF_POPUP, T.menuFile},
        {1, ID_FILE_NEW, 0, T.fileNew},
        {1, ID_FILE_OPEN, 0, T.fileOpen},
        {1, ID_FILE_SAVE, 0, T.fileSave},
        {1, ID_FILE_OPEN_XLS, 0, T.fileOpenXls},
        {1, ID_FILE_EXPORT_XLS, 0, T.fileExportXls},
        {1, ID_FILE_IMPORT_UDISK, 0, T.fileImportUdisk},
        {1, ID_FILE_ARCHIVE, 0, T.fileArchive},
        {1, 0, QMX_MF_SEPARATOR, nullptr},
        {1, ID_FILE_PRINT, 0, T.filePrint},
        {1, ID_FILE_PRINT_PREVIEW, 0, T.filePrintPreview},
        {1, ID_FILE_PRINT_SETUP, 0, T.filePrintSetup},
        {1, 0, QMX_MF_SEPARATOR, nullptr},
        {1, ID_FILE_MRU_FILE1, 0, T.fileRecent},
        {1, 0, QMX_MF_SEPARATOR, nullptr},
        {1, ID_APP_EXIT, 0, T.fileExit},
        {0, 0, QMX_MF_POPUP, T.menuRecord},
        {1, ID_RECORD_START, 0, T.recordStart},
        {1, ID_RECORD_PAUSE, 0, T.recordPause},
        {1, ID_RECORD_RESUME, 0, T.recordResume},
        {1, ID_RECORD_STOP, 0, T.recordStop},
        {1, ID_RECORD_NOTE, 0, T.recordNote},
        {0, 0, QMX_MF_POPUP, T.menuView},
        {1, ID_VIEW_TABLE, 0, T.viewTable},
        {1, ID_VIEW_EVENTS, 0, T.viewEvents},
        {1, ID_VIEW_RISES, 0, T.viewRises},
        {1, ID_VIEW_LAB_OVERVIEW, 0, T.viewLabOverview},
        {0, 0, QMX_MF_POPUP, T.menuSettings},
        {1, ID_SYSTEM_SETTINGS, 0, T.systemSettings},
        {1, ID_REPORT_HEADER, 0, T.reportHeader},
        {1, ID_TEST_SETUP, 0, T.testSetup},
        {0, 0, QMX_MF_POPUP, T.menuHelp},
        {1, ID_APP_ABOUT, 0, T.appAbout},
    };

    // Keys are named as text, and each key also appears after the tab in that command's menu label
    // in every language, as in "&New\tCtrl+N", so changing a key here means changing those labels
    // too.
    static constexpr QmxResAccel kAccels[] = {
        {ID_FILE_NEW, "Ctrl+N"},   {ID_FILE_OPEN, "Ctrl+O"}, {ID_FILE_SAVE, "Ctrl+S"},
        {ID_FILE_PRINT, "Ctrl+P"}, {ID_RECORD_START, "F5"},  {ID_RECORD_PAUSE, "F6"},
        {ID_RECORD_RESUME, "F7"},  {ID_RECORD_STOP, "F8"},   {ID_VIEW_TABLE, "Ctrl+T"},
        {ID_RECORD_NOTE, "F9"},
    };

    // One image of kToolbarBitmap per button, in this order.
    // clang-format off
    static constexpr unsigned kToolbarIds[] = {
        ID_FILE_NEW,     ID_FILE_OPEN,  ID_FILE_SAVE,       0,
        ID_RECORD_START, ID_RECORD_PAUSE, ID_RECORD_RESUME, ID_RECORD_STOP, 0,
        ID_VIEW_TABLE,   ID_SYSTEM_SETTINGS,                0,
        ID_FILE_PRINT,   ID_APP_ABOUT,
    };

    // Buttons are 16 by 16 and the id list has 14 entries, whose 11 non-zero ids match the 11
    // pictures; the bitmap is read as 16 * 11 = 176 wide by 16 high.
    static constexpr QmxResToolbar kToolbar = {
        kButtonSize, kButtonSize, static_cast<int>(std::size(kToolbarIds)), kToolbarIds,
        kButtonSize * kToolbarImages, kButtonSize, kToolbarBitmap.data()};
    // clang-format on

    static constexpr QmxResControl kAbout[] = {
        {QMX_CTL_ICON, kNoId, nullptr, 10, 10, 21, 20, 0, nullptr},
        {kLabel, kNoId, T.aboutProgram, 40, 10, 180, 8, 0, nullptr},
        {kLabel, kNoId, T.aboutCopyright, 40, 24, 180, 8, 0, nullptr},
        {QMX_CTL_DEFBUTTON, IDOK, T.ok, 170, 52, 50, 14, kTab, nullptr},
    };

    // The view moves every control at its first paint; this layout only mirrors that one so
    // the template reads sensibly on its own.
    static constexpr QmxResControl kForm[] = {
        {QMX_CTL_LISTVIEW, IDC_CHANNEL_LIST, nullptr, 3, 3, 100, 205,
         kTab | QMX_CS_BORDER | QMX_CS_CHECKBOXES, nullptr},
        {QMX_CTL_BUTTON, IDC_SHOW_ALL, T.showAll, 3, 212, 28, 13, kTab | QMX_CS_HIDDEN, nullptr},
        {kLabel, IDC_ELAPSED_LABEL, T.cursorLabel, 34, 214, 24, 8, QMX_CS_RIGHT, nullptr},
        {QMX_CTL_EDIT, IDC_ELAPSED_TIME, "00:00:00", 60, 212, 43, 13,
         QMX_CS_BORDER | QMX_CS_READONLY | QMX_CS_CENTER, nullptr},
        {QMX_CTL_GROUPBOX, IDC_SCALE_FRAME, T.scaleFrame, 3, 228, 100, 88, 0, nullptr},
        {kLabel, IDC_TIME_UNIT, T.timeUnit, 8, 242, 25, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_TIME_DIV_EDIT, nullptr, 35, 240, 22, 12,
         kTab | QMX_CS_BORDER | QMX_CS_NUMBER, nullptr},
        {QMX_CTL_SPIN, IDC_TIME_DIV_SPIN, nullptr, 57, 240, 9, 12, 0, nullptr},
        {QMX_CTL_BUTTON, IDC_FIT_TIME, T.autoFit, 69, 239, 30, 14, kTab, nullptr},
        {kLabel, IDC_TEMP_DIV_LABEL, T.tempDivLabel, 8, 259, 25, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_TEMP_DIV_EDIT, nullptr, 35, 257, 22, 12,
         kTab | QMX_CS_BORDER | QMX_CS_NUMBER, nullptr},
        {QMX_CTL_SPIN, IDC_TEMP_DIV_SPIN, nullptr, 57, 257, 9, 12, 0, nullptr},
        {QMX_CTL_BUTTON, IDC_FIT_TEMP, T.autoFit, 69, 256, 30, 14, kTab, nullptr},
        {kLabel, IDC_TEMP_BOTTOM_LABEL, T.tempBottomLabel, 8, 274, 25, 16, 0, nullptr},
        // Not a number-only edit: the bottom temperature may be negative.
        {QMX_CTL_EDIT, IDC_TEMP_BOTTOM_EDIT, nullptr, 35, 274, 22, 12, kTab | QMX_CS_BORDER,
         nullptr},
        {QMX_CTL_SPIN, IDC_TEMP_BOTTOM_SPIN, nullptr, 57, 274, 9, 12, 0, nullptr},
        {QMX_CTL_BUTTON, IDC_FIT_TEMP2, T.autoFit, 69, 273, 30, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDC_APPLY, T.apply, 35, 296, 40, 14, kTab, nullptr},
        {QMX_CTL_CHILD, IDC_CHART, nullptr, 108, 3, 389, 200, QMX_CS_BORDER, nullptr},
        {QMX_CTL_HSCROLL, IDC_TIME_SCROLL, nullptr, 108, 206, 389, 10, 0, nullptr},
        {QMX_CTL_LISTVIEW, IDC_DATA_LIST, nullptr, 108, 220, 389, 96, kTab | QMX_CS_BORDER,
         nullptr},
    };

    // Built at compile time from T by SettingsControls; it is a std::array of 101 controls, so it
    // goes through the second MakeDialog.
    static constexpr auto kSettings = SettingsControls(T);

    // Label and edit pairs twenty units apart, from y 7 to 107, then the buttons at 131, inside a
    // dialog 152 units high.
    static constexpr QmxResControl kHeader[] = {
        {kLabel, kNoId, T.headerType, 7, 10, 70, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_HEADER_TYPE, nullptr, 80, 7, 163, 14, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, kNoId, T.headerManufacturer, 7, 30, 70, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_HEADER_MANUFACTURER, nullptr, 80, 27, 163, 14, kTab | QMX_CS_BORDER,
         nullptr},
        {kLabel, kNoId, T.headerNumber, 7, 50, 70, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_HEADER_NUMBER, nullptr, 80, 47, 163, 14, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, kNoId, T.headerHumidity, 7, 70, 70, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_HEADER_HUMIDITY, nullptr, 80, 67, 163, 14, kTab | QMX_CS_BORDER,
         nullptr},
        {kLabel, kNoId, T.headerOperator, 7, 90, 70, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_HEADER_OPERATOR, nullptr, 80, 87, 163, 14, kTab | QMX_CS_BORDER,
         nullptr},
        {kLabel, kNoId, T.headerDate, 7, 110, 70, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_HEADER_DATE, nullptr, 80, 107, 163, 14, kTab | QMX_CS_BORDER, nullptr},
        {QMX_CTL_DEFBUTTON, IDOK, T.ok, 139, 131, 50, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDCANCEL, T.cancel, 193, 131, 50, 14, kTab, nullptr},
    };

    // The three help labels stack nine units apart at 84, 93 and 102, under the rule edit that
    // ends at 81 and above the watched row at 113.
    static constexpr QmxResControl kRiseSetup[] = {
        {kLabel, kNoId, T.riseAmbient, 7, 10, 90, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_RISE_AMBIENT, nullptr, 100, 7, 203, 14, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, kNoId, T.riseLimits, 7, 30, 90, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_RISE_LIMITS, nullptr, 100, 27, 203, 14, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, kNoId, T.riseRiseLimits, 7, 50, 90, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_RISE_RISE_LIMITS, nullptr, 100, 47, 203, 14, kTab | QMX_CS_BORDER,
         nullptr},
        {kLabel, kNoId, T.riseRule, 7, 70, 90, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_RISE_RULE, nullptr, 100, 67, 203, 14, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, kNoId, T.riseRuleHelp1, 100, 84, 203, 8, 0, nullptr},
        {kLabel, kNoId, T.riseRuleHelp2, 100, 93, 203, 8, 0, nullptr},
        {kLabel, kNoId, T.riseRuleHelp3, 100, 102, 203, 8, 0, nullptr},
        {kLabel, kNoId, T.riseWatched, 7, 116, 90, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_RISE_WATCHED, nullptr, 100, 113, 203, 14, kTab | QMX_CS_BORDER, nullptr},
        {QMX_CTL_CHECKBOX, IDC_RISE_STOP, T.riseStop, 7, 136, 150, 10, kTab, nullptr},
        {kLabel, kNoId, T.riseStopAfter, 160, 137, 100, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_RISE_STOP_AFTER, nullptr, 263, 133, 40, 14, kTab | QMX_CS_BORDER,
         nullptr},
        {QMX_CTL_DEFBUTTON, IDOK, T.ok, 199, 157, 50, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDCANCEL, T.cancel, 253, 157, 50, 14, kTab, nullptr},
    };

    static constexpr QmxResControl kNote[] = {
        {kLabel, kNoId, T.noteLabel, 7, 7, 236, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_NOTE_TEXT, nullptr, 7, 18, 236, 14, kTab | QMX_CS_BORDER, nullptr},
        {QMX_CTL_DEFBUTTON, IDOK, T.ok, 139, 40, 50, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDCANCEL, T.cancel, 193, 40, 50, 14, kTab, nullptr},
    };

    static constexpr QmxResControl kEvents[] = {
        {QMX_CTL_LISTVIEW, IDC_EVENT_LIST, nullptr, 7, 7, 356, 160, kTab | QMX_CS_BORDER, nullptr},
        {QMX_CTL_DEFBUTTON, IDOK, T.ok, 313, 173, 50, 14, kTab, nullptr},
    };

    // The test archive: a search box over the list of every test, and what to do with one.
    static constexpr QmxResControl kArchive[] = {
        {kLabel, kNoId, T.archiveSearch, 7, 10, 40, 8, 0, nullptr},
        {QMX_CTL_EDIT, IDC_ARCHIVE_SEARCH, nullptr, 50, 7, 200, 14, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, IDC_ARCHIVE_COUNT, "0", 258, 10, 150, 8, 0, nullptr}, // the count, set at once
        {QMX_CTL_LISTVIEW, IDC_ARCHIVE_LIST, nullptr, 7, 26, 560, 250, kTab | QMX_CS_BORDER,
         nullptr},
        {QMX_CTL_DEFBUTTON, IDC_ARCHIVE_OPEN, T.archiveOpen, 7, 282, 70, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDC_ARCHIVE_EXPORT, T.archiveExport, 81, 282, 70, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDCANCEL, T.archiveClose, 497, 282, 70, 14, kTab, nullptr},
    };

    // IDC_LAB_STATUS starts with the labReading text and, unlike plain labels, carries its own id.
    static constexpr QmxResControl kLabOverview[] = {
        {QMX_CTL_LISTVIEW, IDC_LAB_LIST, nullptr, 7, 7, 546, 190, kTab | QMX_CS_BORDER, nullptr},
        {kLabel, IDC_LAB_STATUS, T.labReading, 7, 206, 380, 8, 0, nullptr},
        {QMX_CTL_DEFBUTTON, IDC_LAB_WATCH, T.labWatch, 449, 203, 50, 14, kTab, nullptr},
        {QMX_CTL_BUTTON, IDCANCEL, T.labClose, 503, 203, 50, 14, kTab, nullptr},
    };

    // Nine dialogs, all in the language's font; the main form alone has an empty caption.
    static constexpr QmxResDialog kDialogs[] = {
        MakeDialog(T, IDD_ABOUTBOX, T.aboutCaption, 230, 74, kAbout),
        MakeDialog(T, IDD_MAIN_FORM, "", 500, 320, kForm),
        MakeDialog(T, IDD_SETTINGS, T.settingsCaption, 356, 313, kSettings),
        MakeDialog(T, IDD_REPORT_HEADER, T.headerCaption, 250, 152, kHeader),
        MakeDialog(T, IDD_TEST_SETUP, T.riseCaption, 310, 178, kRiseSetup),
        MakeDialog(T, IDD_NOTE, T.noteCaption, 250, 61, kNote),
        MakeDialog(T, IDD_EVENTS, T.eventsCaption, 370, 194, kEvents),
        MakeDialog(T, IDD_ARCHIVE, T.archiveCaption, 574, 303, kArchive),
        MakeDialog(T, IDD_LAB_OVERVIEW, T.labCaption, 560, 224, kLabOverview),
    };

    // Counts come from std::size and the size of the strings span, so they follow the arrays; the
    // fields are positional, so their order must match the declaration of QmxResourceTable.
    static constexpr QmxResourceTable kTable = {
        QMX_RESOURCE_VERSION,
        T.language,
        static_cast<int>(T.strings.size()),
        T.strings.data(),
        static_cast<int>(std::size(kMenu)),
        kMenu,
        static_cast<int>(std::size(kAccels)),
        kAccels,
        &kToolbar,
        static_cast<int>(std::size(kDialogs)),
        kDialogs,
        kIconSize,
        kIconPixels.data(),
    };
};

} // namespace qmxres
