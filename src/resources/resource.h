// Resource numbers shared by the program and its language libraries. The numbers are fixed:
// both libraries carry the same resources under them.
#pragma once

#include "platform/core/afxres.h"

// Templates and the main resource (menu, toolbar, icon, document string).
constexpr unsigned IDR_MAINFRAME = 128;
constexpr unsigned IDD_ABOUTBOX = 100;
constexpr unsigned IDD_MAIN_FORM = 101;
constexpr unsigned IDD_SETTINGS = 130;
constexpr unsigned IDD_REPORT_HEADER = 132;

// The program's own commands.
constexpr unsigned ID_REPORT_HEADER = 32771;
constexpr unsigned ID_VIEW_TABLE = 32772;
constexpr unsigned ID_FILE_IMPORT_UDISK = 32778;
constexpr unsigned ID_FILE_OPEN_XLS = 32780;
constexpr unsigned ID_RECORD_START = 32785;
constexpr unsigned ID_RECORD_PAUSE = 32786;
constexpr unsigned ID_RECORD_RESUME = 32787;
constexpr unsigned ID_RECORD_STOP = 32788;
constexpr unsigned ID_FILE_EXPORT_XLS = 32792;
constexpr unsigned ID_SYSTEM_SETTINGS = 32793;

// Main form (template 101).
constexpr unsigned IDC_DATA_LIST = 1001;
constexpr unsigned IDC_CHART = 1002;
constexpr unsigned IDC_TIME_SCROLL = 1003;
constexpr unsigned IDC_SCALE_FRAME = 1026;
constexpr unsigned IDC_CHANNEL_LIST = 1027;
constexpr unsigned IDC_ELAPSED_TIME = 1062;
constexpr unsigned IDC_SHOW_ALL = 1063;
constexpr unsigned IDC_TIME_UNIT = 1064;
constexpr unsigned IDC_TEMP_DIV_LABEL = 1066;
constexpr unsigned IDC_TEMP_BOTTOM_LABEL = 1067;
constexpr unsigned IDC_APPLY = 1068;
constexpr unsigned IDC_FIT_TIME = 1069;
constexpr unsigned IDC_FIT_TEMP = 1070;
constexpr unsigned IDC_FIT_TEMP2 = 1071;
constexpr unsigned IDC_TIME_DIV_SPIN = 1072;
constexpr unsigned IDC_TIME_DIV_EDIT = 1073;
constexpr unsigned IDC_TEMP_DIV_SPIN = 1074;
constexpr unsigned IDC_TEMP_DIV_EDIT = 1075;
constexpr unsigned IDC_TEMP_BOTTOM_SPIN = 1095;
constexpr unsigned IDC_TEMP_BOTTOM_EDIT = 1096;
constexpr unsigned IDC_ELAPSED_LABEL = 1097;
constexpr unsigned IDC_CELL_EDIT = 103; // the channel list's in-place editor

// Settings dialog (template 130).
constexpr unsigned IDC_DETECT = 1000;
constexpr unsigned IDC_GROUP1 = 1028; // 1028..1035: groups 1 to 8
constexpr unsigned IDC_READ_CHANNELS = 1037;
constexpr unsigned IDC_WRITE_CHANNELS = 1038;
constexpr unsigned IDC_COM_PORT = 1048;
constexpr unsigned IDC_GROUP_COUNT = 1049;
constexpr unsigned IDC_COLOR_PRINT = 1079;
constexpr unsigned IDC_PRINT_CH_MARK = 1080;
constexpr unsigned IDC_SAMP_INTERVAL = 1083;
constexpr unsigned IDC_INSTRUMENT_TYPE = 1084;
constexpr unsigned IDC_AUTO_SAVE = 1086;
constexpr unsigned IDC_SAVE_TIME = 1087;
constexpr unsigned IDC_PRINT_HEADER = 1088;
constexpr unsigned IDC_CH1 = 1100; // 1100..1163: channels 1 to 64

