#include "files/udisk_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "files/text_fields.h"
#include "platform/core/text.h"
#include "resources/resource.h"

namespace {

// Consumed lengths that a token of the header's channel list may have.
constexpr std::size_t kListTokenMin = 4;
constexpr std::size_t kListTokenMax = 11;
// A time token with its separators: the line's CR LF and "HH:MM:SS".
constexpr std::size_t kTimeTokenMin = 8;
constexpr int kSecondsPerDay = 86400;

bool Starts(std::string_view token, const char* twoBytes) {
    return token.size() >= 2 && token[0] == twoBytes[0] && token[1] == twoBytes[1];
}

bool IsFahrenheit(std::string_view unit) {
    if (Starts(unit, "\xA1\xE6") || Starts(unit, "\xB0\x43"))
        return false;
    return Starts(unit, "\xA8\x48") || Starts(unit, "\xB0\x46");
}

// The file as read, before the store is touched.
struct CParsedUdisk {
    std::string testDate;
    std::int32_t used[kMaxChannels] = {};
    std::size_t slot[kMaxChannels] = {}; // index among the used channels
    std::size_t usedCount = 0;
    std::vector<std::int32_t> times;
    std::vector<float> values; // line-major, usedCount per line
    int lines = 0;             // complete lines
};

FileResult Refuse(const std::string& fileName, const std::string& reason) {
    return FileFailure(FileStatus::kWrongFormat, fileName, reason, IDS_NOT_UDISK_FILE);
}

float Value(std::string_view token, bool fahrenheit) {
    if (token == "Error")
        return kReadingError;
    if (token == "Over")
        return kReadingOver;
    const float v = static_cast<float>(AtofC(token));
    return fahrenheit ? (v - 32.0f) * 0.5555556f : v;
}

// Blanks after a line's last token, then its end (CR LF, or LF alone): *pos moves past it.
bool SkipLineEnd(std::string_view data, std::size_t* pos) {
    std::size_t i = *pos;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r'))
        ++i;
    if (i == data.size() || data[i] != '\n')
        return false;
    *pos = i + 1;
    return true;
}

// *pos past the next LF; false when the text ends first.
bool SkipRestOfLine(std::string_view data, std::size_t* pos) {
    std::size_t i = *pos;
    while (i < data.size() && data[i] != '\n' && data[i] != '\0')
        ++i;
    if (i == data.size() || data[i] != '\n')
        return false;
    *pos = i + 1;
    return true;
}

void ReadData(std::string_view data, bool fahrenheit, CParsedUdisk& p) {
    std::size_t pos = 0, consumed = 0;
    bool atEnd = false;
    const std::int32_t t0 = TimeOfDay(NextToken(data, &pos, &consumed));
    pos = 0;
    while (p.lines < kMaxSamples) {
        std::string_view token = NextToken(data, &pos, &consumed, &atEnd);
        if (token.empty() || atEnd || consumed < kTimeTokenMin)
            return;
        std::int32_t t = TimeOfDay(token) - t0;
        if (t < 0)
            t += kSecondsPerDay;
        p.times.push_back(t);
        // A reading the line does not carry (its group block is missing) is an error reading,
        // never what the store held before.
        p.values.resize(p.values.size() + p.usedCount, kReadingError);
        const std::size_t base = static_cast<std::size_t>(p.lines) * p.usedCount;
        for (int block = 0; block < kMaxGroups; ++block) {
            if (SkipLineEnd(data, &pos))
                break;
            token = NextToken(data, &pos, &consumed, &atEnd);
            if (token.empty() || atEnd)
                return;                                         // the line being read is dropped
            const long g = static_cast<long>(AtoiC(token)) - 1; // atoi may give INT_MIN
            if (g < 0 || g >= kMaxGroups) {
                // How many values an unknown group has is not known: they and the rest of the
                // line are skipped, so no value lands in another channel.
                if (!SkipRestOfLine(data, &pos))
                    return;
                break;
            }
            for (int k = 0; k < kChannelsPerGroup; ++k) {
                const int c = static_cast<int>(g) * kChannelsPerGroup + k;
                if (!p.used[c])
                    continue;
                token = NextToken(data, &pos, &consumed, &atEnd);
                if (token.empty() || atEnd)
                    return;
                p.values[base + p.slot[c]] = Value(token, fahrenheit);
            }
        }
        ++p.lines;
    }
}

} // namespace

