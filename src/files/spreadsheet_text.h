// Spreadsheet text (*.xls): tab-separated lines of a header (time title and the used channels'
// names) and one line per sample (elapsed time and the reading texts). Lines end in CR LF, as
// spreadsheet programs on the instrument's side expect.
#pragma once

#include <string>
#include <string_view>

#include "acquisition/store.h"
#include "files/file_io.h"

// The text of the store: samples 0 to ListedSampleCount - 1, the channels whose used flag is set,
// readings as the data table shows them (ReadingText).
std::string EncodeSpreadsheetText(const CRecordingStore& store);

FileResult ExportSpreadsheetText(const std::string& path, const CRecordingStore& store);

// The text read token by token as the import does: the first word must be a time title
// (IsTimeTitle); the names become channels 0, 1, ... and the only used ones:
// the tab-separated fields of a header line that holds a tab (more than 64 give kDamaged), else
// the words up to "00:00:00" (at most 64); each line gives a time (ElapsedTime)
// and one reading per name: a status text of either language (CStatusTexts) as its code, anything
// else by atof rules; up to the store's capacity. m_lastIndex is the last line read and
// m_fileLoaded is set; colours, shown flags and the other channels' readings stay. Another first
// word gives kWrongFormat, a file without a data line kDamaged, each with the number of the
// string the program shows. Either way the store is untouched.
FileResult DecodeSpreadsheetText(std::string_view bytes, const std::string& fileName,
                                 CRecordingStore& store);

FileResult ImportSpreadsheetText(const std::string& path, CRecordingStore& store);

// "%0.1f" of value appended to out, without the cost of a format call.
void AppendOneDecimal(std::string& out, float value);
