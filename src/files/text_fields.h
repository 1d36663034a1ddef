// Field rules shared by the two text formats: fixed-position time digits and the C runtime's
// number conversions, independent of the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/text.h"

// 3600 H + 60 M + S from characters 0-1, 3-4 and 6-7 of the token, each pair two decimal digits;
// characters 2 and 5 are not looked at. A missing or non-digit character counts as 0.
std::int32_t TimeOfDay(std::string_view token);

// Elapsed time as the export writes it, "H:MM:SS" with hours of any number of digits (a time
// beyond what 32-bit seconds hold counts as the most they hold); a token of another form is read as
// TimeOfDay reads it.
std::int32_t ElapsedTime(std::string_view token);

// Numbers follow the C runtime's atof and atoi rules, in the "C" locale.
using platform::AtofC;
using platform::AtoiC;

// The first word of spreadsheet text: "Time", or the time column title (string 62447) of the
// installed language library or of either language library in the program's folder.
bool IsTimeTitle(std::string_view word);

// The texts the reading rule writes for status codes (strings 62479, 62472 and 62471 give
// 65533.0, 65534.0 and 65535.0), of the installed language library and of both language
// libraries in the program's folder, so that a file exported in either language reads back.
class CStatusTexts {
public:
    CStatusTexts();
    // The code a word stands for; false when it is no status text. A word that is not UTF-8
    // (a Chinese system's code page) is compared after conversion.
    bool Find(std::string_view word, float* code) const;

private:
    std::vector<std::pair<std::string, float>> m_texts;
};