std::string_view NextToken(std::string_view block, std::size_t* pos, std::size_t* consumed,
                           bool* atEnd) {
    const std::size_t start = *pos;
    std::size_t i = start;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(block[k]); };
    while (i < block.size() && byte(i) != 0 && byte(i) <= 0x20)
        ++i;
    const std::size_t begin = i;
    while (i < block.size() && byte(i) > 0x20)
        ++i;
    *pos = i;
    *consumed = i - start;
    if (atEnd)
        *atEnd = i >= block.size() || byte(i) == 0;
    return block.substr(begin, i - begin);
}

FileResult DecodeUdiskFile(std::string_view bytes, const std::string& fileName,
                           CRecordingStore& store) {
    if (bytes.size() < kUdiskMinBytes)
        return Refuse(fileName, "only " + std::to_string(bytes.size()) +
                                    " bytes; a USB-disk file has at least 1024");
    std::string_view header = bytes.substr(0, kUdiskHeaderBytes);
    header = header.substr(0, std::min(header.size(), header.find('\0')));
    std::size_t pos = 0, consumed = 0;
    if (NextToken(header, &pos, &consumed) != "QM-X")
        return Refuse(fileName, "the header does not begin with QM-X");

    auto p = std::make_unique<CParsedUdisk>();
    const bool fahrenheit = IsFahrenheit(NextToken(header, &pos, &consumed));
    NextToken(header, &pos, &consumed);
    p->testDate = platform::ToUtf8(NextToken(header, &pos, &consumed));
    NextToken(header, &pos, &consumed);

    int group = 0;
    for (;;) {
        const std::string_view token = NextToken(header, &pos, &consumed);
        if (token.empty() || consumed < kListTokenMin || consumed > kListTokenMax ||
            pos > kUdiskHeaderBytes)
            break;
        // Digits other than 1-8 select nothing.
        if (token[0] == 'G' && token.size() > 5 && token[5] >= '1' && token[5] <= '8')
            group = token[5] - '1';
        else if (token[0] == 'C' && token.size() > 2 && token[2] >= '1' && token[2] <= '8')
            p->used[group * kChannelsPerGroup + (token[2] - '1')] = 1;
    }
    for (int c = 0; c < kMaxChannels; ++c)
        if (p->used[c])
            p->slot[c] = p->usedCount++;

    ReadData(bytes.substr(kUdiskHeaderBytes), fahrenheit, *p);
    if (p->lines == 0)
        return Refuse(fileName, "no complete data line");

    store.m_testDate = p->testDate;
    for (int c = 0; c < kMaxChannels; ++c)
        store.m_channelUsed[c] = store.m_channelShown[c] = p->used[c];
    for (int i = 0; i < p->lines; ++i) {
        store.m_sampleTime[i] = p->times[AsIndex(i)];
        const std::size_t base = static_cast<std::size_t>(i) * p->usedCount;
        for (int c = 0; c < kMaxChannels; ++c)
            if (p->used[c])
                store.Reading(c, i) = p->values[base + p->slot[c]];
    }
    store.m_lastIndex = p->lines - 1;
    store.m_fileLoaded = 1;
    return {};
}

FileResult ImportUdiskFile(const std::string& path, CRecordingStore& store) {
    platform::CFileContents file;
    FileResult result = ReadFileBytes(path, &file, kMaxTextFileBytes);
    if (!result.Ok())
        return result;
    return DecodeUdiskFile(file.Bytes(), path, store);
}
