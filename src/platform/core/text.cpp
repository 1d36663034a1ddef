/*
 * Checks bytes for valid UTF-8, converts other text to UTF-8, and parses numbers regardless of the
 * process locale. ToUtf8 returns valid UTF-8 unchanged and otherwise decodes it from GB18030
 * through ConvertToUtf8, which uses iconv. CutUtf8 trims text on a character boundary. AtofC and
 * AtoiC share one C locale that is created once, on first use.
 */
#include "platform/core/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale.h>

#include <iconv.h>

namespace platform {

// Finds each sequence's length from its lead byte. It rejects stray continuation bytes, truncated
// sequences, overlong forms (a code point below min, such as a two-byte form of an ASCII value),
// values past U+10FFFF, and surrogates.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        unsigned min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000;
        } else {
            return false;
        }
        // The sequence's last byte sits at i + extra, which must still be inside the text.
        if (i + extra >= s.size())
            return false;
        // Keeps the lead byte's payload bits: 0x3F >> 1 keeps 5 bits for two-byte forms, >> 2
        // keeps 4 bits, and >> 3 keeps 3 bits.
        unsigned cp = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string ToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return ConvertToUtf8(bytes, "GB18030");
}

std::string ConvertToUtf8(std::string_view bytes, const char* codePage, bool* ok) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (ok)
        *ok = cd != reinterpret_cast<iconv_t>(-1);
    // Without a converter, ASCII bytes are kept and each other byte is replaced one for one.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char c : bytes)
            out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c)
                                                        : std::string("\xEF\xBF\xBD");
        return out;
    }
    // Each iconv call fills at most the 4096-byte buffer. E2BIG only means the buffer is full, so
    // the loop drains it and carries on from where iconv stopped.
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        // Any other failure, such as an invalid or incomplete sequence, adds a replacement and
        // steps past one byte, so the conversion always moves forward and ends.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD"; // skip one undecodable byte
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t n = maxBytes;
    // Backs up over continuation bytes at the cut, so a character that would be split is dropped
    // whole. text[n] exists because the text is longer than maxBytes.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

static locale_t CLocale() {
    // Created once, on first use; a function-local static is initialised by only one thread.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

double AtofC(std::string_view text) {
    const std::string s(text);
    return strtod_l(s.c_str(), nullptr, CLocale());
}

int AtoiC(std::string_view text) {
    const std::string s(text);
    const long v = strtol_l(s.c_str(), nullptr, 10, CLocale());
    // strtol_l returns long, which may be wider than int, so out-of-range values are clamped:
    // where long is 64 bits, "3000000000" gives INT_MAX.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

} // namespace platform
