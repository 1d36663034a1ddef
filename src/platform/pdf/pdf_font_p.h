// The faces a document's texts use, and the subset of each that goes into the file: its
// TrueType tables cut down to the used glyphs, its encoding of one-byte ASCII codes and its map
// of codes to text.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::pdf {

// Big-endian fields of a font table; zero past its end.
inline unsigned U16(const QByteArray& t, qsizetype at) {
    if (at < 0 || at + 2 > t.size())
        return 0;
    return (static_cast<unsigned>(static_cast<unsigned char>(t[at])) << 8) |
           static_cast<unsigned char>(t[at + 1]);
}

inline int S16(const QByteArray& t, qsizetype at) { return static_cast<std::int16_t>(U16(t, at)); }
inline std::uint32_t U32(const QByteArray& t, qsizetype at) {
    return (static_cast<std::uint32_t>(U16(t, at)) << 16) | U16(t, at + 2);
}

inline void Put16(QByteArray& t, qsizetype at, unsigned v) {
    t[at] = static_cast<char>((v >> 8) & 0xFF);
    t[at + 1] = static_cast<char>(v & 0xFF);
}

inline void Put32(QByteArray& t, qsizetype at, std::uint32_t v) {
    Put16(t, at, v >> 16);
    Put16(t, at + 2, v & 0xFFFF);
}

// One face of a font file as the toolkit found it, and the glyphs the document used.
struct FontFace {
    QRawFont raw;
    QByteArray head, hhea, hmtx, loca, glyf;
    int unitsPerEm = 1000;
    int glyphs = 0;
    int metrics = 0; // advances in hmtx
    bool trueType = false;
    int weight = 400; // its usWeightClass
    int object = 0;   // the Type 0 font's object number
    int index = 0;    // its resource name /F<index>
    std::vector<std::uint8_t> used;
    std::vector<char32_t> unicode; // the text of each glyph, 0 when unknown
    // Codes: printable ASCII as one byte (the character, in this face's glyph), any other glyph
    // as 0x8000 + its id; a face of more glyphs than that takes two-byte glyph ids throughout.
    bool oneByte = false;
    std::array<std::uint16_t, 128> asciiGlyph{}; // 0: the code is not used

    explicit FontFace(const QRawFont& font) : raw(font) {
        head = raw.fontTable("head");
        hhea = raw.fontTable("hhea");
        hmtx = raw.fontTable("hmtx");
        loca = raw.fontTable("loca");
        glyf = raw.fontTable("glyf");
        const QByteArray maxp = raw.fontTable("maxp");
        glyphs = static_cast<int>(U16(maxp, 4));
        unitsPerEm = static_cast<int>(std::max(16u, U16(head, 18)));
        metrics = static_cast<int>(U16(hhea, 34));
        const QByteArray os2 = raw.fontTable("OS/2");
        weight = os2.size() >= 6 ? static_cast<int>(U16(os2, 4)) : raw.weight();
        trueType =
            !glyf.isEmpty() && !loca.isEmpty() && head.size() >= 54 && glyphs > 0 && metrics > 0;
        oneByte = glyphs <= 0x8000;
        used.assign(static_cast<std::size_t>(std::max(glyphs, 1)), 0);
        unicode.assign(used.size(), 0);
    }
    quint32 Glyph(char32_t c) const {
        const QList<quint32> ids = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        return ids.isEmpty() || ids.front() >= static_cast<quint32>(glyphs) ? 0 : ids.front();
    }
    // Advance in thousandths of the font size.
    int Width(unsigned gid) const {
        const int m = std::min(static_cast<int>(gid), metrics - 1);
        return static_cast<int>((U16(hmtx, 4 * m) * 1000L + unitsPerEm / 2) / unitsPerEm);
    }
    void Use(unsigned gid, char32_t c) {
        used[gid] = 1;
        if (!unicode[gid])
            unicode[gid] = c;
    }
};

// A glyph of a text: which face and which glyph of it.
struct GlyphRef {
    int face = -1; // into the document's faces
    unsigned gid = 0;
    char32_t c = 0;
};

// A font as the device context asks for it: its size and the faces that give its glyphs.
struct TextFont {
    int size = 1;
    std::vector<int> chain;            // faces, in the order of fallback
    std::vector<int> emboldened;       // faces lighter than asked for: drawn twice, as the
                                       // toolkit does
    std::array<GlyphRef, 128> ascii{}; // printable ASCII found once
    // A fixed-pitch first face takes the toolkit's advance, which is rounded to 1/64 of a unit,
    // through this character spacing: the glyphs of a long line then land where the toolkit's
    // engine puts them, not a few hundredths of a unit off each.
    double spacing = 0;
    std::unordered_map<std::string, std::vector<GlyphRef>> shaped;
};

// The font file with only the used glyphs' outlines (and the parts of composite glyphs); glyph
// ids and metrics stay as they are.
QByteArray SubsetTrueType(const FontFace& f);
// A subset's name: six capitals of its own, then the face's.
std::string SubsetName(const FontFace& f);
// The encoding of a font whose ASCII glyphs are one byte: <00>..<7F> the ASCII characters,
// <8000> and up the glyph ids.
std::string OneByteEncodingCMap(const FontFace& f, const std::string& name);
// The text of each code, so that readers find and copy it.
std::string ToUnicodeCMap(const FontFace& f);

} // namespace platform::pdf
