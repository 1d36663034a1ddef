// Spreadsheet text (*.xls): tab-separated lines of a header (time title and the used channels'
// names) and one line per sample (elapsed time and the reading texts). Lines end in CR LF, as
// spreadsheet programs on the instrument's side expect. The same cells as CSV (*.csv) open in a
// spreadsheet program by double click.
#pragma once

#include <string>
#include <string_view>

#include "acquisition/store.h"
#include "files/file_io.h"

// The text of the store: samples 0 to ListedSampleCount - 1, the channels whose used flag is set,
// readings as the data table shows them (ReadingText).
std::string EncodeSpreadsheetText(const CRecordingStore& store);

FileResult ExportSpreadsheetText(const std::string& path, const CRecordingStore& store);

// The same cells separated by commas, quoted as RFC 4180 asks, after a UTF-8 byte-order mark
// (how spreadsheet programs recognise UTF-8), lines ending in CR LF.
std::string EncodeSpreadsheetCsv(const CRecordingStore& store);

FileResult ExportSpreadsheetCsv(const std::string& path, const CRecordingStore& store);

// Text as a spreadsheet program writes it, tab text or CSV: after an optional UTF-8 byte-order
// mark, a header whose first tab, comma or semicolon outside quotes separates the cells; cells may
// be quoted ("" for a quote), lines end in LF, CR LF or CR, blank lines are skipped, empty cells
// after the last column are ignored. The first cell must be a time title; each data line is a
// time "H:MM:SS" (or "H:MM:SS AM"/"PM") and one reading per name. A bad time, too few or too many
// cells or an unclosed quote give kDamaged naming the line (message, and detail in the program's
// language); a last line cut short without its line end is dropped.
// Otherwise the text read token by token as the import does: the first word must be a time title
// (IsTimeTitle); the names become channels 0, 1, ... and the only used ones:
// the tab-separated fields of a header line that holds a tab (more than 64 give kDamaged), else
// the words up to "00:00:00" (at most 64); each line gives a time (ElapsedTime)
// and one reading per name, up to the store's capacity.
// A reading is a status text of either language (CStatusTexts) as its code, or a number with a
// decimal point or a decimal comma (one comma and no point); any other cell, an empty one
// included, gives kDamaged naming its line and column. m_lastIndex is the last line read and
// m_fileLoaded is set; colours, shown flags and the other channels' readings stay. Another first
// cell gives kWrongFormat naming it, a file without a data line kDamaged, each with the number of
// the string the program shows. Either way the store is untouched on failure.
// Bytes that are valid UTF-8 are read as UTF-8; others in codePage (an iconv name) when given,
// else in the interface language's code page (kWesternCodePage for English, kChineseCodePage
// otherwise), which the result names in codePage.
FileResult DecodeSpreadsheetText(std::string_view bytes, const std::string& fileName,
                                 CRecordingStore& store, std::string_view codePage = {});

FileResult ImportSpreadsheetText(const std::string& path, CRecordingStore& store,
                                 std::string_view codePage = {});

constexpr const char* kWesternCodePage = "WINDOWS-1252"; // ISO-8859-1's letters, and more
constexpr const char* kChineseCodePage = "GB18030";

// The text begins with a header of tab- or comma-separated cells whose first is a time title.
bool StartsWithTimeTitle(std::string_view bytes);

// "%0.1f" of value appended to out, without the cost of a format call.
void AppendOneDecimal(std::string& out, float value);
