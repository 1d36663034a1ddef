// Font subsets: the used glyphs' outlines in a TrueType file of their own, and the CMaps that
// give the codes of a show operator their glyphs and their text.
#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/pdf_font_p.h"
#include "platform/pdf/pdf_syntax_p.h"

namespace platform::pdf {
namespace {

// Where glyph gid's outline starts in the font's glyf table.
std::uint32_t GlyphOffset(const FontFace& f, int gid) {
    // The head table's indexToLocFormat at byte 50 picks the loca format: nonzero means 32-bit
    // entries holding byte offsets, zero means 16-bit entries holding half the offset, so a short
    // entry of 0x0120 gives offset 0x240. A read past loca's end gives 0.
    return S16(f.head, 50) != 0 ? U32(f.loca, 4 * gid) : 2 * U16(f.loca, 2 * gid);
}

// The glyphs the subset keeps: those used, glyph 0, and the parts of composite glyphs.
std::vector<std::uint8_t> KeptGlyphs(const FontFace& f) {
    // Starts from the document's used flags, so keep has max(glyphs, 1) entries; glyph 0 is always
    // kept so the subset has its fallback outline.
    std::vector<std::uint8_t> keep(f.used.begin(), f.used.end());
    keep[0] = 1;
    std::vector<int> todo;
    for (int gid = 0; gid < f.glyphs; ++gid)
        if (keep[static_cast<std::size_t>(gid)])
            todo.push_back(gid);
    // Depth-first walk with an explicit stack: a component is marked before it is pushed, so a
    // glyph shared by several composites is walked once.
    while (!todo.empty()) { // components of composite glyphs
        const int gid = todo.back();
        todo.pop_back();
        const qsizetype start = GlyphOffset(f, gid), end = GlyphOffset(f, gid + 1);
        // A glyph header is 10 bytes and a negative numberOfContours marks a composite; empty or
        // simple glyphs have no components to follow.
        if (end - start < 10 || S16(f.glyf, start) >= 0)
            continue;
        qsizetype at = start + 10;
        // Seeded with 0x20 (more components follow) so the loop runs at least once; it stops when
        // a component's flags clear that bit or when the next flags-and-index pair would pass the
        // glyph's end.
        for (unsigned flags = 0x20; (flags & 0x20) && at + 4 <= end;) {
            flags = U16(f.glyf, at);
            const int component = static_cast<int>(U16(f.glyf, at + 2));
            if (component < f.glyphs && !keep[static_cast<std::size_t>(component)]) {
                keep[static_cast<std::size_t>(component)] = 1;
                todo.push_back(component);
            }
            // Skips the arguments (two words if flag 0x01, else two bytes), then the transform:
            // one 2-byte scale for 0x08, two for 0x40, four for 0x80. Flags 0x0029 skip 4 + 4 + 2
            // = 10 bytes.
            at += 4 + ((flags & 0x01) ? 4 : 2);
            if (flags & 0x08)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
        }
    }
    return keep;
}

// The subset's glyf and loca tables: the kept outlines, each padded to four bytes, with long
// offsets.
std::pair<QByteArray, QByteArray> KeptOutlines(const FontFace& f,
                                               const std::vector<std::uint8_t>& keep) {
    // One long loca entry per glyph plus one; a glyph not kept gets an entry equal to the next
    // one, a zero-length slot, so every id keeps its number.
    QByteArray glyf, loca(4 * (f.glyphs + 1), '\0');
    for (int gid = 0; gid < f.glyphs; ++gid) {
        Put32(loca, 4 * gid, static_cast<std::uint32_t>(glyf.size()));
        const qsizetype start = GlyphOffset(f, gid), end = GlyphOffset(f, gid + 1);
        // Only kept glyphs whose source range is non-empty and inside glyf are copied.
        if (keep[static_cast<std::size_t>(gid)] && end > start && end <= f.glyf.size()) {
            glyf.append(f.glyf.constData() + start, end - start);
            // Padding keeps each glyph's start on a four-byte boundary.
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    // The last entry closes the final glyph's range.
    Put32(loca, 4 * f.glyphs, static_cast<std::uint32_t>(glyf.size()));
    return {glyf, loca};
}

// A TrueType file of the tables, in their order, each with its check sum.
QByteArray FontFile(const std::vector<std::pair<QByteArray, QByteArray>>& tables) {
    const auto count = static_cast<unsigned>(tables.size());
    // Finds the largest power of two not above the table count and its exponent for the
    // directory's search fields: 9 tables give power 8, log 3, searchRange 128, rangeShift 144 -
    // 128 = 16.
    unsigned power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    // A 12-byte header and one 16-byte entry per table; data is appended behind, so each table's
    // offset is the file's size at that moment.
    QByteArray file(12 + 16 * static_cast<qsizetype>(count), '\0');
    Put32(file, 0, 0x00010000);
    Put16(file, 4, count);
    Put16(file, 6, power * 16);
    Put16(file, 8, log);
    Put16(file, 10, count * 16 - power * 16);
    for (unsigned i = 0; i < count; ++i) {
        // The check sum adds big-endian 32-bit words over the zero-padded table, wrapping modulo
        // 2^32; the entry records the unpadded length while the padded data is appended, so the
        // next table starts four-aligned.
        QByteArray data = tables[i].second;
        while (data.size() % 4)
            data.append('\0');
        std::uint32_t sum = 0;
        for (qsizetype at = 0; at < data.size(); at += 4)
            sum += U32(data, at);
        const qsizetype entry = 12 + 16 * static_cast<qsizetype>(i);
        for (int k = 0; k < 4; ++k)
            file[entry + k] = tables[i].first[k];
        Put32(file, entry + 4, sum);
        Put32(file, entry + 8, static_cast<std::uint32_t>(file.size()));
        Put32(file, entry + 12, static_cast<std::uint32_t>(tables[i].second.size()));
        file.append(data);
    }
    return file;
}

// A PostScript name: letters and digits of the face's names.
std::string BaseName(const FontFace& f) {
    std::string name;
    // Family, a hyphen, then style, keeping ASCII letters and digits only: family "Noto Sans",
    // style "Bold" give "NotoSans-Bold".
    for (const QString& part : {f.raw.familyName(), f.raw.styleName()}) {
        if (!name.empty())
            name += '-';
        for (QChar c : part)
            if (c.unicode() < 128 && c.isLetterOrNumber())
                name += static_cast<char>(c.unicode());
    }
    return name.size() > 1 ? name : "Font";
}

// Entries of a CMap in blocks of at most a hundred.
void AppendCMapBlocks(std::string& cmap, const std::vector<std::string>& entries,
                      const char* kind) {
    // Each block opens with its count: 230 entries give blocks of 100, 100 and 30.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        AppendInt(cmap, static_cast<long long>(n));
        cmap += std::string(" begin") + kind + "\n";
        for (std::size_t k = i; k < i + n; ++k)
            cmap += entries[k];
        cmap += std::string("end") + kind + "\n";
    }
}

// A one-byte face declares two ranges, so a reader takes bytes 00 to 7F as whole codes and any
// other first byte as the start of a two-byte code; other faces take two bytes throughout.
const char* CodeSpace(const FontFace& f) {
    return f.oneByte ? "2 begincodespacerange\n<00><7F>\n<8000><FFFF>\nendcodespacerange\n"
                     : "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
}

} // namespace

QByteArray SubsetTrueType(const FontFace& f) {
    // Only glyf and loca are rebuilt; hmtx, hhea and maxp go in unchanged since ids keep their
    // numbers.
    const auto [glyf, loca] = KeptOutlines(f, KeptGlyphs(f));
    QByteArray head = f.head;
    Put32(head, 8, 0);  // checkSumAdjustment: no reader needs it
    // The rebuilt loca always has long offsets, so head must say so.
    Put16(head, 50, 1); // long loca offsets
    // Tags in ascending order, as the table directory is sorted; tables the face lacks come back
    // empty and are dropped below.
    std::vector<std::pair<QByteArray, QByteArray>> tables = {
        {"cvt ", f.raw.fontTable("cvt ")},
        {"fpgm", f.raw.fontTable("fpgm")},
        {"glyf", glyf},
        {"head", head},
        {"hhea", f.hhea},
        {"hmtx", f.hmtx},
        {"loca", loca},
        {"maxp", f.raw.fontTable("maxp")},
        {"prep", f.raw.fontTable("prep")},
    };
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [](const auto& t) { return t.second.isEmpty(); }),
                 tables.end());
    return FontFile(tables);
}

