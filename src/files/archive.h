// The byte forms of the recording file: little-endian integers and floats, and strings in the
// archive form of a narrow string (length prefix of 1, 3 or 7 bytes). Reading is bounded by the
// buffer: a field that does not fit fails instead of reading on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace files {

class CByteWriter {
public:
    void Reserve(std::size_t n) { m_bytes.reserve(n); }
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Float(float v);
    // Length prefix: 0..254 one byte; 255..65533 0xFF and 16 bits; longer 0xFF 0xFFFF and 32
    // bits.
    void String(std::string_view text);
    std::string& Bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

class CByteReader {
public:
    explicit CByteReader(std::string_view bytes) : m_bytes(bytes) {}
    bool U32(std::uint32_t* v);
    bool I32(std::int32_t* v);
    bool Float(float* v);
    // Every form a reader of the archive accepts: the narrow forms above, and the wide form
    // (0xFF 0xFFFE, then a length in two-byte characters in one of the narrow forms, then
    // UTF-16LE), which comes back as UTF-8. Narrow bytes come back unchanged.
    bool String(std::string* text);
    // The next n bytes, or false when fewer are left.
    bool Take(std::size_t n, std::string_view* bytes);
    std::size_t Position() const { return m_pos; }
    std::size_t Left() const { return m_bytes.size() - m_pos; }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// UTF-16LE to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

} // namespace files
