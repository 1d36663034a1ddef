#include "files/spreadsheet_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/listed_samples.h"
#include "acquisition/reading_text.h"
#include "files/text_fields.h"
#include "platform/core/reslib.h"
#include "platform/core/text.h"
#include "resources/resource.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr std::string_view kFirstTime = "00:00:00";

void AppendElapsed(std::string& out, std::int32_t t) { out += FormatElapsed(t); }

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Words separated by white space, as a "%s" scan gives them.
class CWords {
public:
    CWords(std::string_view text, std::size_t from = 0, int line = 1)
        : m_text(text), m_pos(from), m_line(line) {}
    bool Next(std::string_view* word) {
        while (m_pos < m_text.size() && IsSpace(static_cast<unsigned char>(m_text[m_pos]))) {
            if (m_text[m_pos] == '\n') {
                ++m_line;
                m_column = 0;
            }
            ++m_pos;
        }
        if (m_pos == m_text.size())
            return false;
        ++m_column;
        const std::size_t begin = m_pos;
        while (m_pos < m_text.size() && !IsSpace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        *word = m_text.substr(begin, m_pos - begin);
        return true;
    }
    // The last word read ran to the end of the text, with no line end after it.
    bool AtTextEnd() const { return m_pos == m_text.size(); }
    // Where the last word read stands, both from 1.
    int Line() const { return m_line; }
    int Column() const { return m_column; }

private:
    std::string_view m_text;
    std::size_t m_pos;
    int m_line;
    int m_column = 0;
};

// "...:MM:SS": a time word not cut short.
bool WholeTime(std::string_view word) {
    return word.size() >= 8 && word[word.size() - 3] == ':' && word[word.size() - 6] == ':';
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s, char sep) {
    auto blank = [sep](char c) { return c == ' ' || (c == '\t' && sep != '\t'); };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The separator of a header written by the export or a spreadsheet program: the first tab,
// comma or semicolon (a decimal-comma locale's CSV) outside quotes on the first line; 0 for a
// header of blank-separated words.
char HeaderSeparator(std::string_view text) {
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\t' || c == ',' || c == ';'))
            return c;
        else if (!quoted && c == '\n')
            break;
    }
    return !text.empty() && text.front() == '"' ? '\t' : 0;
}

// Records of cells separated by one character, as spreadsheet programs write them: a cell may be
// quoted, with "" for a quote and line ends inside; records end in LF, CR LF or CR.
class CRecords {
public:
    CRecords(std::string_view text, char sep) : m_text(text), m_sep(sep) {}
    enum Result { kRecord, kEnd, kOpenQuote };
    // *ended: the record has its line end (false: it runs to the end of the text).
    Result Next(std::vector<std::string>* cells, bool* ended) {
        cells->clear();
        m_recordLine = m_line;
        if (m_pos == m_text.size())
            return kEnd;
        for (;;) {
            std::string& cell = cells->emplace_back();
            std::size_t begin = m_pos;
            while (begin < m_text.size() && m_text[begin] == ' ')
                ++begin;
            if (begin < m_text.size() && m_text[begin] == '"') {
                m_pos = begin + 1;
                for (;;) {
                    if (m_pos == m_text.size())
                        return kOpenQuote;
                    const char c = m_text[m_pos++];
                    if (c == '"' && (m_pos == m_text.size() || m_text[m_pos] != '"'))
                        break;
                    if (c == '"')
                        ++m_pos;
                    else if (c == '\n')
                        ++m_line;
                    cell += c;
                }
            }
            // Unquoted text, or what follows a closing quote (kept as it stands).
            const std::size_t rest = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != m_sep && m_text[m_pos] != '\n' &&
                   m_text[m_pos] != '\r')
                ++m_pos;
            cell += Trimmed(m_text.substr(rest, m_pos - rest), m_sep);
            if (m_pos == m_text.size()) {
                *ended = false;
                return kRecord;
            }
            const char c = m_text[m_pos++];
            if (c == m_sep)
                continue;
            if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
                ++m_pos;
            ++m_line;
            *ended = true;
            return kRecord;
        }
    }
    int RecordLine() const { return m_recordLine; } // from 1

private:
    std::string_view m_text;
    char m_sep;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_recordLine = 1;
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// "H:MM:SS" (hours of any number of digits) or a clock time "H:MM:SS AM" / "H:MM:SS PM" (hours
// 1 to 12) as spreadsheet programs write a time under a 12-hour locale; -1 for anything else.
std::int32_t ClockTime(std::string_view cell) {
    cell = Trimmed(cell, 0);
    int half = -1; // 0 AM, 1 PM
    if (cell.size() > 2) {
        const std::string_view suffix = cell.substr(cell.size() - 2);
        if (EqualsNoCase(suffix, "AM") || EqualsNoCase(suffix, "PM")) {
            half = EqualsNoCase(suffix, "PM");
            cell = Trimmed(cell.substr(0, cell.size() - 2), 0);
        }
    }
    auto digits = [&](std::size_t from, std::size_t to) {
        return std::all_of(cell.begin() + from, cell.begin() + to,
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t n = cell.size();
    if (n < 7 || cell[n - 3] != ':' || cell[n - 6] != ':' || !digits(0, n - 6) ||
        !digits(n - 5, n - 3) || !digits(n - 2, n) || cell[n - 5] > '5' || cell[n - 2] > '5')
        return -1;
    const std::int32_t t = ElapsedTime(cell);
    if (half < 0)
        return t;
    const std::int32_t hours = t / 3600;
    if (hours < 1 || hours > 12)
        return -1;
    return t - 3600 * hours + 3600 * (hours % 12 + 12 * half);
}

// A reading cell: a number with a decimal point, or with a decimal comma where nothing else can
// be meant (one comma, no point: a cell never holds two readings); blanks around it. False for
// anything else, an empty cell included.
bool ParseReading(std::string_view cell, float* value) {
    cell = Trimmed(cell, 0);
    std::string number(cell);
    const std::size_t comma = number.find(',');
    if (comma != std::string::npos) {
        if (number.find(',', comma + 1) != std::string::npos ||
            number.find('.') != std::string::npos)
            return false;
        number[comma] = '.';
    }
    // Sign, digits with at most one point, an exponent: what spreadsheet programs write.
    std::size_t i = 0, digits = 0;
    if (i < number.size() && (number[i] == '-' || number[i] == '+'))
        ++i;
    for (bool point = false; i < number.size(); ++i) {
        const char c = number[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < number.size() && (number[j] == '-' || number[j] == '+'))
            ++j;
        const std::size_t from = j;
        while (j < number.size() && number[j] >= '0' && number[j] <= '9')
            ++j;
        if (j > from)
            i = j;
    }
    if (i != number.size())
        return false;
    *value = static_cast<float>(AtofC(number));
    return true;
}

} // namespace

void AppendOneDecimal(std::string& out, float value) {
    // Ten times a float is exact in a double, so rounding it to an integer (ties to even, as the
    // format call rounds) gives the same digits as "%0.1f".
    const double tenths = std::nearbyint(static_cast<double>(value) * 10.0);
    if (std::signbit(tenths))
        out += '-';
    const auto n = static_cast<unsigned long long>(std::fabs(tenths));
    char digits[24];
    int len = 0;
    unsigned long long whole = n / 10;
    do {
        digits[len++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (len)
        out += digits[--len];
    out += '.';
    out += static_cast<char>('0' + n % 10);
}

namespace {

// A text cell: verbatim in the tab text; in CSV quoted when it holds a comma, a quote, a line
// end or blanks at an end (RFC 4180).
void AppendText(std::string& out, std::string_view text, bool csv) {
    if (!csv || (text.find_first_of(",\"\r\n") == std::string_view::npos &&
                 (text.empty() || (!IsBlank(text.front()) && !IsBlank(text.back()))))) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string Encode(const CRecordingStore& store, bool csv) {
    const char sep = csv ? ',' : '\t';
    int listed[kMaxChannels];
    int count = 0;
    std::string out = csv ? std::string(kBom) : std::string();
    AppendText(out, LoadResString(IDS_COL_TIME), csv);
    for (int c = 0; c < kMaxChannels; ++c)
        if (store.m_channelUsed[c]) {
            listed[count++] = c;
            out += sep;
            AppendText(out, store.m_channelName[c], csv);
        }
    out += kLineEnd;
    // The texts of the reading rule outside its number range, taken once.
    std::string code7777, error, outOfRange;
    AppendText(code7777, ReadingText(kReadingCode7777), csv);
    AppendText(error, ReadingText(kReadingError), csv);
    AppendText(outOfRange, ReadingText(kReadingOver), csv);
    const int samples = ListedSampleCount(store);
    out.reserve(out.size() + AsIndex(samples) * (10 + 7 * AsIndex(count)));
    for (int k = 0; k < samples; ++k) {
        AppendElapsed(out, store.m_sampleTime[k]);
        for (int i = 0; i < count; ++i) {
            const float v = store.Reading(listed[i], k);
            out += sep;
            if (v >= -100.0f && v <= 1000.0f)
                AppendOneDecimal(out, v);
            else if (v == kReadingCode7777)
                out += code7777;
            else if (v == kReadingError)
                out += error;
            else
                out += outOfRange;
        }
        out += kLineEnd;
    }
    return out;
}

} // namespace

std::string EncodeSpreadsheetText(const CRecordingStore& store) { return Encode(store, false); }

std::string EncodeSpreadsheetCsv(const CRecordingStore& store) { return Encode(store, true); }

FileResult ExportSpreadsheetCsv(const std::string& path, const CRecordingStore& store) {
    return WriteFileBytes(path, EncodeSpreadsheetCsv(store));
}

FileResult ExportSpreadsheetText(const std::string& path, const CRecordingStore& store) {
    return WriteFileBytes(path, EncodeSpreadsheetText(store));
}

namespace {

// The names, times and readings read, into the store.
template <typename Names>
void FillStore(const Names& names, const std::vector<std::int32_t>& times,
               const std::vector<float>& values, CRecordingStore& store) {
    const std::size_t count = names.size();
    for (std::size_t c = 0; c < kMaxChannels; ++c) {
        store.m_channelUsed[c] = c < count;
        if (c < count)
            store.m_channelName[c] = platform::ToUtf8(names[c]);
    }
    const int lines = static_cast<int>(times.size());
    for (int k = 0; k < lines; ++k) {
        store.m_sampleTime[k] = times[AsIndex(k)];
        for (std::size_t c = 0; c < count; ++c)
            store.Reading(static_cast<int>(c), k) = values[AsIndex(k) * count + c];
    }
    store.m_lastIndex = lines - 1;
    store.m_fileLoaded = 1;
}

FileResult LineFailure(const std::string& fileName, int line, const std::string& reason,
                       unsigned stringId) {
    FileResult r = FileFailure(FileStatus::kDamaged, fileName,
                               "line " + std::to_string(line) + ": " + reason, stringId);
    r.detail = FormatResString(IDS_FILE_LINE, line);
    return r;
}

// A cell that is neither a reading nor a status text: never read as 0.0.
FileResult BadReading(const std::string& fileName, int line, int column, std::string_view cell) {
    FileResult r =
        FileFailure(FileStatus::kDamaged, fileName,
                    "line " + std::to_string(line) + ", column " + std::to_string(column) + ": \"" +
                        std::string(cell) + "\" is neither a reading nor a status text",
                    IDS_SPREADSHEET_BAD_READING);
    r.detail = FormatResString(IDS_FILE_LINE_COLUMN, line, column);
    return r;
}

// A reading cell as its code or number; false when it is neither.
bool ReadingOf(const CStatusTexts& statusTexts, std::string_view cell, float* value) {
    return statusTexts.Find(Trimmed(cell, 0), value) || ParseReading(cell, value);
}

// A data line of cells: its readings onto values, or the failure of a line that does not fit
// the header's columns or holds a cell that is no reading.
std::optional<FileResult> ReadCellLine(const std::vector<std::string>& cells, std::int32_t time,
                                       std::size_t count, int line, const CStatusTexts& statusTexts,
                                       const std::string& fileName, std::vector<float>* values) {
    if (time < 0)
        return LineFailure(fileName, line,
                           "the time \"" + cells.front() + "\" is not H:MM:SS (or H:MM:SS AM/PM)",
                           IDS_SPREADSHEET_BAD_TIME);
    if (cells.size() < count + 1)
        return LineFailure(fileName, line,
                           std::to_string(cells.size() - 1) + " readings for " +
                               std::to_string(count) + " channel columns",
                           IDS_SPREADSHEET_FEW_CELLS);
    // Empty cells after the last column are what some programs pad lines with.
    if (std::any_of(cells.begin() + 1 + static_cast<std::ptrdiff_t>(count), cells.end(),
                    [](const std::string& c) { return !c.empty(); }))
        return LineFailure(fileName, line,
                           "more cells than the header's " + std::to_string(count + 1) + " columns",
                           IDS_SPREADSHEET_MORE_CELLS);
    for (std::size_t c = 1; c <= count; ++c) {
        float value = 0.0f;
        if (!ReadingOf(statusTexts, cells[c], &value))
            return BadReading(fileName, line, static_cast<int>(c + 1), cells[c]);
        values->push_back(value);
    }
    return std::nullopt;
}

// Cells separated by sep. False when the first cell is not a time title (the caller reads the
// text as words then).
bool DecodeCells(std::string_view text, char sep, const std::string& fileName,
                 CRecordingStore& store, FileResult* result) {
    CRecords records(text, sep);
    std::vector<std::string> cells;
    bool ended = false;
    const CRecords::Result header = records.Next(&cells, &ended);
    if (cells.empty() || !IsTimeTitle(cells.front()))
        return false;
    if (header == CRecords::kOpenQuote) {
        *result =
            LineFailure(fileName, 1, "a quoted cell is not closed", IDS_SPREADSHEET_OPEN_QUOTE);
        return true;
    }
    const std::vector<std::string> names(cells.begin() + 1, cells.end());
    if (names.size() > kMaxChannels) {
        *result = FileFailure(FileStatus::kDamaged, fileName, "more than 64 channel columns",
                              IDS_SPREADSHEET_TOO_MANY_COLUMNS);
        return true;
    }
    const std::size_t count = names.size();
    const CStatusTexts statusTexts;
    std::vector<std::int32_t> times;
    std::vector<float> values;
    while (times.size() < kMaxSamples) {
        const CRecords::Result r = records.Next(&cells, &ended);
        if (r == CRecords::kEnd)
            break;
        const int line = records.RecordLine();
        if (r == CRecords::kOpenQuote) {
            *result = LineFailure(fileName, line, "a quoted cell is not closed",
                                  IDS_SPREADSHEET_OPEN_QUOTE);
            return true;
        }
        if (cells.size() == 1 && cells.front().empty())
            continue; // a blank line
        const std::int32_t time = ClockTime(cells.front());
        // A file cut inside its last line (a copy that failed, a full disk): that line is
        // dropped. A last line without its line end that is whole is a sample.
        if (!ended && (time < 0 || cells.size() < count + 1))
            break;
        if (auto bad = ReadCellLine(cells, time, count, line, statusTexts, fileName, &values)) {
            *result = std::move(*bad);
            return true;
        }
        times.push_back(time);
    }
    if (times.empty()) {
        *result = FileFailure(FileStatus::kDamaged, fileName, "there is no data line",
                              IDS_SPREADSHEET_NO_DATA);
        return true;
    }
    FillStore(names, times, values, store);
    *result = {};
    return true;
}

// A text that is not UTF-8 was written in a code page: the one chosen, else the one a system in
// the interface language writes (Western European for English, GB18030 for Chinese).
std::string TextCodePage(std::string_view chosen) {
    if (!chosen.empty())
        return std::string(chosen);
    const platform::CResourceLibrary* library = platform::AfxGetResourceHandle();
    return library && library->Language() == "English" ? kWesternCodePage : kChineseCodePage;
}

// The refusal of a text that does not begin with the time title: it names what the file begins
// with, the first cell or the first word.
FileResult NotSpreadsheetText(std::string_view bytes, char sep, std::string_view word,
                              const std::string& fileName) {
    std::vector<std::string> cells;
    bool ended = false;
    if (sep)
        CRecords(bytes.substr(0, bytes.find('\n')), sep).Next(&cells, &ended);
    std::string first = sep && !cells.empty() ? cells.front() : std::string(word);
    first = std::string(platform::CutUtf8(first, 40));
    FileResult r = FileFailure(FileStatus::kWrongFormat, fileName,
                               first.empty() ? std::string("the file is empty")
                                             : "it begins with \"" + first +
                                                   "\", which is not the time title or \"Time\"",
                               IDS_NOT_SPREADSHEET_TEXT);
    r.detail = first.empty() ? std::string() : "\"" + first + "\"";
    return r;
}

// The channel names after the time title, *words and *word then at the first time; false when
// there are more than 64. *haveTime is false when no data line follows.
bool ReadWordNames(std::string_view bytes, CWords* words, std::string_view* word,
                   std::vector<std::string_view>* names, bool* haveTime) {
    const std::size_t headerEnd = std::min(bytes.find('\n'), bytes.size());
    std::string_view header = bytes.substr(0, headerEnd);
    if (header.find('\t') != std::string_view::npos) {
        // The export separates the names with tabs: a name may hold spaces, or be empty.
        if (header.back() == '\r')
            header.remove_suffix(1);
        for (std::size_t tab = header.find('\t'); tab != std::string_view::npos;) {
            const std::size_t next = header.find('\t', tab + 1);
            names->push_back(header.substr(
                tab + 1, next == std::string_view::npos ? std::string_view::npos : next - tab - 1));
            tab = next;
        }
        if (names->size() > kMaxChannels)
            return false;
        *words = CWords(bytes, headerEnd);
        *haveTime = words->Next(word);
    } else {
        while (names->size() < kMaxChannels && (*haveTime = words->Next(word)) &&
               *word != kFirstTime)
            names->push_back(*word);
        if (names->size() == kMaxChannels)
            *haveTime = words->Next(word);
    }
    return true;
}

// The data lines of words, from the first time (word) on, onto times and values; the failure of
// a word that is no reading.
std::optional<FileResult> ReadWordLines(CWords& words, std::string_view word, std::size_t count,
                                        const std::string& fileName,
                                        std::vector<std::int32_t>* times,
                                        std::vector<float>* values) {
    const CStatusTexts statusTexts;
    for (;;) {
        times->push_back(ElapsedTime(word));
        std::size_t read = 0;
        while (read < count && words.Next(&word)) {
            float value = 0.0f;
            if (!ReadingOf(statusTexts, word, &value)) {
                // A word cut by the end of a damaged copy is dropped with its line below.
                if (!words.AtTextEnd())
                    return BadReading(fileName, words.Line(), words.Column(), word);
                break;
            }
            values->push_back(value);
            ++read;
        }
        // A file cut inside its last line (a copy that failed, a full disk): that line is
        // dropped, not filled with the last word read, which would add a sample at 00:00:00
        // or with made-up readings. A last line without its line end that holds every column
        // is a sample (an editor that leaves the line end off); without channels, its time
        // must be whole.
        if (read < count || (count == 0 && words.AtTextEnd() && !WholeTime(word))) {
            times->pop_back();
            values->resize(times->size() * count);
            break;
        }
        if (times->size() == kMaxSamples || !words.Next(&word))
            break;
    }
    return std::nullopt;
}

FileResult DecodeText(std::string_view bytes, const std::string& fileName, CRecordingStore& store) {
    const char sep = HeaderSeparator(bytes);
    if (sep) {
        FileResult result;
        if (DecodeCells(bytes, sep, fileName, store, &result))
            return result;
    }
    CWords words(bytes);
    std::string_view word;
    if (!words.Next(&word) || !IsTimeTitle(word))
        return NotSpreadsheetText(bytes, sep, word, fileName);
    std::vector<std::string_view> names;
    bool haveTime = false;
    if (!ReadWordNames(bytes, &words, &word, &names, &haveTime))
        return FileFailure(FileStatus::kDamaged, fileName, "more than 64 channel columns",
                           IDS_SPREADSHEET_TOO_MANY_COLUMNS);
    if (!haveTime)
        return FileFailure(FileStatus::kDamaged, fileName, "there is no data line",
                           IDS_SPREADSHEET_NO_DATA);
    std::vector<std::int32_t> times;
    std::vector<float> values;
    if (auto bad = ReadWordLines(words, word, names.size(), fileName, &times, &values))
        return *bad;
    if (times.empty())
        return FileFailure(FileStatus::kDamaged, fileName, "the file ends inside its first line",
                           IDS_SPREADSHEET_NO_DATA);
    FillStore(names, times, values, store);
    return {};
}

} // namespace

FileResult DecodeSpreadsheetText(std::string_view bytes, const std::string& fileName,
                                 CRecordingStore& store, std::string_view codePage) {
    if (bytes.substr(0, kBom.size()) == kBom)
        bytes.remove_prefix(kBom.size());
    if (bytes.size() > kMaxTextFileBytes)
        return TooLargeFailure(fileName);
    // UTF-8 when the bytes are valid UTF-8 (ASCII included); otherwise the code page chosen, or
    // the one of the interface language, and the result says which.
    if (codePage.empty() && platform::IsValidUtf8(bytes))
        return DecodeText(bytes, fileName, store);
    const std::string name = TextCodePage(codePage);
    bool known = false;
    const std::string text = platform::ConvertToUtf8(bytes, name.c_str(), &known);
    if (!known)
        return FileFailure(FileStatus::kWrongFormat, fileName,
                           "the system knows no code page " + name);
    FileResult result = DecodeText(text, fileName, store);
    if (codePage.empty())
        result.codePage = name;
    return result;
}

bool StartsWithTimeTitle(std::string_view bytes) {
    if (bytes.substr(0, kBom.size()) == kBom)
        bytes.remove_prefix(kBom.size());
    const char sep = HeaderSeparator(bytes);
    if (sep == 0)
        return false;
    std::vector<std::string> cells;
    bool ended = false;
    CRecords(bytes.substr(0, bytes.find('\n')), sep).Next(&cells, &ended);
    return !cells.empty() && IsTimeTitle(cells.front());
}

FileResult ImportSpreadsheetText(const std::string& path, CRecordingStore& store,
                                 std::string_view codePage) {
    platform::CFileContents file;
    FileResult result = ReadFileBytes(path, &file, kMaxTextFileBytes);
    if (!result.Ok())
        return result;
    return DecodeSpreadsheetText(file.Bytes(), path, store, codePage);
}