// Report-header dialog (template 132).
constexpr unsigned IDC_HEADER_MANUFACTURER = 1080;
constexpr unsigned IDC_HEADER_TYPE = 1081;
constexpr unsigned IDC_HEADER_NUMBER = 1082;
constexpr unsigned IDC_HEADER_HUMIDITY = 1083;
constexpr unsigned IDC_HEADER_OPERATOR = 1084;
constexpr unsigned IDC_HEADER_DATE = 1085;

// Numbered strings of the language libraries.
constexpr unsigned IDS_COL_INDEX = 62446;     // data table: sample number heading
constexpr unsigned IDS_COL_TIME = 62447;      // time heading; first word of spreadsheet text
constexpr unsigned IDS_CHANNEL_LABEL = 62448; // format, one integer: channel within its group
constexpr unsigned IDS_UNIT_HOURS = 62449;
constexpr unsigned IDS_UNIT_MINUTES = 62450;
constexpr unsigned IDS_UNIT_SECONDS = 62451;
constexpr unsigned IDS_UNKNOWN_MODEL = 62454; // recording file with an unknown model tag
constexpr unsigned IDS_PRINT_TITLE_LINE = 62455;
constexpr unsigned IDS_HEADER_TYPE = 62457;
constexpr unsigned IDS_HEADER_MANUFACTURER = 62458;
constexpr unsigned IDS_HEADER_HUMIDITY = 62460;
constexpr unsigned IDS_HEADER_OPERATOR = 62461;
constexpr unsigned IDS_HEADER_DATE = 62462;
constexpr unsigned IDS_HEADER_NUMBER = 62463;
constexpr unsigned IDS_PRINT_FOOTER = 62465; // format, two integers: page, page count
constexpr unsigned IDS_REPORT_TITLE = 62466;
constexpr unsigned IDS_COL_READING = 62467; // readings heading; table caption on paper
constexpr unsigned IDS_COMM_FAILED = 62468;
constexpr unsigned IDS_PORT_OPEN_FAILED = 62469; // shown after the port name
constexpr unsigned IDS_NO_ANSWER = 62470;
constexpr unsigned IDS_READING_OUT_OF_RANGE = 62471;
constexpr unsigned IDS_READING_ERROR = 62472;
constexpr unsigned IDS_COL_NAME = 62473;    // channel list column 1
constexpr unsigned IDS_COL_CHANNEL = 62474; // channel list column 0
constexpr unsigned IDS_GROUP_LABEL = 62475; // format, one integer: group number
constexpr unsigned IDS_GROUP_COLLAPSED = 62476;
constexpr unsigned IDS_GROUP_EXPANDED = 62477;
constexpr unsigned IDS_FIRST_READ_FAILED = 62478;
constexpr unsigned IDS_READING_CODE7777 = 62479;
constexpr unsigned IDS_COL_SHIFT = 62480; // channel list column 3
constexpr unsigned IDS_NOT_UDISK_FILE = 62481;

