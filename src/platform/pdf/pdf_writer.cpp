// The program's own PDF output. A page's content is written in device units under one scaling
// transform; each text is one positioning and one show operator in a Type 0 font whose TrueType
// subset is embedded with a ToUnicode map: printable ASCII as one-byte codes through an embedded
// CMap, other glyphs by two-byte codes (Identity-H for a face too large). Glyphs come from
// the same faces the toolkit draws with, in its order of fallback; a face without TrueType
// outlines (CFF) is passed over for the next one, so every text stays text.
#include "platform/pdf/pdf_writer.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QList>
#include <QPageSize>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zlib.h>

#include "platform/ui/dc.h"
#include "platform/ui/pdf_page_p.h"

namespace platform {
namespace {

// Page contents compress fast at this level and still come out smaller than the toolkit's.
constexpr int kContentLevel = 1;
constexpr int kFontLevel = 6;
// A face lighter than the font asked for is drawn twice, the second time this many thousandths
// of the size to the left.
constexpr int kBoldShift = 25;

// Numbers are written by hand: the C library's follow the locale's decimal comma.
void AppendInt(std::string& out, long long v) {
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
void AppendReal(std::string& out, double v) {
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

void AppendHex4(std::string& out, unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char digits[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15],
                            kHex[v & 15]};
    out.append(digits, 4);
}

void AppendColour(std::string& out, COLORREF c, const char* op) {
    AppendReal(out, GetRValue(c) / 255.0);
    out += ' ';
    AppendReal(out, GetGValue(c) / 255.0);
    out += ' ';
    AppendReal(out, GetBValue(c) / 255.0);
    out += op;
}

// Big-endian fields of a font table; zero past its end.
unsigned U16(const QByteArray& t, qsizetype at) {
    if (at < 0 || at + 2 > t.size())
        return 0;
    return (static_cast<unsigned>(static_cast<unsigned char>(t[at])) << 8) |
           static_cast<unsigned char>(t[at + 1]);
}
int S16(const QByteArray& t, qsizetype at) { return static_cast<std::int16_t>(U16(t, at)); }
std::uint32_t U32(const QByteArray& t, qsizetype at) {
    return (static_cast<std::uint32_t>(U16(t, at)) << 16) | U16(t, at + 2);
}
void Put16(QByteArray& t, qsizetype at, unsigned v) {
    t[at] = static_cast<char>((v >> 8) & 0xFF);
    t[at + 1] = static_cast<char>(v & 0xFF);
}
void Put32(QByteArray& t, qsizetype at, std::uint32_t v) {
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

class PdfDocument final : public PdfPage {
public:
    PdfDocument() {
        for (int i = 0; i < 2; ++i)
            m_zlibReady[i] = deflateInit(&m_zlib[i], i == 0 ? kContentLevel : kFontLevel) == Z_OK;
    }
    ~PdfDocument() override {
        if (m_file)
            std::fclose(m_file);
        for (int i = 0; i < 2; ++i)
            if (m_zlibReady[i])
                deflateEnd(&m_zlib[i]);
    }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool Open(const std::string& path, QSizeF points, double unitsPerPoint) {
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file)
            return false;
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
        m_width = points.width();
        m_height = points.height();
        m_scale = 1.0 / unitsPerPoint;
        m_xref.assign(4, 0); // 1 catalog, 2 pages, 3 resources
        Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        return true;
    }

    void BeginPage() {
        m_content.clear();
        m_content += "q ";
        AppendReal(m_content, m_scale);
        m_content += " 0 0 ";
        AppendReal(m_content, -m_scale);
        m_content += " 0 ";
        AppendReal(m_content, m_height);
        m_content += " cm 1 J 1 j\n";
        m_inText = false;
        m_fill = m_stroke = CLR_INVALID;
        m_lineWidth = -1;
        m_spacing = 0;
    }

    void EndPage() {
        EndText();
        m_content += "Q\n";
        const int stream = NewObject();
        WriteStream(stream, m_content, false, "");
        const int page = NewObject();
        StartObject(page);
        m_out = "<</Type/Page/Parent 2 0 R/Resources 3 0 R/Contents ";
        AppendInt(m_out, stream);
        m_out += " 0 R>>\nendobj\n";
        Write(m_out);
        m_pages.push_back(page);
    }

    // Fonts, the page tree and the cross-reference table; false when the file is incomplete.
    bool Finish(const std::string& title) {
        for (const auto& face : m_faces)
            if (face->object)
                WriteFont(*face);
        const int info = title.empty() ? 0 : WriteInfo(title);
        WriteResources();
        WritePageTree();
        StartObject(1);
        Write("<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
        WriteTrailer(info);
        const bool written = !std::ferror(m_file);
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return written && closed;
    }

    // PdfPage
    void Stroke(COLORREF colour, int width, const CPoint* points, std::size_t count) override {
        EndText();
        if (colour != m_stroke) {
            AppendColour(m_content, colour, " RG\n");
            m_stroke = colour;
        }
        if (width != m_lineWidth) {
            AppendInt(m_content, std::max(width, 1));
            m_content += " w\n";
            m_lineWidth = width;
        }
        for (std::size_t i = 0; i < count; ++i) {
            AppendInt(m_content, points[i].x);
            m_content += ' ';
            AppendInt(m_content, points[i].y);
            m_content += i == 0 ? " m\n" : " l\n";
        }
        // A polyline back at its start is closed, as the toolkit's engine closes it: a join
        // there, not two caps, so that a printer's pixels match.
        if (count > 2 && points[0].x == points[count - 1].x && points[0].y == points[count - 1].y)
            m_content += "h\n";
        m_content += "S\n";
    }

    void Fill(COLORREF colour, int left, int top, int width, int height) override {
        if (width <= 0 || height <= 0)
            return;
        EndText();
        SetFill(colour);
        AppendInt(m_content, left);
        m_content += ' ';
        AppendInt(m_content, top);
        m_content += ' ';
        AppendInt(m_content, width);
        m_content += ' ';
        AppendInt(m_content, height);
        m_content += " re f\n";
    }

    int FontId(const QFont& font, const void* key) override {
        if (const auto it = m_fontIds.find(key); it != m_fontIds.end())
            return it->second;
        auto text = std::make_unique<TextFont>();
        text->size = std::max(1, font.pixelSize());
        QStringList families = font.families();
        if (families.isEmpty())
            families.append(font.family());
        // The toolkit's last resorts: signs from DejaVu Sans, Chinese from WenQuanYi Micro Hei.
        families << QStringLiteral("DejaVu Sans") << QStringLiteral("WenQuanYi Micro Hei");
        for (const QString& family : families) {
            QFont one(font);
            one.setFamilies({family});
            const QRawFont raw = QRawFont::fromFont(one);
            if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
                continue;
            const int face = FaceOf(raw);
            if (face >= 0 &&
                std::find(text->chain.begin(), text->chain.end(), face) == text->chain.end()) {
                text->chain.push_back(face);
                if (font.weight() >= QFont::DemiBold &&
                    m_faces[static_cast<std::size_t>(face)]->weight < QFont::DemiBold)
                    text->emboldened.push_back(face);
            }
        }
        if (text->chain.empty()) {
            const int face = FaceOf(QRawFont::fromFont(font));
            if (face >= 0)
                text->chain.push_back(face);
        }
        for (char32_t c = 32; c < 127; ++c)
            text->ascii[c] = Find(*text, c);
        text->spacing = FixedPitchSpacing(*text, font);
        m_texts.push_back(std::move(text));
        const int id = static_cast<int>(m_texts.size()) - 1;
        m_fontIds.emplace(key, id);
        return id;
    }

    void Text(int fontId, COLORREF colour, int x, int baseline, std::string_view utf8) override {
        if (fontId < 0 || fontId >= static_cast<int>(m_texts.size()) || utf8.empty())
            return;
        TextFont& font = *m_texts[static_cast<std::size_t>(fontId)];
        if (font.chain.empty())
            return;
        SetFill(colour); // before the position: an operator goes on its line's end
        MoveTextTo(x, baseline);
        if (PlainAscii(font, utf8)) {
            ShowAscii(font, utf8);
            return;
        }
        // Runs of one face; a show operator leaves the text position after its last glyph.
        const std::vector<GlyphRef>& glyphs = Shaped(font, utf8);
        for (std::size_t i = 0; i < glyphs.size();) {
            std::size_t end = i;
            while (end < glyphs.size() && glyphs[end].face == glyphs[i].face)
                ++end;
            if (glyphs[i].face >= 0)
                ShowRun(font, glyphs, i, end);
            i = end;
        }
        if (m_content.back() != '\n')
            m_content += '\n';
    }

private:
    // The document's title in UTF-16 with its byte order mark, so that any script shows; its
    // object.
    int WriteInfo(const std::string& title) {
        const int info = NewObject();
        StartObject(info);
        m_out = "<</Title<FEFF";
        for (char16_t c :
             QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toStdU16String())
            AppendHex4(m_out, c);
        m_out += ">>>\nendobj\n";
        Write(m_out);
        return info;
    }

    // Object 3: the fonts every page may use.
    void WriteResources() {
        StartObject(3);
        m_out = "<</Font<<";
        for (const auto& face : m_faces)
            if (face->object) {
                m_out += "/F";
                AppendInt(m_out, face->index);
                m_out += ' ';
                AppendInt(m_out, face->object);
                m_out += " 0 R";
            }
        m_out += ">>/ProcSet[/PDF/Text]>>\nendobj\n";
        Write(m_out);
    }

    // Object 2: the pages in their order, all of the one paper size.
    void WritePageTree() {
        StartObject(2);
        m_out = "<</Type/Pages/MediaBox[0 0 ";
        AppendReal(m_out, m_width);
        m_out += ' ';
        AppendReal(m_out, m_height);
        m_out += "]/Count ";
        AppendInt(m_out, static_cast<long long>(m_pages.size()));
        m_out += "/Kids[";
        for (int page : m_pages) {
            AppendInt(m_out, page);
            m_out += " 0 R ";
        }
        m_out += "]>>\nendobj\n";
        Write(m_out);
    }

    // The cross-reference table and the trailer that points at it (and at the info, if any).
    void WriteTrailer(int info) {
        const long long xref = m_offset;
        m_out = "xref\n0 ";
        AppendInt(m_out, static_cast<long long>(m_xref.size()));
        m_out += "\n0000000000 65535 f \n";
        for (std::size_t n = 1; n < m_xref.size(); ++n) {
            char entry[21];
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", m_xref[n]);
            m_out += entry;
        }
        m_out += "trailer\n<</Size ";
        AppendInt(m_out, static_cast<long long>(m_xref.size()));
        m_out += "/Root 1 0 R";
        if (info) {
            m_out += "/Info ";
            AppendInt(m_out, info);
            m_out += " 0 R";
        }
        m_out += ">>\nstartxref\n";
        AppendInt(m_out, xref);
        m_out += "\n%%EOF\n";
        Write(m_out);
    }

    // Where the next text starts: a new text object at the first, a move from the last after.
    void MoveTextTo(int x, int baseline) {
        if (!m_inText) {
            m_content += "BT\n";
            m_inText = true;
            m_face = -1;
            m_content += "1 0 0 -1 ";
            AppendInt(m_content, x);
            m_content += ' ';
            AppendInt(m_content, baseline);
            m_content += " Tm";
        } else {
            AppendInt(m_content, x - m_lineX);
            m_content += ' ';
            AppendInt(m_content, m_lineY - baseline);
            m_content += " Td";
        }
        m_lineX = x;
        m_lineY = baseline;
    }

    // Printable ASCII all from one face and not emboldened: the common case.
    bool PlainAscii(const TextFont& font, std::string_view utf8) const {
        const auto lead = static_cast<unsigned char>(utf8[0]);
        const int leadFace = lead < 128 ? font.ascii[lead].face : -1;
        bool ascii = leadFace >= 0 && !Emboldened(font, leadFace);
        for (std::size_t i = 1; ascii && i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            ascii = c < 128 && font.ascii[c].face == leadFace;
        }
        return ascii;
    }

    void ShowAscii(TextFont& font, std::string_view utf8) {
        const GlyphRef& first = font.ascii[static_cast<unsigned char>(utf8[0])];
        SelectFace(font, first.face);
        FontFace& face = *m_faces[static_cast<std::size_t>(first.face)];
        if (face.oneByte) {
            // The characters themselves: a string of one byte a glyph.
            m_content += '(';
            for (char ch : utf8) {
                const auto c = static_cast<unsigned char>(ch);
                face.used[font.ascii[c].gid] = 1;
                face.asciiGlyph[c] = static_cast<std::uint16_t>(font.ascii[c].gid);
                if (ch == '(' || ch == ')' || ch == '\\')
                    m_content += '\\';
                m_content += ch;
            }
            m_content += ")Tj\n";
            return;
        }
        m_content += '<';
        for (char ch : utf8) {
            const GlyphRef& g = font.ascii[static_cast<unsigned char>(ch)];
            face.Use(g.gid, g.c);
            AppendHex4(m_content, g.gid);
        }
        m_content += ">Tj\n";
    }

    // The text's glyphs, each from the first face that has it, looked up once per text.
    const std::vector<GlyphRef>& Shaped(TextFont& font, std::string_view utf8) {
        auto it = font.shaped.find(std::string(utf8));
        if (it == font.shaped.end()) {
            std::vector<GlyphRef> glyphs;
            const QString text =
                QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
            for (char32_t c : text.toUcs4())
                if (c >= 32)
                    glyphs.push_back(c < 128 ? font.ascii[c] : Find(font, c));
            it = font.shaped.emplace(std::string(utf8), std::move(glyphs)).first;
        }
        return it->second;
    }

    // Glyphs first … end−1 of one face in one show operator; an emboldened face shows them
    // twice.
    void ShowRun(const TextFont& font, const std::vector<GlyphRef>& glyphs, std::size_t first,
                 std::size_t end) {
        const int f = glyphs[first].face;
        SelectFace(font, f);
        FontFace& face = *m_faces[static_cast<std::size_t>(f)];
        std::string codes = "<";
        long long width = 0;
        for (std::size_t k = first; k < end; ++k) {
            face.Use(glyphs[k].gid, glyphs[k].c);
            AppendHex4(codes, face.oneByte ? 0x8000 + glyphs[k].gid : glyphs[k].gid);
            width += face.Width(glyphs[k].gid);
        }
        codes += '>';
        if (Emboldened(font, f)) {
            // Again a fortieth of the size to the left, then back where the first ended; the
            // copy has no text of its own, so readers find the text once.
            m_content += codes + "Tj/Span<</ActualText()>>BDC[";
            AppendInt(m_content, width + kBoldShift);
            m_content += "]TJ" + codes + "Tj[";
            AppendInt(m_content, -kBoldShift);
            m_content += "]TJ EMC\n";
        } else {
            m_content += codes + "Tj\n";
        }
    }

    std::FILE* m_file = nullptr;
    long long m_offset = 0;
    std::vector<long long> m_xref;
    std::vector<int> m_pages;
    double m_width = 0, m_height = 0, m_scale = 1;
    std::string m_content, m_out;
    z_stream m_zlib[2] = {}; // pages, fonts
    bool m_zlibReady[2] = {false, false};
    std::vector<char> m_packed;

    bool m_inText = false;
    int m_face = -1, m_size = 0;
    double m_spacing = 0; // the character spacing in force on the page
    int m_lineX = 0, m_lineY = 0;
    COLORREF m_fill = CLR_INVALID, m_stroke = CLR_INVALID;
    int m_lineWidth = -1;

    std::vector<std::unique_ptr<FontFace>> m_faces;
    std::map<QString, int> m_faceIds;
    std::vector<std::unique_ptr<TextFont>> m_texts;
    std::unordered_map<const void*, int> m_fontIds;

    void Write(std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), m_file);
        m_offset += static_cast<long long>(text.size());
    }
    int NewObject() {
        m_xref.push_back(0);
        return static_cast<int>(m_xref.size()) - 1;
    }
    void StartObject(int n) {
        m_xref[static_cast<std::size_t>(n)] = m_offset;
        std::string head;
        AppendInt(head, n);
        head += " 0 obj\n";
        Write(head);
    }
    // A compressed stream object (a page's, or a font's at a stronger level); extra goes into its
    // dictionary. One compressor of each kind serves every stream: setting one up costs more
    // than a page's content.
    void WriteStream(int n, std::string_view data, bool font, const std::string& extra) {
        const int kind = font ? 1 : 0;
        z_stream& z = m_zlib[kind];
        std::string_view zlib = data;
        bool packed = false;
        if (m_zlibReady[kind] && deflateReset(&z) == Z_OK) {
            m_packed.resize(deflateBound(&z, static_cast<uLong>(data.size())));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = static_cast<uInt>(data.size());
            z.next_out = reinterpret_cast<Bytef*>(m_packed.data());
            z.avail_out = static_cast<uInt>(m_packed.size());
            if (deflate(&z, Z_FINISH) == Z_STREAM_END) {
                zlib = std::string_view(m_packed.data(), z.total_out);
                packed = true;
            }
        }
        StartObject(n);
        std::string dict = packed ? "<</Filter/FlateDecode/Length " : "<</Length ";
        AppendInt(dict, static_cast<long long>(zlib.size()));
        dict += extra;
        dict += ">>\nstream\n";
        Write(dict);
        Write(zlib);
        Write("\nendstream\nendobj\n");
    }

    void EndText() {
        if (m_inText) {
            m_content += "ET\n";
            m_inText = false;
        }
    }
    void SetFill(COLORREF colour) {
        if (colour != m_fill) {
            AppendColour(m_content, colour, " rg\n");
            m_fill = colour;
        }
    }
    void SelectFace(const TextFont& font, int face) {
        const int size = font.size;
        const double spacing = face == font.chain.front() ? font.spacing : 0;
        if (spacing != m_spacing) {
            m_content += ' ';
            AppendReal(m_content, spacing);
            m_content += " Tc";
            m_spacing = spacing;
        }
        if (face == m_face && size == m_size)
            return;
        FontFace& f = *m_faces[static_cast<std::size_t>(face)];
        if (!f.object)
            f.object = NewObject();
        m_content += "/F";
        AppendInt(m_content, f.index);
        m_content += ' ';
        AppendInt(m_content, size);
        m_content += " Tf";
        m_face = face;
        m_size = size;
    }

    // The face of a raw font, added on first sight; -1 for one without TrueType outlines.
    int FaceOf(const QRawFont& raw) {
        if (!raw.isValid())
            return -1;
        const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName() +
                            QLatin1Char('\n') + QString::number(raw.weight());
        if (const auto it = m_faceIds.find(key); it != m_faceIds.end())
            return it->second;
        auto face = std::make_unique<FontFace>(raw);
        int id = -1;
        if (face->trueType) {
            face->index = static_cast<int>(m_faces.size());
            m_faces.push_back(std::move(face));
            id = static_cast<int>(m_faces.size()) - 1;
        }
        m_faceIds.emplace(key, id);
        return id;
    }
    // The toolkit's advance less the one the font's widths give, for a first face whose ASCII
    // glyphs all advance alike (and that is not emboldened); 0 else.
    double FixedPitchSpacing(const TextFont& text, const QFont& font) const {
        const int first = text.chain.front();
        if (Emboldened(text, first) || text.ascii['0'].face != first)
            return 0;
        const FontFace& face = *m_faces[static_cast<std::size_t>(first)];
        const int advance = face.Width(text.ascii['0'].gid);
        for (char32_t c = 32; c < 127; ++c)
            if (text.ascii[c].face == first && face.Width(text.ascii[c].gid) != advance)
                return 0;
        const double toolkit = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
        const double spacing = toolkit - advance * text.size / 1000.0;
        return std::abs(spacing) < 0.01 * text.size ? spacing : 0; // a rounding, not a face
    }
    // The first face of the font that has the character; the first face's missing glyph else.
    static bool Emboldened(const TextFont& font, int face) {
        return std::find(font.emboldened.begin(), font.emboldened.end(), face) !=
               font.emboldened.end();
    }
    GlyphRef Find(const TextFont& font, char32_t c) const {
        for (int f : font.chain)
            if (const quint32 gid = m_faces[static_cast<std::size_t>(f)]->Glyph(c))
                return GlyphRef{f, gid, c};
        return GlyphRef{font.chain.front(), 0, c};
    }

    void WriteFont(const FontFace& f);
    void WriteType0Font(const std::string& name, int encoding, int cid, int toUnicode);
    void WriteCidFont(const FontFace& f, const std::string& name, int cid, int descriptor);
    void WriteFontDescriptor(const FontFace& f, const std::string& name, int descriptor, int file);
    void WriteFontFile(const FontFace& f, int file);
};

// Where glyph gid's outline starts in the font's glyf table.
std::uint32_t GlyphOffset(const FontFace& f, int gid) {
    return S16(f.head, 50) != 0 ? U32(f.loca, 4 * gid) : 2 * U16(f.loca, 2 * gid);
}

// The glyphs the subset keeps: those used, glyph 0, and the parts of composite glyphs.
std::vector<std::uint8_t> KeptGlyphs(const FontFace& f) {
    std::vector<std::uint8_t> keep(f.used.begin(), f.used.end());
    keep[0] = 1;
    std::vector<int> todo;
    for (int gid = 0; gid < f.glyphs; ++gid)
        if (keep[static_cast<std::size_t>(gid)])
            todo.push_back(gid);
    while (!todo.empty()) { // components of composite glyphs
        const int gid = todo.back();
        todo.pop_back();
        const qsizetype start = GlyphOffset(f, gid), end = GlyphOffset(f, gid + 1);
        if (end - start < 10 || S16(f.glyf, start) >= 0)
            continue;
        qsizetype at = start + 10;
        for (unsigned flags = 0x20; (flags & 0x20) && at + 4 <= end;) {
            flags = U16(f.glyf, at);
            const int component = static_cast<int>(U16(f.glyf, at + 2));
            if (component < f.glyphs && !keep[static_cast<std::size_t>(component)]) {
                keep[static_cast<std::size_t>(component)] = 1;
                todo.push_back(component);
            }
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
    QByteArray glyf, loca(4 * (f.glyphs + 1), '\0');
    for (int gid = 0; gid < f.glyphs; ++gid) {
        Put32(loca, 4 * gid, static_cast<std::uint32_t>(glyf.size()));
        const qsizetype start = GlyphOffset(f, gid), end = GlyphOffset(f, gid + 1);
        if (keep[static_cast<std::size_t>(gid)] && end > start && end <= f.glyf.size()) {
            glyf.append(f.glyf.constData() + start, end - start);
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    Put32(loca, 4 * f.glyphs, static_cast<std::uint32_t>(glyf.size()));
    return {glyf, loca};
}

// A TrueType file of the tables, in their order, each with its check sum.
QByteArray FontFile(const std::vector<std::pair<QByteArray, QByteArray>>& tables) {
    const auto count = static_cast<unsigned>(tables.size());
    unsigned power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray file(12 + 16 * static_cast<qsizetype>(count), '\0');
    Put32(file, 0, 0x00010000);
    Put16(file, 4, count);
    Put16(file, 6, power * 16);
    Put16(file, 8, log);
    Put16(file, 10, count * 16 - power * 16);
    for (unsigned i = 0; i < count; ++i) {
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

// The font file with only the used glyphs' outlines (and the parts of composite glyphs); glyph
// ids and metrics stay as they are.
QByteArray SubsetTrueType(const FontFace& f) {
    const auto [glyf, loca] = KeptOutlines(f, KeptGlyphs(f));
    QByteArray head = f.head;
    Put32(head, 8, 0);  // checkSumAdjustment: no reader needs it
    Put16(head, 50, 1); // long loca offsets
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

// A PostScript name: letters and digits of the face's names.
std::string BaseName(const FontFace& f) {
    std::string name;
    for (const QString& part : {f.raw.familyName(), f.raw.styleName()}) {
        if (!name.empty())
            name += '-';
        for (QChar c : part)
            if (c.unicode() < 128 && c.isLetterOrNumber())
                name += static_cast<char>(c.unicode());
    }
    return name.size() > 1 ? name : "Font";
}

// A subset's name: six capitals of its own, then the face's.
std::string SubsetName(const FontFace& f) {
    std::string name = "QMX";
    for (int k = 0, n = f.index; k < 3; ++k, n /= 26)
        name += static_cast<char>('A' + n % 26);
    return name + '+' + BaseName(f);
}

// Entries of a CMap in blocks of at most a hundred.
void AppendCMapBlocks(std::string& cmap, const std::vector<std::string>& entries,
                      const char* kind) {
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        AppendInt(cmap, static_cast<long long>(n));
        cmap += std::string(" begin") + kind + "\n";
        for (std::size_t k = i; k < i + n; ++k)
            cmap += entries[k];
        cmap += std::string("end") + kind + "\n";
    }
}

const char* CodeSpace(const FontFace& f) {
    return f.oneByte ? "2 begincodespacerange\n<00><7F>\n<8000><FFFF>\nendcodespacerange\n"
                     : "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
}

// The encoding of a font whose ASCII glyphs are one byte: <00>..<7F> the ASCII characters,
// <8000> and up the glyph ids.
std::string OneByteEncodingCMap(const FontFace& f, const std::string& name) {
    std::string cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                       "def\n/CMapName/QMX-" +
                       name.substr(0, 6) + " def\n/CMapType 1 def\n";
    cmap += CodeSpace(f);
    std::vector<std::string> ranges, chars;
    for (int high = 0; high * 256 < f.glyphs; ++high) {
        std::string entry = "<";
        AppendHex4(entry, static_cast<unsigned>(0x8000 + high * 256));
        entry += "><";
        AppendHex4(entry, static_cast<unsigned>(0x8000 + high * 256 + 255));
        entry += '>';
        AppendInt(entry, high * 256);
        ranges.push_back(entry + "\n");
    }
    for (unsigned c = 0; c < 128; ++c)
        if (f.asciiGlyph[c]) {
            std::string entry = "<";
            AppendHex4(entry, c);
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

// The text of each code, so that readers find and copy it.
std::string ToUnicodeCMap(const FontFace& f) {
    std::string cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                       "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n";
    cmap += CodeSpace(f);
    std::vector<std::string> entries;
    for (unsigned c = 0; c < 128; ++c)
        if (f.asciiGlyph[c]) {
            std::string entry = "<";
            AppendHex4(entry, c);
            entry.erase(1, 2);
            entry += "><";
            AppendHex4(entry, c);
            entries.push_back(entry + ">\n");
        }
    for (int g = 0; g < f.glyphs; ++g) {
        const auto gid = static_cast<unsigned>(g);
        if (!f.used[gid] || !f.unicode[gid])
            continue;
        char32_t c = f.unicode[gid];
        std::string entry = "<";
        AppendHex4(entry, f.oneByte ? 0x8000 + gid : gid);
        entry += "><";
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

void PdfDocument::WriteType0Font(const std::string& name, int encoding, int cid, int toUnicode) {
    m_out = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding";
    if (encoding) {
        m_out += ' ';
        AppendInt(m_out, encoding);
        m_out += " 0 R";
    } else {
        m_out += "/Identity-H";
    }
    m_out += "/DescendantFonts[";
    AppendInt(m_out, cid);
    m_out += " 0 R]/ToUnicode ";
    AppendInt(m_out, toUnicode);
    m_out += " 0 R>>\nendobj\n";
    Write(m_out);
}

void PdfDocument::WriteCidFont(const FontFace& f, const std::string& name, int cid,
                               int descriptor) {
    StartObject(cid);
    m_out = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
            "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    AppendInt(m_out, descriptor);
    m_out += " 0 R/CIDToGIDMap/Identity/W[";
    for (int gid = 0; gid < f.glyphs; ++gid) {
        if (!f.used[static_cast<std::size_t>(gid)])
            continue;
        AppendInt(m_out, gid);
        m_out += '[';
        AppendInt(m_out, f.Width(static_cast<unsigned>(gid)));
        m_out += "]";
    }
    m_out += "]>>\nendobj\n";
    Write(m_out);
}

void PdfDocument::WriteFontDescriptor(const FontFace& f, const std::string& name, int descriptor,
                                      int file) {
    auto scaled = [&](int v) { return static_cast<long long>(v) * 1000 / f.unitsPerEm; };
    StartObject(descriptor);
    m_out = "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[";
    for (int at : {36, 38, 40, 42}) {
        AppendInt(m_out, scaled(S16(f.head, at)));
        m_out += at == 42 ? "]" : " ";
    }
    m_out += "/ItalicAngle 0/Ascent ";
    AppendInt(m_out, scaled(S16(f.hhea, 4)));
    m_out += "/Descent ";
    AppendInt(m_out, scaled(S16(f.hhea, 6)));
    m_out += "/CapHeight ";
    AppendInt(m_out, scaled(S16(f.hhea, 4)));
    m_out += "/StemV 80/FontFile2 ";
    AppendInt(m_out, file);
    m_out += " 0 R>>\nendobj\n";
    Write(m_out);
}

void PdfDocument::WriteFontFile(const FontFace& f, int file) {
    const QByteArray subset = SubsetTrueType(f);
    std::string length1 = "/Length1 ";
    AppendInt(length1, subset.size());
    WriteStream(file, std::string_view(subset.constData(), static_cast<std::size_t>(subset.size())),
                true, length1);
}

// The font as a Type 0 font over a CID font of its subset, with its descriptor, file, encoding
// (one-byte ASCII fonts) and text map.
void PdfDocument::WriteFont(const FontFace& f) {
    const std::string name = SubsetName(f);
    const int cid = NewObject(), descriptor = NewObject(), file = NewObject(),
              toUnicode = NewObject();
    StartObject(f.object);
    const int encoding = f.oneByte ? NewObject() : 0;
    WriteType0Font(name, encoding, cid, toUnicode);
    WriteCidFont(f, name, cid, descriptor);
    WriteFontDescriptor(f, name, descriptor, file);
    WriteFontFile(f, file);
    if (encoding)
        WriteStream(encoding, OneByteEncodingCMap(f, name), true,
                    "/Type/CMap/CMapName/QMX-" + name.substr(0, 6) +
                        "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)"
                        "/Supplement 0>>");
    WriteStream(toUnicode, ToUnicodeCMap(f), true, "");
}

// A device context on the document's page in hand.
class CPdfPageDC : public CDC {
public:
    explicit CPdfPageDC(PdfPage& page) { AttachPdfPage(*this, &page); }
    ~CPdfPageDC() override { AttachPdfPage(*this, nullptr); }
};

} // namespace

bool WritePdf(const std::string& path, PaperSize paper, CPrintInfo& info,
              const PrintCallbacks& callbacks, const std::string& title,
              const std::function<bool(UINT)>& progress) {
    const CRect area = PdfPageRect(paper); // and the toolkit, for the fonts
    const QSizeF points =
        QPageSize(paper == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4).sizePoints();
    const std::string temporary = path + ".part";
    PdfDocument document;
    if (!document.Open(temporary, points, kPdfPageDpi / 72.0))
        return false;
    CPdfPageDC dc(document);
    document.BeginPage();
    const bool complete = SendPageLoop(dc, area, info, callbacks, progress, [&] {
        document.EndPage();
        document.BeginPage();
        return true;
    });
    document.EndPage();
    std::error_code error;
    if (!document.Finish(title) || !complete) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace platform
