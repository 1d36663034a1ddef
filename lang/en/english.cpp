// QMXEnRes: the English texts.
#include "common/resources.h"

namespace {

// Pairs resource ids with English texts. Command entries hold a status prompt and a tooltip split
// by a newline, and IDR_MAINFRAME holds seven newline-separated parts. Placeholders come in two
// kinds, printf-style %d and %s in some entries and numbered %1, %2 in others, and a translation
// must keep each entry's set, such as %1, %2 and %3 in IDS_RANGE_INTERVAL or %1 twice in
// IDS_RANGE_AUTO_SAVE. Recent files take four consecutive ids from ID_FILE_MRU_FILE1, and event
// kinds take ten from IDS_EVENT_KIND_FIRST.
constexpr QmxResString kOwnStrings[] = {
    {IDR_MAINFRAME, "ZA-ZU Multi-channel Temperature Tester\nAA\n"
                    "ZA-ZU Multi-channel Temperature Tester\nZA-ZU Files (*.qmx)\n.qmx\n"
                    "ZA-ZU.Document\nZA-ZU Document"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},

    // Status bar prompt, then tooltip.
    {ID_FILE_NEW, "Start a new, empty recording\nNew"},
    {ID_FILE_OPEN, "Open a recording file\nOpen"},
    {ID_FILE_SAVE, "Save the recording to its file\nSave"},
    {ID_FILE_OPEN_XLS, "Open a recording saved as spreadsheet text\nOpen Spreadsheet Text"},
    {ID_FILE_EXPORT_XLS, "Export the recording as spreadsheet text\nExport Spreadsheet Text"},
    {ID_FILE_IMPORT_UDISK,
     "Import a data file from the instrument's USB disk\nImport USB Disk File"},
    {ID_FILE_PRINT, "Print the chart or the table\nPrint"},
    {ID_FILE_PRINT_PREVIEW, "Show the pages as they will be printed\nPrint Preview"},
    {ID_FILE_PRINT_SETUP, "Choose the printer and its options\nPrint Setup"},
    {ID_FILE_MRU_FILE1, "Open this recording\nRecent File"},
    {ID_FILE_MRU_FILE1 + 1, "Open this recording\nRecent File"},
    {ID_FILE_MRU_FILE1 + 2, "Open this recording\nRecent File"},
    {ID_FILE_MRU_FILE1 + 3, "Open this recording\nRecent File"},
    {ID_APP_EXIT, "Quit the program\nExit"},
    {ID_RECORD_START, "Start recording from the instrument\nStart"},
    {ID_RECORD_PAUSE, "Pause the recording\nPause"},
    {ID_RECORD_RESUME, "Continue the paused recording\nResume"},
    {ID_RECORD_STOP, "End the recording and write its file\nStop"},
    {ID_VIEW_TABLE, "Switch between the chart and the data table\nTable"},
    {ID_SYSTEM_SETTINGS, "Set the port, the instrument, the channels and printing\nSettings"},
    {ID_REPORT_HEADER, "Edit the header printed on the report\nReport Header"},
    {ID_APP_ABOUT, "Show the program's version and copyright\nAbout"},

    {IDS_COL_INDEX, "No."},
    {IDS_COL_TIME, "Time"},
    {IDS_CHANNEL_LABEL, "CH%d"},
    {IDS_UNIT_HOURS, "h"},
    {IDS_UNIT_MINUTES, "min"},
    {IDS_UNIT_SECONDS, "s"},
    {IDS_UNKNOWN_MODEL, "The file comes from an unknown instrument model and cannot be read."},
    {IDS_PRINT_TITLE_LINE, "ZA-ZU Multi-channel Temperature Tester"},
    {IDS_HEADER_TYPE, "Type"},
    {IDS_HEADER_MANUFACTURER, "Manufacturer"},
    {IDS_HEADER_HUMIDITY, "Humidity"},
    {IDS_HEADER_OPERATOR, "Operator"},
    {IDS_HEADER_DATE, "Date"},
    {IDS_HEADER_NUMBER, "Number"},
    {IDS_PRINT_FOOTER, "Page %d of %d"},
    {IDS_REPORT_TITLE, "Temperature Test Report"},
    {IDS_COL_READING, "Temperature (°C)"},
    {IDS_COMM_FAILED, "Communication with the instrument failed. Check the cable, the port and "
                      "the instrument's power."},
    {IDS_PORT_OPEN_FAILED, " cannot be opened. The port may not exist or may be in use by another "
                           "program."},
    {IDS_NO_ANSWER, "The instrument does not answer. Check that it is switched on and connected."},
    {IDS_READING_OUT_OF_RANGE, "Over"},
    {IDS_READING_ERROR, "Error"},
    {IDS_COL_NAME, "Name"},
    {IDS_COL_CHANNEL, "Channel"},
    {IDS_GROUP_LABEL, "Group %d"},
    {IDS_GROUP_COLLAPSED, "Collapsed"},
    {IDS_GROUP_EXPANDED, "Expanded"},
    {IDS_FIRST_READ_FAILED, "The first reading failed. Check the instrument and the channel "
                            "settings."},
    {IDS_READING_CODE7777, "----"},
    {IDS_COL_SHIFT, "Shift"},
    {IDS_NOT_UDISK_FILE, "This file is not a data file from the instrument's USB disk."},

    // The program's file kinds and range messages (the framework's texts follow).
    {IDS_TEXT_FILTER, "Spreadsheet Text (*.xls)"},
    {IDS_UDISK_FILTER, "PL-V USB Disk Files (*.xls)"},
    {IDS_RANGE_AUTO_SAVE, "Please enter an auto-save period from %1 to %2 minutes (%1: no "
                          "auto-save)."},
    {IDS_RANGE_INTERVAL, "Please enter a sampling interval from %1 to %2 seconds (%3 hours)."},
    {IDS_RANGE_RECORD_HOURS, "Please enter a recording length from %1 to %2 hours."},
    // Keeping recordings safe: questions on closing and replacing, save failures, paths.
    {IDS_CLOSE_WHILE_RECORDING, "A recording is under way.\n\nYes: stop the recording, write it to "
                                "its file and close the program.\nNo: keep recording."},
    {IDS_UNSAVED_RECORDING, "This recording has no file yet: its samples are lost unless it is "
                            "saved.\n\nYes: choose a file and save it.\nNo: discard the "
                            "recording.\nCancel: go back (a running recording goes on)."},
    {IDS_SAVE_FAILED_WAYS, "The recording could not be written:\n%s\n\nYes: save it to another "
                           "file.\nNo: discard the recording.\nCancel: go back and keep it."},
    {IDS_PATH_TOO_LONG,
     "This path is longer than %s bytes and cannot be used. Choose a shorter one:\n%s"},
    {IDS_AUTOSAVE_FAILED,
     "Auto-save could not write the recording:\n%s\n\nThe recording goes on. Auto-save tries again "
     "at every period and tells you in the status bar when it works again."},
    {IDS_AUTOSAVE_FAILING_STATUS, "Auto-save failed at %s; it tries again at every period"},
    {IDS_AUTOSAVE_RECOVERED_STATUS, "Auto-save works again: the recording was written to %s at %s"},
    {IDS_NO_FILE_STATUS,
     "This recording has no file yet, so auto-save cannot write it. Use File Save to give it one."},
    {IDS_NOT_A_FILE, "%s is not a regular file (a pipe, a device or a folder) and cannot be used."},
    {IDS_CLOSE_WHILE_PAUSED, "The test is paused, not ended.\n\nYes: end the test, write it to its "
                             "file and close the program.\nNo: keep the test (it stays "
                             "paused)."},
    {IDS_END_PAUSED_TEST, "The test is paused, not ended, and this command ends it.\n\nYes: end "
                          "the test, write it to its file and go on.\nNo: keep the test (it "
                          "stays paused)."},
    {IDS_UNSAVED_PAUSED, "The test is paused, not ended, and has no file yet: its samples are "
                         "lost unless it is saved.\n\nYes: choose a file, save the test and end "
                         "it.\nNo: discard the test.\nCancel: keep the test (it stays paused)."},
    {IDS_REASON_NO_FOLDER, "the folder does not exist"},
    {IDS_REASON_NO_PERMISSION, "no permission to write there"},
    {IDS_REASON_DISK_FULL, "the disk is full"},
    {IDS_REASON_READ_ONLY, "the disk or folder is read-only"},
    {IDS_REASON_NAME_TOO_LONG, "the name is too long"},
    {IDS_REASON_OTHER, "system error: %s"},
    {IDS_RECOVERY_FOUND,
     "A recording that was never saved to a file was kept when the program last ended:\n%s\n\n"
     "Yes: open it (then save it with File Save).\nNo: delete it.\nCancel: keep it for later."},
    {IDS_RECOVERY_STATUS, "This recording has no file yet; a copy is kept in %1"},
    {IDS_TEST_BLOCK_DAMAGED, "The temperature-rise test kept in this recording cannot be read. "
                             "The recording opens without its test."},
    {IDS_SUMMARY_TITLE, "Temperature-Rise Test Summary"},
    {IDS_SUMMARY_COLUMNS,
     "Ch.|Name|Max (°C)|At|Max rise (K)|At|Limit (°C)|Rise limit (K)|Margin (K)|Result"},
    {IDS_SUMMARY_PASS, "Pass"},
    {IDS_SUMMARY_FAIL, "Fail"},
    {IDS_SUMMARY_AMBIENT, "Ambient at the end: %s °C"},
    {IDS_SUMMARY_RULE, "Stabilisation rule: %s"},
    {IDS_SUMMARY_NONE, "none"},
    {IDS_SUMMARY_RULE_CHANGE, "change of at most %s K over %s min"},
    {IDS_SUMMARY_RULE_READINGS, "%s readings %s min apart, no change above %s K"},
    {IDS_SUMMARY_NOT_RISING, ", not rising"},
    {IDS_SUMMARY_STEADY, "Steady state reached at %s"},
    {IDS_SUMMARY_NOT_REACHED, "Steady state: not reached"},
    {IDS_SUMMARY_VERDICT, "Verdict: %s"},
    {IDS_SUMMARY_EVENTS, "Events"},
    {IDS_SUMMARY_MORE_EVENTS, "... and %s more events (qmx-cli summary lists them all)"},
    {IDS_SUMMARY_SIGNATURE, "Tested by: ____________________    Signature: ____________________"},
    {IDS_SUMMARY_DATE, "Date: ____________________"},
    {IDS_EVENT_LIMIT, "%s above its limit: %s °C (limit %s °C)"},
    {IDS_EVENT_LIMIT_BACK, "%s back within its limit: %s °C"},
    {IDS_EVENT_RISE_LIMIT, "%s rise above its limit: %s K (limit %s K)"},
    {IDS_EVENT_RISE_LIMIT_BACK, "%s rise back within its limit: %s K"},
    {IDS_EVENT_STEADY, "Steady state reached"},
    {IDS_EVENT_LOST, "Instrument lost"},
    {IDS_EVENT_FOUND, "Instrument found again"},
    {IDS_EVENT_PAUSED, "Paused"},
    {IDS_EVENT_RESUMED, "Resumed"},
    {IDS_EVENT_NOTE, "Note: %s"},
    {ID_RECORD_NOTE, "Add a note to the test at this time\nNote"},
    {ID_TEST_SETUP, "Set up the temperature-rise test\nTest Setup"},
    {IDS_RISE_BAD_AMBIENT,
     "The ambient channels are not channel numbers from 1 to 64, such as 1 or 1,2."},
    {IDS_RISE_BAD_WATCHED, "The watched channels are not channel numbers from 1 to 64 (empty: all "
                           "used but the ambient)."},
    {IDS_RISE_BAD_LIMITS,
     "The maximum temperatures are not channel=value pairs, such as 8=50, 9=62.5."},
    {IDS_RISE_BAD_RISE_LIMITS, "The maximum rises are not channel=value pairs, such as 3=40."},
    {IDS_RISE_BAD_RULE, "The steady-state rule is not D/W, NxP:D[:rising] or a preset's name."},
    {IDS_RISE_BAD_STOP_AFTER, "The minutes after steady state are not a number from 0 to 10080."},
    {IDS_RISE_UNUSABLE, "The test setup does not fit the channels in use:"},
    {IDS_RISE_STEADY_STATUS, "Steady since %s"},
    {IDS_RISE_OVER_STATUS, "Limit alarm: %s"},
    // Failures of the file commands; the file's path follows on the next line.
    {IDS_FILE_CANNOT_OPEN, "The file cannot be opened or read."},
    {IDS_FILE_CANNOT_WRITE, "The file cannot be written."},
    {IDS_NOT_SPREADSHEET_TEXT, "This file is not spreadsheet text of a recording: its first word "
                               "is neither the time column title nor \"Time\"."},
    {IDS_SPREADSHEET_NO_DATA, "This spreadsheet text holds no complete data line."},
    {IDS_SPREADSHEET_TOO_MANY_COLUMNS, "This spreadsheet text has more than 64 channel columns."},

    // A spreadsheet text line that cannot be read; the path and the line follow.
    {IDS_SPREADSHEET_BAD_TIME, "A time in this spreadsheet text is not H:MM:SS (with AM or PM "
                               "when written in 12-hour form)."},
    {IDS_SPREADSHEET_FEW_CELLS, "A line of this spreadsheet text has fewer cells than the header "
                                "has columns."},
    {IDS_SPREADSHEET_MORE_CELLS, "A line of this spreadsheet text has more cells than the header "
                                 "has columns."},
    {IDS_SPREADSHEET_OPEN_QUOTE, "A quoted cell of this spreadsheet text is not closed."},
    {IDS_FILE_LINE, "Line %d"},
    {IDS_CSV_FILTER, "CSV Files (*.csv)"},
    {IDS_SPREADSHEET_BAD_READING,
     "A cell of this spreadsheet text is neither a reading nor a status text."},
    {IDS_FILE_LINE_COLUMN, "Line %d, column %d"},
    {IDS_TEXT_CODE_PAGE, "This file is not UTF-8 text. It was read in the code page %s; if its "
                         "names look wrong, convert it to UTF-8 and import it again."},
    {IDS_XLSX_FILTER, "Excel Workbook (*.xlsx)"},
    {IDS_EXPORT_REPLACE, "%s already exists.\nDo you want to replace it?"},
    // The status bar's recording pane.
    {ID_INDICATOR_RECORDING, "Not recording"},
    {IDS_STATE_RECORDING, "Recording"},
    {IDS_STATE_PAUSED, "Paused"},
    {IDS_STATE_RECOVERING, "Instrument not answering, retrying"},
    {IDS_STATE_ENDED, "Ended"},
    {IDS_RECORDING_PANE, "%1   %2   %3 samples   %4"},
    {IDS_RECORDING_NO_FILE, "no file"},
    // The instrument link.
    {IDS_WRONG_INSTRUMENT, "The instrument on the line does not match the settings.\n"
                           "Instrument: %1\nSettings: %2\n"
                           "Set the model and the group count in System Settings (Detect finds "
                           "them)."},
    {IDS_QMX_GROUPS, "%1 (groups: %2)"},
    {IDS_LINK_BUSY, "The recording still holds the instrument link. Try again in a moment."},
    {IDS_TEMP_DIVISION, "%1 °C/div"},
    {IDS_TIME_DIVISION, "%1 %2/div"},
    {IDS_COL_NEWEST, "Now"},
    {IDS_COL_AT_CURSOR, "Cursor"},
    {IDS_COL_RISE, "Rise (K)"},
    {ID_VIEW_EVENTS, "List the events of the recording's test\nEvents"},
    {ID_VIEW_RISES, "Draw each channel as its rise over the ambient\nRises"},
    {IDS_EVENT_COLUMNS, "Time|Kind|Channel|Text"},
    {IDS_EVENT_KIND_FIRST + 0, "Limit crossed"},
    {IDS_EVENT_KIND_FIRST + 1, "Limit back"},
    {IDS_EVENT_KIND_FIRST + 2, "Rise limit crossed"},
    {IDS_EVENT_KIND_FIRST + 3, "Rise limit back"},
    {IDS_EVENT_KIND_FIRST + 4, "Steady state"},
    {IDS_EVENT_KIND_FIRST + 5, "Instrument lost"},
    {IDS_EVENT_KIND_FIRST + 6, "Instrument found"},
    {IDS_EVENT_KIND_FIRST + 7, "Paused"},
    {IDS_EVENT_KIND_FIRST + 8, "Resumed"},
    {IDS_EVENT_KIND_FIRST + 9, "Note"},
};

// Appends the framework's English texts after kOwnStrings at compile time; as a namespace-scope
// constant it has static storage, so the span in kEnglish.strings, and through it kTable, keeps
// pointing at valid data.
constexpr auto kStrings = qmxres::WithFrameworkEnglish(kOwnStrings);

// Every field is a Text whose consteval constructor takes these literals at compile time, and the
// designators must follow the declaration order of LanguageTexts. fontFace and fontPoints set the
// font of all nine dialogs. In menu labels '&' marks the access key, and the text after a tab
// shows the shortcut, which must match kAccels: F5 to F9 for the record commands, and Ctrl with N,
// O, S, P and T for the rest. groups needs all eight captions, since a Text has no default to fill
// a missing one.
constexpr qmxres::LanguageTexts kEnglish{
    .language = "English",
    .fontFace = "MS Shell Dlg",
    .fontPoints = 8,
    .strings = kStrings,

    .menuFile = "&File",
    .fileNew = "&New\tCtrl+N",
    .fileOpen = "&Open...\tCtrl+O",
    .fileSave = "&Save\tCtrl+S",
    .fileOpenXls = "Open Spreads&heet Text...",
    .fileExportXls = "&Export Spreadsheet Text...",
    .fileImportUdisk = "&Import USB Disk File...",
    .filePrint = "&Print...\tCtrl+P",
    .filePrintPreview = "Print Pre&view",
    .filePrintSetup = "P&rint Setup...",
    .fileRecent = "Recent &File",
    .fileExit = "E&xit",
    .menuRecord = "&Record",
    .recordStart = "&Start\tF5",
    .recordPause = "&Pause\tF6",
    .recordResume = "&Resume\tF7",
    .recordStop = "S&top\tF8",
    .recordNote = "&Note...\tF9",
    .menuView = "&View",
    .viewTable = "&Table\tCtrl+T",
    .viewEvents = "&Events...",
    .viewRises = "&Rises over Ambient",
    .menuSettings = "&Settings",
    .systemSettings = "&System Settings...",
    .reportHeader = "&Report Header...",
    .testSetup = "&Test Setup...",
    .menuHelp = "&Help",
    .appAbout = "&About QMX...",

    .ok = "OK",
    .cancel = "Cancel",

    .aboutCaption = "About QMX",
    .aboutProgram = "QMX Temperature Tester, version 1.0",
    .aboutCopyright = "Copyright (C) 2024 the QMX developers",

    .showAll = "All",
    .cursorLabel = "Cursor",
    .timeUnit = "s",
    .tempDivLabel = "0.1°C",
    .tempBottomLabel = "Bottom (°C)",
    .autoFit = "Auto",
    .apply = "Apply",
    .scaleFrame = "Scale",

    .settingsCaption = "System Settings",
    .instrumentFrame = "Instrument",
    .portLabel = "Serial port:",
    .detect = "&Detect",
    .modelLabel = "Model:",
    .groupCountLabel = "Groups:",
    .recordingFrame = "Recording",
    .intervalLabel = "Sampling interval (s):",
    .recordHoursLabel = "Recording length (h):",
    .autoSaveLabel = "Auto-save every (min):",
    .printFrame = "Printing",
    .colorPrint = "Colour curves",
    .printChannelMark = "Channel names",
    .printHeader = "Title line",
    .channelsFrame = "Channels",
    .readChannels = "&Read Channels",
    .writeChannels = "&Write Channels",
    .groups = {"Group 1", "Group 2", "Group 3", "Group 4", "Group 5", "Group 6", "Group 7",
               "Group 8"},

    .headerCaption = "Report Header",
    .headerType = "Type:",
    .headerManufacturer = "Manufacturer:",
    .headerNumber = "Instrument no.:",
    .headerHumidity = "Humidity (%):",
    .headerOperator = "Operator:",
    .headerDate = "Date:",

    .riseCaption = "Temperature-Rise Test",
    .riseAmbient = "Ambient channel(s):",
    .riseWatched = "Rule watches:",
    .riseLimits = "Max. temperature:",
    .riseRiseLimits = "Max. rise:",
    .riseRule = "Steady-state rule:",
    .riseRuleHelp1 = "D/W: 2/60 = at most 2 K over 60 min",
    .riseRuleHelp2 = "NxP:D[:rising]: 3x30:2:rising; or a preset:",
    .riseRuleHelp3 = "iec61010 iec60598 ul1004 ul1029 iec61810",
    .riseStop = "Stop the recording when steady",
    .riseStopAfter = "minutes after:",

    .noteCaption = "Note",
    .noteLabel = "A note on the test at this time:",

    .eventsCaption = "Events",
};

} // namespace

// Returns the same address on every call: LanguageTables<kEnglish>::kTable and everything it
// points to are constant data with static storage, so nothing is allocated and the pointer stays
// valid while the library is loaded. From kTable the caller reaches the strings, the menu, the
// accelerators, the toolbar, the nine dialogs and the icon pixels.
QMX_RESOURCE_EXPORT const QmxResourceTable* QmxGetResources() {
    // kEnglish can be a reference template argument because it is a namespace-scope constant with
    // static storage; another language library needs only its own LanguageTexts object here.
    return &qmxres::LanguageTables<kEnglish>::kTable;
}
