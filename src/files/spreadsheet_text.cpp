#include "files/spreadsheet_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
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
    explicit CWords(std::string_view text, std::size_t from = 0) : m_text(text), m_pos(from) {}
    bool Next(std::string_view* word) {
        while (m_pos < m_text.size() && IsSpace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        if (m_pos == m_text.size())
            return false;
        const std::size_t begin = m_pos;
        while (m_pos < m_text.size() && !IsSpace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        *word = m_text.substr(begin, m_pos - begin);
        return true;
    }
    // The last word read ran to the end of the text, with no line end after it.
    bool AtTextEnd() const { return m_pos == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos;
};

// "...:MM:SS": a time word not cut short.
bool WholeTime(std::string_view word) {
    return word.size() >= 8 && word[word.size() - 3] == ':' && word[word.size() - 6] == ':';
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

std::string EncodeSpreadsheetText(const CRecordingStore& store) {
    int listed[kMaxChannels];
    int count = 0;
    std::string out = LoadResString(IDS_COL_TIME);
    for (int c = 0; c < kMaxChannels; ++c)
        if (store.m_channelUsed[c]) {
            listed[count++] = c;
            out += '\t';
            out += store.m_channelName[c];
        }
    out += kLineEnd;
    // The texts of the reading rule outside its number range, taken once.
    const std::string code7777 = ReadingText(kReadingCode7777);
    const std::string error = ReadingText(kReadingError);
    const std::string outOfRange = ReadingText(kReadingOver);
    const int samples = ListedSampleCount(store);
    out.reserve(out.size() + static_cast<std::size_t>(samples) * (10 + 7 * count));
    for (int k = 0; k < samples; ++k) {
        AppendElapsed(out, store.m_sampleTime[k]);
        for (int i = 0; i < count; ++i) {
            const float v = store.Reading(listed[i], k);
            out += '\t';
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

FileResult ExportSpreadsheetText(const std::string& path, const CRecordingStore& store) {
    return WriteFileBytes(path, EncodeSpreadsheetText(store));
}

FileResult DecodeSpreadsheetText(std::string_view bytes, const std::string& fileName,
                                 CRecordingStore& store) {
    CWords words(bytes);
    std::string_view word;
    if (!words.Next(&word) || !IsTimeTitle(word))
        return FileFailure(FileStatus::kWrongFormat, fileName,
                           "the first word is not the time title or \"Time\"",
                           IDS_NOT_SPREADSHEET_TEXT);
    std::vector<std::string_view> names;
    bool haveTime = false;
    const std::size_t headerEnd = std::min(bytes.find('\n'), bytes.size());
    std::string_view header = bytes.substr(0, headerEnd);
    if (header.find('\t') != std::string_view::npos) {
        // The export separates the names with tabs: a name may hold spaces, or be empty.
        if (header.back() == '\r')
            header.remove_suffix(1);
        for (std::size_t tab = header.find('\t'); tab != std::string_view::npos;) {
            const std::size_t next = header.find('\t', tab + 1);
            names.push_back(header.substr(
                tab + 1, next == std::string_view::npos ? std::string_view::npos : next - tab - 1));
            tab = next;
        }
        if (names.size() > kMaxChannels)
            return FileFailure(FileStatus::kDamaged, fileName, "more than 64 channel columns",
                               IDS_SPREADSHEET_TOO_MANY_COLUMNS);
        words = CWords(bytes, headerEnd);
        haveTime = words.Next(&word);
    } else {
        while (names.size() < kMaxChannels && (haveTime = words.Next(&word)) && word != kFirstTime)
            names.push_back(word);
        if (names.size() == kMaxChannels)
            haveTime = words.Next(&word);
    }
    if (!haveTime)
        return FileFailure(FileStatus::kDamaged, fileName, "there is no data line",
                           IDS_SPREADSHEET_NO_DATA);

    const std::size_t count = names.size();
    const CStatusTexts statusTexts;
    std::vector<std::int32_t> times;
    std::vector<float> values;
    for (;;) {
        times.push_back(ElapsedTime(word));
        std::size_t read = 0;
        while (read < count && words.Next(&word)) {
            float code = 0.0f;
            values.push_back(statusTexts.Find(word, &code) ? code
                                                           : static_cast<float>(AtofC(word)));
            ++read;
        }
        // A file cut inside its last line (a copy that failed, a full disk): that line is
        // dropped, not filled with the last word read, which would add a sample at 00:00:00
        // or with made-up readings. A last line without its line end that holds every column
        // is a sample (an editor that leaves the line end off); without channels, its time
        // must be whole.
        if (read < count || (count == 0 && words.AtTextEnd() && !WholeTime(word))) {
            times.pop_back();
            values.resize(times.size() * count);
            break;
        }
        if (times.size() == kMaxSamples || !words.Next(&word))
            break;
    }
    if (times.empty())
        return FileFailure(FileStatus::kDamaged, fileName, "the file ends inside its first line",
                           IDS_SPREADSHEET_NO_DATA);

    for (std::size_t c = 0; c < kMaxChannels; ++c) {
        store.m_channelUsed[c] = c < count;
        if (c < count)
            store.m_channelName[c] = platform::ToUtf8(names[c]);
    }
    const int lines = static_cast<int>(times.size());
    for (int k = 0; k < lines; ++k) {
        store.m_sampleTime[k] = times[k];
        for (std::size_t c = 0; c < count; ++c)
            store.Reading(static_cast<int>(c), k) = values[k * count + c];
    }
    store.m_lastIndex = lines - 1;
    store.m_fileLoaded = 1;
    return {};
}

FileResult ImportSpreadsheetText(const std::string& path, CRecordingStore& store) {
    platform::CFileContents file;
    FileResult result = ReadFileBytes(path, &file);
    if (!result.Ok())
        return result;
    return DecodeSpreadsheetText(file.Bytes(), path, store);
}
