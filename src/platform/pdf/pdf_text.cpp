// Texts on a page: each a positioning and show operators in the faces that have its glyphs,
// the toolkit's faces in its order of fallback.
#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/pdf_document_p.h"

namespace platform::pdf {
namespace {

// A face lighter than the font asked for is drawn twice, the second time this many thousandths
// of the size to the left.
constexpr int kBoldShift = 25;

} // namespace

// The first call for a key builds its TextFont; later calls return the same id without looking at
// font.
int PdfDocument::FontId(const QFont& font, const void* key) {
    if (const auto it = m_fontIds.find(key); it != m_fontIds.end())
        return it->second;
    auto text = std::make_unique<TextFont>();
    text->size = std::max(1, font.pixelSize());
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    // The toolkit's last resorts: signs from DejaVu Sans, Chinese from WenQuanYi Micro Hei.
    families << QStringLiteral("DejaVu Sans") << QStringLiteral("WenQuanYi Micro Hei");
    // Each family is resolved alone; one the system substitutes, whose face reports another family
    // name, is skipped, as are faces FaceOf rejects and faces already in the chain.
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
            // A request of DemiBold or heavier on a face whose usWeightClass is lighter, say Bold
            // on a 400 face, is drawn twice.
            if (font.weight() >= QFont::DemiBold &&
                m_faces[static_cast<std::size_t>(face)]->weight < QFont::DemiBold)
                text->emboldened.push_back(face);
        }
    }
    // With no named family found, the toolkit's own resolution of the font is the only face; if
    // that fails too the chain stays empty and Text draws nothing.
    if (text->chain.empty()) {
        const int face = FaceOf(QRawFont::fromFont(font));
        if (face >= 0)
            text->chain.push_back(face);
    }
    // Codes 32 to 126 only; the other slots keep face -1. Filled before FixedPitchSpacing, which
    // reads them.
    for (char32_t c = 32; c < 127; ++c)
        text->ascii[c] = Find(*text, c);
    text->spacing = FixedPitchSpacing(*text, font);
    m_texts.push_back(std::move(text));
    const int id = static_cast<int>(m_texts.size()) - 1;
    m_fontIds.emplace(key, id);
    return id;
}

void PdfDocument::Text(int fontId, COLORREF colour, int x, int baseline, std::string_view utf8) {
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
    // Splits the glyphs into maximal runs of one face; a run of face -1, such as U+007F whose
    // ascii slot was never filled, shows nothing.
    for (std::size_t i = 0; i < glyphs.size();) {
        std::size_t end = i;
        while (end < glyphs.size() && glyphs[end].face == glyphs[i].face)
            ++end;
        if (glyphs[i].face >= 0)
            ShowRun(font, glyphs, i, end);
        i = end;
    }
    // When every run was skipped the positioning operator still needs its line's end.
    if (m_content.back() != '\n')
        m_content += '\n';
}

