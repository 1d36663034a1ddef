// The recording as an Excel workbook (.xlsx), which spreadsheet programs open without an import
// dialog whatever their locale.
#pragma once

#include <string>

#include "acquisition/store.h"
#include "files/file_io.h"

// One sheet: the six header fields (label, text) in rows 1 to 6, then a title row of the time
// title and the used channels' names, frozen, then one row per listed sample: the elapsed time as
// a time of [h]:mm:ss, each reading as the number the spreadsheet text writes (one decimal) or,
// for a status code or a value outside -100 to 1000, its status text as text.
FileResult ExportWorkbook(const std::string& path, const CRecordingStore& store);

// The row of the title (from 0): the readings follow it.
constexpr int kWorkbookTitleRow = 7;
