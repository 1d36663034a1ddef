// Text in files: written as UTF-8; read as UTF-8, or as GB18030 when the bytes are not valid
// UTF-8 (files written on a system with a Chinese code page).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8: unchanged when valid, else decoded from GB18030 (undecodable bytes become
// U+FFFD).
std::string ToUtf8(std::string_view bytes);

// The bytes decoded from the named code page (an iconv name: "GB18030", "WINDOWS-1252"),
// undecodable bytes as U+FFFD; *ok is false when the system knows no such code page.
std::string ConvertToUtf8(std::string_view bytes, const char* codePage, bool* ok = nullptr);

// The longest prefix of at most maxBytes bytes that does not split a UTF-8 character.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// atof and atoi of the C runtime in the "C" locale, whatever the process locale: the leading
// number of the text after white space, 0 when there is none; the decimal point is '.'.
double AtofC(std::string_view text);
int AtoiC(std::string_view text);

} // namespace platform