// The first text after other drawing opens a text object with an absolute matrix whose -1 undoes
// the page's flip so glyphs stand upright; later ones move relative to the previous line's start,
// with y negated: from (10, 100) to (10, 120) writes "0 -20 Td".
void PdfDocument::MoveTextTo(int x, int baseline) {
    if (!m_inText) {
        m_content += "BT\n";
        m_inText = true;
        // Forces the next SelectFace to write its Tf inside the new text object.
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

// The fast path needs every byte below 128 and in the first byte's face, which must not be
// emboldened; any multi-byte UTF-8 or control byte sends the text to Shaped.
bool PdfDocument::PlainAscii(const TextFont& font, std::string_view utf8) const {
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const int leadFace = lead < 128 ? font.ascii[lead].face : -1;
    bool ascii = leadFace >= 0 && !Emboldened(font, leadFace);
    for (std::size_t i = 1; ascii && i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        ascii = c < 128 && font.ascii[c].face == leadFace;
    }
    return ascii;
}

void PdfDocument::ShowAscii(TextFont& font, std::string_view utf8) {
    const GlyphRef& first = font.ascii[static_cast<unsigned char>(utf8[0])];
    SelectFace(font, first.face);
    FontFace& face = *m_faces[static_cast<std::size_t>(first.face)];
    // A one-byte face records each character's glyph for its encoding CMap; other faces write
    // four-digit glyph ids and record text through Use.
    if (face.oneByte) {
        // The characters themselves: a string of one byte a glyph.
        m_content += '(';
        for (char ch : utf8) {
            const auto c = static_cast<unsigned char>(ch);
            face.used[font.ascii[c].gid] = 1;
            face.asciiGlyph[c] = static_cast<std::uint16_t>(font.ascii[c].gid);
            // Parenthesis and backslash delimit or escape a literal string, so they are escaped.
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

// Cached by the UTF-8 text in each TextFont; the returned reference stays valid as later
// insertions leave existing map elements in place. Characters below 32 are dropped.
const std::vector<GlyphRef>& PdfDocument::Shaped(TextFont& font, std::string_view utf8) {
    auto it = font.shaped.find(std::string(utf8));
    if (it == font.shaped.end()) {
        std::vector<GlyphRef> glyphs;
        const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        for (char32_t c : text.toUcs4())
            if (c >= 32)
                glyphs.push_back(c < 128 ? font.ascii[c] : Find(font, c));
        it = font.shaped.emplace(std::string(utf8), std::move(glyphs)).first;
    }
    return it->second;
}

// Codes are two-byte hex: 0x8000 + id in a one-byte face, keeping clear of the one-byte codes, the
// bare id otherwise. Width sums advances in thousandths of the size.
void PdfDocument::ShowRun(const TextFont& font, const std::vector<GlyphRef>& glyphs,
                          std::size_t first, std::size_t end) {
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
    // A positive TJ number moves left: after the first copy, width + 25 goes back to 25
    // thousandths left of the start, the copy ends 25 short, and -25 restores the end. Width 1500
    // moves back 1525.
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

void PdfDocument::SelectFace(const TextFont& font, int face) {
    const int size = font.size;
    // Character spacing belongs to the chain's first face only; any other face resets it to 0,
    // checked even when the face is unchanged.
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
    // A face's object number is allocated the first time it is shown.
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

// Faces are shared by family, style and weight; a face without TrueType outlines is cached as -1
// so it is not loaded again, and index equals the face's place in m_faces.
int PdfDocument::FaceOf(const QRawFont& raw) {
    if (!raw.isValid())
        return -1;
    const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName() + QLatin1Char('\n') +
                        QString::number(raw.weight());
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

double PdfDocument::FixedPitchSpacing(const TextFont& text, const QFont& font) const {
    const int first = text.chain.front();
    // Only when every printable ASCII glyph of the first face has the advance of '0'.
    if (Emboldened(text, first) || text.ascii['0'].face != first)
        return 0;
    const FontFace& face = *m_faces[static_cast<std::size_t>(first)];
    const int advance = face.Width(text.ascii['0'].gid);
    for (char32_t c = 32; c < 127; ++c)
        if (text.ascii[c].face == first && face.Width(text.ascii[c].gid) != advance)
            return 0;
    const double toolkit = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    // The toolkit's advance minus the face's rounded one, both in pixels: size 13 and advance 600
    // give 7.8; a toolkit advance of 7.8125 leaves 0.0125, below 0.13, so it is kept.
    const double spacing = toolkit - advance * text.size / 1000.0;
    return std::abs(spacing) < 0.01 * text.size ? spacing : 0; // a rounding, not a face
}

GlyphRef PdfDocument::Find(const TextFont& font, char32_t c) const {
    // The first face in the chain with a nonzero glyph; otherwise glyph 0 of the first face.
    for (int f : font.chain)
        if (const quint32 gid = m_faces[static_cast<std::size_t>(f)]->Glyph(c))
            return GlyphRef{f, gid, c};
    return GlyphRef{font.chain.front(), 0, c};
}

} // namespace platform::pdf
