// One file out of a zip archive (an .xlsx is one), found by name in the central directory and
// inflated with zlib: enough to look at what a workbook holds without a spreadsheet program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <zlib.h>

// Returns nullopt when the archive has no end record, when no entry has this exact name, or when
// inflating fails or does not finish; an entry stored uncompressed comes back as is.
inline std::optional<std::string> ZipEntry(std::string_view zip, std::string_view name) {
    // Reads a little-endian 16-bit field. A read that would run past the end gives 0, so a cut-off
    // archive ends the walk below on a signature mismatch.
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return at + 2 <= zip.size() ? static_cast<unsigned char>(zip[at]) |
                                          static_cast<unsigned char>(zip[at + 1]) << 8
                                    : 0;
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The end-of-central-directory record sits at the tail of the archive, so the last match of
    // its signature is taken.
    const std::size_t end = zip.rfind(std::string_view("PK\x05\x06", 4));
    if (end == std::string_view::npos)
        return std::nullopt;
    // Offset 16 of the end record gives where the central directory starts, and offset 10 gives
    // how many entries it lists.
    std::size_t at = u32(end + 16);
    for (std::uint32_t n = u16(end + 10); n > 0 && u32(at) == 0x02014b50; --n) {
        const std::uint32_t method = u16(at + 10), packed = u32(at + 20), size = u32(at + 24);
        const std::uint32_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
        const std::uint32_t local = u32(at + 42);
        if (zip.substr(at + 46, nameLength) == name) {
            // The local header has its own name and extra lengths, at offsets 26 and 28, which can
            // differ from the central ones. The data therefore starts after its 30 fixed bytes
            // plus those two lengths.
            const std::size_t data = local + 30 + u16(local + 26) + u16(local + 28);
            const std::string_view in = zip.substr(data, packed);
            if (method == 0)
                return std::string(in);
            // The output is sized from the uncompressed size in the central directory, and one
            // Z_FINISH call must end the stream within it.
            std::string out(size, '\0');
            z_stream z{};
            // Negative window bits select raw deflate, with no zlib header or trailer, which is
            // how zip stores compressed entries.
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                return std::nullopt;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
            z.avail_in = static_cast<uInt>(in.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            if (status != Z_STREAM_END)
                return std::nullopt;
            return out;
        }
        // A central header is 46 fixed bytes followed by its name, extra field and comment.
        at += 46 + nameLength + extra + comment;
    }
    return std::nullopt;
}