std::string SubsetName(const FontFace& f) {
    // Three letters from the face index in base 26, least significant first: index 27 gives B, B,
    // A. Names repeat after 17576 faces.
    std::string name = "QMX";
    for (int k = 0, n = f.index; k < 3; ++k, n /= 26)
        name += static_cast<char>('A' + n % 26);
    return name + '+' + BaseName(f);
}

std::string OneByteEncodingCMap(const FontFace& f, const std::string& name) {
    std::string cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                       "def\n/CMapName/QMX-" +
                       name.substr(0, 6) + " def\n/CMapType 1 def\n";
    cmap += CodeSpace(f);
    std::vector<std::string> ranges, chars;
    // One cidrange per 256 ids maps code 0x8000 + id to CID id: 600 glyphs give 8000-80FF to 0,
    // 8100-81FF to 256, 8200-82FF to 512.
    for (int high = 0; high * 256 < f.glyphs; ++high) {
        std::string entry = "<";
        AppendHex4(entry, static_cast<unsigned>(0x8000 + high * 256));
        entry += "><";
        AppendHex4(entry, static_cast<unsigned>(0x8000 + high * 256 + 255));
        entry += '>';
        AppendInt(entry, high * 256);
        ranges.push_back(entry + "\n");
    }
    // Only ASCII codes some text showed get a cidchar, from the byte to its glyph id.
    for (unsigned c = 0; c < 128; ++c)
        if (f.asciiGlyph[c]) {
            std::string entry = "<";
            AppendHex4(entry, c);
            // Dropping the leading "00" of the four hex digits leaves the one-byte code: 'A' gives
            // "<41>".
            entry.erase(1, 2); // one byte
            entry += '>';
            AppendInt(entry, f.asciiGlyph[c]);
            chars.push_back(entry + "\n");
        }
    AppendCMapBlocks(cmap, ranges, "cidrange");
    AppendCMapBlocks(cmap, chars, "cidchar");
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return cmap;
}

