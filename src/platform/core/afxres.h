// The framework's own resource numbers: its commands, status bar panes, child windows and the
// buttons that end a dialog. A program's resource header includes this one, so that its
// language libraries carry the framework's menu items and strings under the same numbers.
#pragma once

// Framework commands.
constexpr unsigned ID_FILE_NEW = 57600;
constexpr unsigned ID_FILE_OPEN = 57601;
constexpr unsigned ID_FILE_SAVE = 57603;
constexpr unsigned ID_FILE_SAVE_AS = 57604;
constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
constexpr unsigned ID_FILE_PRINT = 57607;
constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
constexpr unsigned ID_FILE_MRU_FILE1 = 57616; // 57616..57619: the four recent files
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_APP_EXIT = 57665;

// Status bar panes and framework child windows.
constexpr unsigned ID_SEPARATOR = 0;
constexpr unsigned ID_INDICATOR_CAPS = 59137;
constexpr unsigned ID_INDICATOR_NUM = 59138;
constexpr unsigned ID_INDICATOR_SCRL = 59139;
constexpr unsigned AFX_IDS_IDLEMESSAGE = 57345; // text of the separator pane when idle
constexpr unsigned AFX_IDW_TOOLBAR = 59392;
constexpr unsigned AFX_IDW_STATUS_BAR = 59393;

// Dialog results and their buttons.
constexpr unsigned IDOK = 1;
constexpr unsigned IDCANCEL = 2;

// The framework's own texts, carried by every language library under these numbers
// (platform/core/afxstrings.h has the English the framework falls back on).
constexpr unsigned AFX_IDP_FAILED_TO_OPEN_DOC = 62600;
constexpr unsigned AFX_IDP_FILE_FORMAT = 62601;
constexpr unsigned AFX_IDP_FAILED_TO_SAVE_DOC = 62602;
constexpr unsigned AFX_IDP_FAILED_TO_CREATE_DOC = 62603;
constexpr unsigned AFX_IDP_FILE_NOT_WRITABLE = 62604; // the reason a save failed
constexpr unsigned AFX_IDP_PARSE_INT = 62605;
constexpr unsigned AFX_IDP_PARSE_REAL = 62606;
constexpr unsigned AFX_IDP_PARSE_INT_RANGE = 62607;  // %1, %2: the bounds
constexpr unsigned AFX_IDP_PARSE_REAL_RANGE = 62608; // %1, %2: the bounds
constexpr unsigned AFX_IDS_ALLFILTER = 62609;        // "All Files (*.*)" of every file filter
constexpr unsigned AFX_IDS_UNTITLED = 62610;
constexpr unsigned AFX_IDS_PDFFILTER = 62611;
constexpr unsigned AFX_IDP_PDF_NOT_WRITTEN = 62612; // %1: the file
constexpr unsigned AFX_IDP_PRINTER_NOT_STARTED = 62613;
constexpr unsigned AFX_IDS_PRINTING = 62614; // progress window title
constexpr unsigned AFX_IDS_PRINT_CANCEL = 62615;
constexpr unsigned AFX_IDS_PRINTING_PAGE = 62616; // %1: the page
constexpr unsigned AFX_IDS_PREVIEW_TITLE = 62617;
constexpr unsigned AFX_IDS_PREVIEW_PRINT = 62618;
constexpr unsigned AFX_IDS_PREVIEW_NEXT = 62619;
constexpr unsigned AFX_IDS_PREVIEW_PREV = 62620;
constexpr unsigned AFX_IDS_PREVIEW_ZOOMIN = 62621;
constexpr unsigned AFX_IDS_PREVIEW_ZOOMOUT = 62622;
constexpr unsigned AFX_IDS_PREVIEW_CLOSE = 62623;
constexpr unsigned AFX_IDS_PREVIEW_PAGE = 62624; // %1, %2: page, page count
