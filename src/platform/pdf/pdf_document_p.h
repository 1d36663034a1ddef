// A PDF document being written: the file's objects, the content of the page in hand and the
// fonts its texts use. Its parts: pdf_document.cpp writes the objects, pdf_writer.cpp the pages'
// lines and fills, pdf_text.cpp the texts, pdf_fonts.cpp the font subsets.
#pragma once

#include <QFont>
#include <QRawFont>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include "platform/pdf/pdf_font_p.h"
#include "platform/pdf/pdf_syntax_p.h"
#include "platform/ui/pdf_page_p.h"

namespace platform::pdf {

class PdfDocument final : public PdfPage {
public:
    PdfDocument();
    ~PdfDocument() override;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool Open(const std::string& path, QSizeF points, double unitsPerPoint);
    void BeginPage();
    void EndPage();
    // Fonts, the page tree and the cross-reference table; false when the file is incomplete.
    bool Finish(const std::string& title);

    // PdfPage
    void Stroke(COLORREF colour, int width, const CPoint* points, std::size_t count) override;
    void Fill(COLORREF colour, int left, int top, int width, int height) override;
    int FontId(const QFont& font, const void* key) override;
    void Text(int fontId, COLORREF colour, int x, int baseline, std::string_view utf8) override;

private:
    // The document's title in UTF-16 with its byte order mark, so that any script shows; its
    // object.
    int WriteInfo(const std::string& title);
    // Object 3: the fonts every page may use.
    void WriteResources();
    // Object 2: the pages in their order, all of the one paper size.
    void WritePageTree();
    // The cross-reference table and the trailer that points at it (and at the info, if any).
    void WriteTrailer(int info);

    // Where the next text starts: a new text object at the first, a move from the last after.
    void MoveTextTo(int x, int baseline);
    // Printable ASCII all from one face and not emboldened: the common case.
    bool PlainAscii(const TextFont& font, std::string_view utf8) const;
    void ShowAscii(TextFont& font, std::string_view utf8);
    // The text's glyphs, each from the first face that has it, looked up once per text.
    const std::vector<GlyphRef>& Shaped(TextFont& font, std::string_view utf8);
    // Glyphs first … end−1 of one face in one show operator; an emboldened face shows them
    // twice.
    void ShowRun(const TextFont& font, const std::vector<GlyphRef>& glyphs, std::size_t first,
                 std::size_t end);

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
    void StartObject(int n);
    // A compressed stream object (a page's, or a font's at a stronger level); extra goes into its
    // dictionary. One compressor of each kind serves every stream: setting one up costs more
    // than a page's content.
    void WriteStream(int n, std::string_view data, bool font, const std::string& extra);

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
    void SelectFace(const TextFont& font, int face);

    // The face of a raw font, added on first sight; -1 for one without TrueType outlines.
    int FaceOf(const QRawFont& raw);
    // The toolkit's advance less the one the font's widths give, for a first face whose ASCII
    // glyphs all advance alike (and that is not emboldened); 0 else.
    double FixedPitchSpacing(const TextFont& text, const QFont& font) const;
    static bool Emboldened(const TextFont& font, int face) {
        return std::find(font.emboldened.begin(), font.emboldened.end(), face) !=
               font.emboldened.end();
    }
    // The first face of the font that has the character; the first face's missing glyph else.
    GlyphRef Find(const TextFont& font, char32_t c) const;

    void WriteFont(const FontFace& f);
    void WriteType0Font(const std::string& name, int encoding, int cid, int toUnicode);
    void WriteCidFont(const FontFace& f, const std::string& name, int cid, int descriptor);
    void WriteFontDescriptor(const FontFace& f, const std::string& name, int descriptor, int file);
    void WriteFontFile(const FontFace& f, int file);
};

} // namespace platform::pdf