std::string ToUnicodeCMap(const FontFace& f) {
    std::string cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                       "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n";
    cmap += CodeSpace(f);
    std::vector<std::string> entries;
    // An ASCII code's text is its own character: <41> maps to <0041>.
    for (unsigned c = 0; c < 128; ++c)
        if (f.asciiGlyph[c]) {
            std::string entry = "<";
            AppendHex4(entry, c);
            entry.erase(1, 2);
            entry += "><";
            AppendHex4(entry, c);
            entries.push_back(entry + ">\n");
        }
    // Each used glyph with a recorded character gets an entry under the code the show operators
    // write for it: 0x8000 + id in a one-byte face, the id itself otherwise.
    for (int g = 0; g < f.glyphs; ++g) {
        const auto gid = static_cast<unsigned>(g);
        if (!f.used[gid] || !f.unicode[gid])
            continue;
        char32_t c = f.unicode[gid];
        std::string entry = "<";
        AppendHex4(entry, f.oneByte ? 0x8000 + gid : gid);
        entry += "><";
        // Outside the first plane the text is a UTF-16 surrogate pair: U+1F600 leaves 0xF600,
        // giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            AppendHex4(entry, 0xD800 + static_cast<unsigned>(c >> 10));
            AppendHex4(entry, 0xDC00 + static_cast<unsigned>(c & 0x3FF));
        } else {
            AppendHex4(entry, static_cast<unsigned>(c));
        }
        entries.push_back(entry + ">\n");
    }
    AppendCMapBlocks(cmap, entries, "bfchar");
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return cmap;
}

} // namespace platform::pdf
