/*
 * Encodes and decodes the recording file's byte forms. CByteWriter appends little-endian 32-bit
 * values, floats by their bit pattern, and length-prefixed strings to one growing buffer.
 * CByteReader walks a borrowed view with a position, and every read goes through Take, which
 * refuses a read past the end without moving the position. Wide strings read by
 * CByteReader::String are turned from UTF-16LE into UTF-8 through Utf16LeToUtf8 and AppendUtf8.
 */
#include "files/archive.h"

#include <bit>
#include <cstring>

namespace files {
namespace {

// Assembles the four bytes at p lowest first, so the value is the same whatever the host's byte
// order.
std::uint32_t LoadU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
}

// Example: U+00E9 is below 0x800, so it takes two bytes, 0xC0|3 and 0x80|0x29, giving C3 A9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

void CByteWriter::U32(std::uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    m_bytes.append(b, 4);
}

void CByteWriter::Float(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void CByteWriter::String(std::string_view text) {
    const std::size_t n = text.size();
    // 0xFF is the escape byte, and 0xFFFE and 0xFFFF are the wide marker and the 32-bit escape, so
    // neither form may carry them as a length. Example: n = 300 is written as FF 2C 01.
    if (n < 0xFF) {
        m_bytes += static_cast<char>(n);
    } else if (n < 0xFFFE) {
        m_bytes += '\xFF';
        m_bytes += static_cast<char>(n);
        m_bytes += static_cast<char>(n >> 8);
    } else {
        m_bytes += "\xFF\xFF\xFF";
        U32(static_cast<std::uint32_t>(n));
    }
    m_bytes.append(text);
}

bool CByteReader::Take(std::size_t n, std::string_view* bytes) {
    if (n > Left())
        return false;
    *bytes = m_bytes.substr(m_pos, n);
    m_pos += n;
    return true;
}

bool CByteReader::U32(std::uint32_t* v) {
    std::string_view b;
    if (!Take(4, &b))
        return false;
    *v = LoadU32(b.data());
    return true;
}

bool CByteReader::I32(std::int32_t* v) {
    std::uint32_t u;
    if (!U32(&u))
        return false;
    *v = static_cast<std::int32_t>(u);
    return true;
}

bool CByteReader::Float(float* v) {
    std::uint32_t u;
    if (!U32(&u))
        return false;
    *v = std::bit_cast<float>(u);
    return true;
}

bool CByteReader::String(std::string* text) {
    std::string_view b;
    bool wide = false;
    std::uint64_t length;
    for (;;) {
        if (!Take(1, &b))
            return false;
        length = static_cast<unsigned char>(b[0]);
        if (length < 0xFF)
            break;
        if (!Take(2, &b))
            return false;
        length = std::uint64_t{static_cast<unsigned char>(b[0])} |
                 (std::uint64_t{static_cast<unsigned char>(b[1])} << 8);
        if (length == 0xFFFE) {
            // The wide marker: the length follows again, counted in two-byte characters.
            if (wide)
                return false;
            wide = true;
            continue;
        }
        if (length < 0xFFFF)
            break;
        std::uint32_t n32;
        if (!U32(&n32))
            return false;
        length = n32;
        if (n32 == 0xFFFFFFFF) {
            // Archives of 64-bit programs go on to a 64-bit length.
            std::uint32_t low, high;
            if (!U32(&low) || !U32(&high))
                return false;
            length = (static_cast<std::uint64_t>(high) << 32) | low;
        }
        break;
    }
    const std::uint64_t bytes = wide ? length * 2 : length;
    // Checking length as well as bytes catches a wide length whose doubling wrapped around 64 bits
    // into a small number.
    if (length > Left() || bytes > Left())
        return false;
    // Cannot fail after the check above, so its result is not looked at.
    Take(static_cast<std::size_t>(bytes), &b);
    *text = wide ? Utf16LeToUtf8(b) : std::string(b);
    return true;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // An odd trailing byte is dropped, since units counts only whole pairs.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unit(i);
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        AppendUtf8(out, u);
    }
    return out;
}

} // namespace files