// The framework's own texts are numbered from 62600 in platform/core/afxres.h; the program's
// further strings follow them.
constexpr unsigned IDS_TEXT_FILTER = 62640;  // filter name of spreadsheet text files
constexpr unsigned IDS_UDISK_FILTER = 62641; // filter name of the instrument's USB-disk files
// Settings refused as out of range; %1, %2 the bounds of the value, %3 the interval's in hours.
constexpr unsigned IDS_RANGE_AUTO_SAVE = 62642;
constexpr unsigned IDS_RANGE_INTERVAL = 62643;
constexpr unsigned IDS_RANGE_RECORD_HOURS = 62644;
// Keeping recordings safe: questions on closing and replacing, save failures, paths.
constexpr unsigned IDS_CLOSE_WHILE_RECORDING = 62520;     // close during a recording
constexpr unsigned IDS_UNSAVED_RECORDING = 62521;         // no file: Save, Discard, Cancel
constexpr unsigned IDS_SAVE_FAILED_WAYS = 62522;          // %s: "<file>: <reason>"
constexpr unsigned IDS_PATH_TOO_LONG = 62523;             // %s: byte limit, the path
constexpr unsigned IDS_AUTOSAVE_FAILED = 62524;           // %s: "<file>: <reason>"
constexpr unsigned IDS_AUTOSAVE_FAILING_STATUS = 62525;   // status; %s: time
constexpr unsigned IDS_AUTOSAVE_RECOVERED_STATUS = 62526; // status; %s: file, time
constexpr unsigned IDS_NO_FILE_STATUS = 62527;            // status
constexpr unsigned IDS_NOT_A_FILE = 62528;                // %s: the path
// Ending a paused test, each question worded for that state.
constexpr unsigned IDS_CLOSE_WHILE_PAUSED = 62580; // close while paused
constexpr unsigned IDS_END_PAUSED_TEST = 62581;    // File New, File Open, an import while paused
constexpr unsigned IDS_UNSAVED_PAUSED = 62582;     // paused, no file: Save, Discard, Cancel
// Why a file could not be written, in the program's language; %s: the system's own words.
constexpr unsigned IDS_REASON_NO_FOLDER = 62583;
constexpr unsigned IDS_REASON_NO_PERMISSION = 62584;
constexpr unsigned IDS_REASON_DISK_FULL = 62585;
constexpr unsigned IDS_REASON_READ_ONLY = 62586;
constexpr unsigned IDS_REASON_NAME_TOO_LONG = 62587;
constexpr unsigned IDS_REASON_OTHER = 62588;
// The copies of recordings without a file in the recovery folder.
constexpr unsigned IDS_RECOVERY_FOUND = 62589;  // %s: file name, its samples and length
constexpr unsigned IDS_RECOVERY_STATUS = 62590; // status; %1: the copy's path
// The rise test kept in a recording file.
constexpr unsigned IDS_TEST_BLOCK_DAMAGED = 62800; // the file and the reason follow
// The report's rise-test page (%s as the comments say, filled in turn).
constexpr unsigned IDS_SUMMARY_TITLE = 62801;   // title of the report's rise-test page
constexpr unsigned IDS_SUMMARY_COLUMNS = 62802; // the channel table's headings, split at |
constexpr unsigned IDS_SUMMARY_PASS = 62803;
constexpr unsigned IDS_SUMMARY_FAIL = 62804;
constexpr unsigned IDS_SUMMARY_AMBIENT = 62805;       // %s: degrees
constexpr unsigned IDS_SUMMARY_RULE = 62806;          // %s: the rule
constexpr unsigned IDS_SUMMARY_NONE = 62807;          // no rule, no events
constexpr unsigned IDS_SUMMARY_RULE_CHANGE = 62808;   // %s: kelvin, minutes
constexpr unsigned IDS_SUMMARY_RULE_READINGS = 62809; // %s: count, minutes, kelvin
constexpr unsigned IDS_SUMMARY_NOT_RISING = 62810;    // follows the readings rule
constexpr unsigned IDS_SUMMARY_STEADY = 62811;        // %s: hh:mm:ss
constexpr unsigned IDS_SUMMARY_NOT_REACHED = 62812;
constexpr unsigned IDS_SUMMARY_VERDICT = 62813; // %s: pass or fail
constexpr unsigned IDS_SUMMARY_EVENTS = 62814;
constexpr unsigned IDS_SUMMARY_MORE_EVENTS = 62815; // %s: how many
constexpr unsigned IDS_SUMMARY_SIGNATURE = 62816;
constexpr unsigned IDS_SUMMARY_DATE = 62817;
// A channel whose limit no valid reading could check: not passed.
constexpr unsigned IDS_SUMMARY_NO_READING = 62895;
// Why a recording's test block cannot be read, shown below IDS_TEST_BLOCK_DAMAGED.
constexpr unsigned IDS_TEST_BLOCK_MISSING = 62896; // %s: how many bytes follow the samples
constexpr unsigned IDS_TEST_BLOCK_ENDS_EARLY = 62897;
constexpr unsigned IDS_TEST_BLOCK_VERSION = 62898; // %s: the block's version
constexpr unsigned IDS_TEST_BLOCK_TRAILING = 62899;
constexpr unsigned IDS_TEST_BLOCK_CHECK_SUM = 62900;
constexpr unsigned IDS_TEST_BLOCK_BAD_LIMIT = 62901;
constexpr unsigned IDS_TEST_BLOCK_BAD_RULE = 62902;
constexpr unsigned IDS_TEST_BLOCK_TOO_MANY_EVENTS = 62903;
constexpr unsigned IDS_TEST_BLOCK_BAD_EVENT = 62904;
constexpr unsigned IDS_TEST_BLOCK_TOO_LONG = 62905;
constexpr unsigned IDS_TEST_BLOCK_UNREADABLE = 62906; // %s: the system's reason
// The vertical division's size while the chart draws rises: %1 kelvin per division.
constexpr unsigned IDS_RISE_DIVISION = 62907;
constexpr unsigned IDS_EVENT_LIMIT = 62818;           // %s: channel, °C, limit
constexpr unsigned IDS_EVENT_LIMIT_BACK = 62819;      // %s: channel, °C
constexpr unsigned IDS_EVENT_RISE_LIMIT = 62820;      // %s: channel, K, limit
constexpr unsigned IDS_EVENT_RISE_LIMIT_BACK = 62821; // %s: channel, K
constexpr unsigned IDS_EVENT_STEADY = 62822;
constexpr unsigned IDS_EVENT_LOST = 62823;
constexpr unsigned IDS_EVENT_FOUND = 62824;
constexpr unsigned IDS_EVENT_PAUSED = 62825;
constexpr unsigned IDS_EVENT_RESUMED = 62826;
constexpr unsigned IDS_EVENT_NOTE = 62827; // %s: the note
// The Test setup dialog on the Settings menu, and what the window tells of a live test.
constexpr unsigned ID_TEST_SETUP = 62840;
constexpr unsigned IDD_TEST_SETUP = 62841;
constexpr unsigned IDC_RISE_AMBIENT = 62842;
constexpr unsigned IDC_RISE_WATCHED = 62843;
constexpr unsigned IDC_RISE_LIMITS = 62844;
constexpr unsigned IDC_RISE_RISE_LIMITS = 62845;
constexpr unsigned IDC_RISE_RULE = 62846;
constexpr unsigned IDC_RISE_STOP = 62847;
constexpr unsigned IDC_RISE_STOP_AFTER = 62848;
// A field that cannot be read; each names its field and the form it takes.
constexpr unsigned IDS_RISE_BAD_AMBIENT = 62850;
constexpr unsigned IDS_RISE_BAD_WATCHED = 62851;
constexpr unsigned IDS_RISE_BAD_LIMITS = 62852;
constexpr unsigned IDS_RISE_BAD_RISE_LIMITS = 62853;
constexpr unsigned IDS_RISE_BAD_RULE = 62854;
constexpr unsigned IDS_RISE_BAD_STOP_AFTER = 62855;
constexpr unsigned IDS_RISE_UNUSABLE = 62856;      // the reason follows
constexpr unsigned IDS_RISE_STEADY_STATUS = 62857; // status; %s: hh:mm:ss of the recording
constexpr unsigned IDS_RISE_OVER_STATUS = 62858;   // status; %s: the event's text
// An operator's note on the recording under way (Record menu, F9).
constexpr unsigned ID_RECORD_NOTE = 62859;
constexpr unsigned IDD_NOTE = 62860;
constexpr unsigned IDC_NOTE_TEXT = 62861;
constexpr unsigned IDS_COL_RISE = 62870; // channel list column 5 under a rise test: rises (K)
// The recording's rise-test events in a window (View menu).
constexpr unsigned ID_VIEW_EVENTS = 62880;
constexpr unsigned IDD_EVENTS = 62881;
constexpr unsigned IDC_EVENT_LIST = 62882;
constexpr unsigned IDS_EVENT_COLUMNS = 62883;    // the list's headings, split at |
constexpr unsigned IDS_EVENT_KIND_FIRST = 62884; // a name per event kind, kinds 1..10 in order
constexpr unsigned IDS_EVENT_KIND_LAST = 62893;
// The chart's curves as rises over the ambient (View menu, checked while on).
constexpr unsigned ID_VIEW_RISES = 62894;
// The store of tests: its settings, what the live writer tells, and the test archive window.
constexpr unsigned IDS_STORE_BAD_URL = 62940; // %1: the URL in config.ini
constexpr unsigned IDS_STORE_FAILING = 62941; // %1: the reason
constexpr unsigned IDS_STORE_BACK = 62942;
// Samples of the station's store that wait for the lab's server while it is away. %1: the count
constexpr unsigned IDS_STORE_SERVER_WAITING = 63000;
constexpr unsigned IDC_STORE_URL = 62943;
constexpr unsigned IDC_STORE_STATION = 62944;
constexpr unsigned IDS_STORE_URL_REFUSED = 62945; // %1: the URL typed
constexpr unsigned ID_FILE_ARCHIVE = 62946;
constexpr unsigned IDD_ARCHIVE = 62947;
constexpr unsigned IDC_ARCHIVE_LIST = 62948;
constexpr unsigned IDC_ARCHIVE_SEARCH = 62949;
constexpr unsigned IDC_ARCHIVE_OPEN = 62950;
constexpr unsigned IDC_ARCHIVE_EXPORT = 62951;
constexpr unsigned IDC_ARCHIVE_COUNT = 62952;
constexpr unsigned IDS_ARCHIVE_COLUMNS = 62953;   // the list's headings, split at |
constexpr unsigned IDS_ARCHIVE_COUNT = 62954;     // %1 shown, %2 in the store
constexpr unsigned IDS_ARCHIVE_READ_ONLY = 62955; // the title; %1: the test's date and station
constexpr unsigned IDS_ARCHIVE_FAILED = 62956;    // %1: the store's reason
constexpr unsigned IDS_ARCHIVE_RUNNING = 62957;   // the duration of a test still recording
// The lab overview: every running test of the store, refreshed as it polls; and a test of it
// watched in the main view.
constexpr unsigned ID_VIEW_LAB_OVERVIEW = 62970;
constexpr unsigned IDD_LAB_OVERVIEW = 62971;
constexpr unsigned IDC_LAB_LIST = 62972;
constexpr unsigned IDC_LAB_STATUS = 62973;
constexpr unsigned IDC_LAB_WATCH = 62974;
constexpr unsigned IDS_LAB_COLUMNS = 62975; // the list's headings, split at |
constexpr unsigned IDS_LAB_STATUS = 62976;  // %1: running tests, %2: the time of the last read
constexpr unsigned IDS_LAB_AWAY = 62977;    // %1: why the store cannot be read
constexpr unsigned IDS_LAB_NO_LIMITS = 62978;
constexpr unsigned IDS_LAB_WITHIN = 62979;
constexpr unsigned IDS_LAB_OVER = 62980;
constexpr unsigned IDS_LAB_STEADY_SINCE = 62981; // %1: the elapsed time
constexpr unsigned IDS_LAB_NOT_STEADY = 62982;
constexpr unsigned IDS_LAB_NO_RULE = 62983;
constexpr unsigned IDS_LAB_SILENT = 62984;
constexpr unsigned IDS_LAB_RECORDING = 62985;
constexpr unsigned IDS_WATCHING_TITLE = 62986; // %1: station, %2: the test's type
constexpr unsigned IDS_STATE_WATCHING = 62987;
constexpr unsigned IDS_STATE_WATCH_ENDED = 62988;
constexpr unsigned IDS_WATCH_AWAY = 62989;   // %1: why the store cannot be read
constexpr unsigned IDS_WATCH_CANNOT = 62990; // %1: why the test cannot be watched
// Failures of the file commands, each shown with the file's path (and the system's reason when
// the file cannot be opened or written).
constexpr unsigned IDS_FILE_CANNOT_OPEN = 62560;
constexpr unsigned IDS_FILE_CANNOT_WRITE = 62561;
constexpr unsigned IDS_NOT_SPREADSHEET_TEXT = 62562; // first word neither the time title nor Time
constexpr unsigned IDS_SPREADSHEET_NO_DATA = 62563;
constexpr unsigned IDS_SPREADSHEET_TOO_MANY_COLUMNS = 62564;

