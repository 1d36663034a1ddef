// PDF syntax written by hand: numbers, hex codes and colours appended to an object or a page's
// content. Inline: a page of dense curves appends millions of them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/color.h"

namespace platform::pdf {

// Numbers are written by hand: the C library's follow the locale's decimal comma.
inline void AppendInt(std::string& out, long long v) {
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    const bool negative = v < 0;
    auto n = static_cast<unsigned long long>(negative ? -v : v);
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    if (negative)
        *--p = '-';
    out.append(p, static_cast<std::size_t>(end - p));
}

// Up to four decimals, trailing zeros left out.
inline void AppendReal(std::string& out, double v) {
    const auto scaled = static_cast<long long>(v * 10000.0 + (v < 0 ? -0.5 : 0.5));
    const long long whole = scaled / 10000;
    long long fraction = scaled % 10000;
    if (scaled < 0 && whole == 0)
        out += '-';
    AppendInt(out, whole);
    if (fraction < 0)
        fraction = -fraction;
    if (fraction == 0)
        return;
    char digits[5] = {
        static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
        static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0};
    int n = 4;
    while (digits[n - 1] == '0')
        --n;
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
}

inline void AppendHex4(std::string& out, unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char digits[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15],
                            kHex[v & 15]};
    out.append(digits, 4);
}

inline void AppendColour(std::string& out, COLORREF c, const char* op) {
    AppendReal(out, GetRValue(c) / 255.0);
    out += ' ';
    AppendReal(out, GetGValue(c) / 255.0);
    out += ' ';
    AppendReal(out, GetBValue(c) / 255.0);
    out += op;
}

} // namespace platform::pdf
