/*
 * Parses fixed-position and elapsed times, and recognises the time title and the status texts of a
 * reading, whichever language library wrote them. Text lists pair each library string with the
 * reading code it stands for. The installed library's strings come first, then those of both
 * libraries in the program's folder, which are cached under a mutex and reloaded when that folder
 * changes. FindText matches a word exactly, retrying non-ASCII words after conversion to UTF-8.
 */
#include "files/text_fields.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"
#include "shared/qmx.h"

namespace {

// An index past the end or a non-digit gives 0, so a short token counts its missing parts as 0.
int Digit(std::string_view token, std::size_t i) {
    if (i >= token.size() || token[i] < '0' || token[i] > '9')
        return 0;
    return token[i] - '0';
}

int Pair(std::string_view token, std::size_t i) {
    return Digit(token, i) * 10 + Digit(token, i + 1);
}

// A text of a language library and the reading it stands for (the time title: none).
using CTextList = std::vector<std::pair<std::string, float>>;

constexpr float kTitle = 0.0f;
constexpr std::pair<unsigned, float> kTexts[] = {{IDS_READING_CODE7777, kReadingCode7777},
                                                 {IDS_READING_ERROR, kReadingError},
                                                 {IDS_READING_OUT_OF_RANGE, kReadingOver},
                                                 {IDS_COL_TIME, kTitle}};

// A null library means the installed one; empty strings are skipped so an absent string never
// matches an empty word. title keeps only the time title, otherwise only the status texts.
void AddTexts(CTextList& list, const platform::CResourceLibrary* library, bool title) {
    for (const auto& [id, code] : kTexts) {
        std::string text = library ? library->String(id) : LoadResString(id);
        if (!text.empty() && (id == IDS_COL_TIME) == title)
            list.emplace_back(std::move(text), code);
    }
}

// The texts of the installed library first (they decide when two libraries disagree), then
// those of both language libraries in the program's folder.
CTextList AllTexts(bool title);

// The first match wins, so the list's order decides between libraries; a word of pure ASCII reads
// the same in either encoding and needs no retry.
bool FindText(const CTextList& list, std::string_view word, float* code) {
    for (const auto& [text, value] : list)
        if (word == text) {
            *code = value;
            return true;
        }
    if (std::none_of(word.begin(), word.end(), [](char c) { return c & 0x80; }))
        return false;
    // Not UTF-8: a Chinese system's code page.
    const std::string utf8 = platform::ToUtf8(word);
    for (const auto& [text, value] : list)
        if (utf8 == text) {
            *code = value;
            return true;
        }
    return false;
}

// The installed texts are fetched on every call, while the folder's libraries are kept in statics;
// libraries is indexed by the bool title.
CTextList AllTexts(bool title) {
    CTextList list;
    AddTexts(list, nullptr, title);
    // Both language libraries of the program's folder, read once per folder (tests move it).
    static std::mutex mutex;
    static std::string folder;
    static CTextList libraries[2]; // status texts, titles
    const std::string now = platform::ProgramDirectory();
    std::lock_guard<std::mutex> lock(mutex);
    // Both lists are cleared first, so a library that fails to load leaves no texts from the
    // previous folder.
    if (now != folder) {
        folder = now;
        for (CTextList& texts : libraries)
            texts.clear();
        for (const char* name : {"QMXEnRes.dll", "QMXCsRes.dll"})
            if (auto library = platform::CResourceLibrary::Load(name, nullptr))
                for (bool t : {false, true})
                    AddTexts(libraries[t], library.get(), t);
    }
    list.insert(list.end(), libraries[title].begin(), libraries[title].end());
    return list;
}

} // namespace

// For example, "12:34:56" gives 3600*12 + 60*34 + 56 = 45296.
std::int32_t TimeOfDay(std::string_view token) {
    return 3600 * Pair(token, 0) + 60 * Pair(token, 3) + Pair(token, 6);
}

// colon counts the leading digits: "123:04:05" gives 443045. Characters after the seconds are not
// looked at, and "1:2:3" fails the check and falls back to TimeOfDay.
std::int32_t ElapsedTime(std::string_view token) {
    auto digit = [&](std::size_t i) {
        return i < token.size() && token[i] >= '0' && token[i] <= '9';
    };
    std::size_t colon = 0;
    while (digit(colon))
        ++colon;
    if (colon == 0 || token.size() < colon + 6 || token[colon] != ':' || !digit(colon + 1) ||
        !digit(colon + 2) || token[colon + 3] != ':' || !digit(colon + 4) || !digit(colon + 5))
        return TimeOfDay(token);
    // Minutes and seconds may be up to 99 ("00:90:00"); the sum is taken in 64 bits.
    constexpr std::int64_t kMaxHours = INT32_MAX / 3600 + 1;
    // Hours stop growing at kMaxHours (596524), and 3600 times that already exceeds INT32_MAX, so
    // any longer hour field ends at INT32_MAX without overflow.
    std::int64_t hours = 0;
    for (std::size_t i = 0; i < colon; ++i)
        hours = std::min<std::int64_t>(hours * 10 + (token[i] - '0'), kMaxHours);
    const std::int64_t seconds =
        3600 * hours + 60 * Pair(token, colon + 1) + Pair(token, colon + 4);
    return static_cast<std::int32_t>(std::min<std::int64_t>(seconds, INT32_MAX));
}

// The list is built once per object, so Find repeats no library lookups.
CStatusTexts::CStatusTexts() : m_texts(AllTexts(false)) {}

bool CStatusTexts::Find(std::string_view word, float* code) const {
    return FindText(m_texts, word, code);
}

// "Time" matches without a lookup; any other word rebuilds the title list on each call.
bool IsTimeTitle(std::string_view word) {
    float unused = 0.0f;
    return word == "Time" || FindText(AllTexts(true), word, &unused);
}