// A spreadsheet text line that cannot be read: what is wrong in it, then the line (62734).
constexpr unsigned IDS_SPREADSHEET_BAD_TIME = 62730;
constexpr unsigned IDS_SPREADSHEET_FEW_CELLS = 62731;
constexpr unsigned IDS_SPREADSHEET_MORE_CELLS = 62732;
constexpr unsigned IDS_SPREADSHEET_OPEN_QUOTE = 62733;
constexpr unsigned IDS_FILE_LINE = 62734;  // format, one integer: line number from 1
constexpr unsigned IDS_CSV_FILTER = 62735; // filter name of comma-separated text files
// A reading cell that is neither a number nor a status text, then the line and column (62781).
constexpr unsigned IDS_SPREADSHEET_BAD_READING = 62780;
constexpr unsigned IDS_FILE_LINE_COLUMN = 62781; // format, two integers: line and column from 1
constexpr unsigned IDS_TEXT_CODE_PAGE = 62782;   // %s: the code page a non-UTF-8 text was read in
constexpr unsigned IDS_XLSX_FILTER = 62783;      // filter name of Excel workbooks
constexpr unsigned IDS_EXPORT_REPLACE = 62784;   // %s: the path the export's kind gave the name

// The instrument link: an instrument other than the settings name (%1 the instrument, %2 the
// settings, each a model tag or IDS_QMX_GROUPS), and a link the sampling thread still holds.
constexpr unsigned IDS_WRONG_INSTRUMENT = 62760;
constexpr unsigned IDS_QMX_GROUPS = 62761; // %1 model tag, %2 group count
constexpr unsigned IDS_LINK_BUSY = 62762;

// The status bar's recording pane: its indicator (the text while no recording is on screen),
// the states, and the pane's text: %1 state, %2 elapsed time, %3 sample count, %4 file name.
constexpr unsigned ID_INDICATOR_RECORDING = 62700;
constexpr unsigned IDS_STATE_RECORDING = 62701;
constexpr unsigned IDS_STATE_PAUSED = 62702;
constexpr unsigned IDS_STATE_RECOVERING = 62703; // the instrument does not answer: retrying
constexpr unsigned IDS_STATE_ENDED = 62704;
constexpr unsigned IDS_RECORDING_PANE = 62705;
constexpr unsigned IDS_RECORDING_NO_FILE = 62706; // %4 of a recording without a file

// The chart's division sizes, where they cannot be taken for values.
constexpr unsigned IDS_TEMP_DIVISION = 62770; // %1: degrees per division
constexpr unsigned IDS_TIME_DIVISION = 62771; // %1: units per division, %2: the unit's name
constexpr unsigned IDS_COL_NEWEST = 62772;    // channel list column 4: newest readings
constexpr unsigned IDS_COL_AT_CURSOR = 62773; // channel list column 2 beside column 4
