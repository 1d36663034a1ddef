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

int Digit(std::string_view token, std::size_t i) {
    if (i >= token.size() || token[i] < '0' || token[i] > '9')
        return 0;
    return token[i] - '0';
}

int Pair(std::string_view token, std::size_t i) {
    return Digit(token, i) * 10 + Digit(token, i + 1);
}

using CTextList = std::vector<std::pair<std::string, float>>;

constexpr std::pair<unsigned, float> kStatusStrings[] = {{IDS_READING_CODE7777, kReadingCode7777},
                                                         {IDS_READING_ERROR, kReadingError},
                                                         {IDS_READING_OUT_OF_RANGE, kReadingOver}};

void AddTexts(CTextList& list, const platform::CResourceLibrary* library) {
    for (const auto& [id, code] : kStatusStrings) {
        std::string text = library ? library->String(id) : LoadResString(id);
        if (!text.empty())
            list.emplace_back(std::move(text), code);
    }
}

// Both language libraries of the program's folder, read once per folder (tests move it).
CTextList LanguageLibraryTexts() {
    static std::mutex mutex;
    static std::string folder;
    static CTextList texts;
    const std::string now = platform::ProgramDirectory();
    std::lock_guard<std::mutex> lock(mutex);
    if (now != folder) {
        folder = now;
        texts.clear();
        for (const char* name : {"QMXEnRes.dll", "QMXCsRes.dll"})
            if (auto library = platform::CResourceLibrary::Load(name, nullptr))
                AddTexts(texts, library.get());
    }
    return texts;
}

} // namespace

std::int32_t TimeOfDay(std::string_view token) {
    return 3600 * Pair(token, 0) + 60 * Pair(token, 3) + Pair(token, 6);
}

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
    constexpr std::int32_t kMaxHours = (INT32_MAX - 3599) / 3600;
    std::int32_t hours = 0;
    for (std::size_t i = 0; i < colon; ++i)
        hours = std::min(hours * 10 + (token[i] - '0'), kMaxHours); // no overflow: < 2^23 * 10
    return 3600 * hours + 60 * Pair(token, colon + 1) + Pair(token, colon + 4);
}

CStatusTexts::CStatusTexts() {
    // The installed library first: its texts decide when two libraries disagree.
    AddTexts(m_texts, nullptr);
    const CTextList more = LanguageLibraryTexts();
    m_texts.insert(m_texts.end(), more.begin(), more.end());
}

bool CStatusTexts::Find(std::string_view word, float* code) const {
    for (const auto& [text, value] : m_texts)
        if (word == text) {
            *code = value;
            return true;
        }
    if (std::none_of(word.begin(), word.end(), [](char c) { return c & 0x80; }))
        return false;
    const std::string utf8 = platform::ToUtf8(word);
    for (const auto& [text, value] : m_texts)
        if (utf8 == text) {
            *code = value;
            return true;
        }
    return false;
}
