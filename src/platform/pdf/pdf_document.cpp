// The file's objects: header, page objects, fonts, resources, page tree, cross-reference table.
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/pdf/pdf_document_p.h"

namespace platform::pdf {
namespace {

// Page contents compress fast at this level and still come out smaller than the toolkit's.
constexpr int kContentLevel = 1;
// Font streams are written once per document, so they can afford a slower, stronger level than
// page contents.
constexpr int kFontLevel = 6;

} // namespace

// Index 0 compresses page contents and index 1 fonts. A compressor that fails to initialise is not
// fatal: WriteStream then writes its streams uncompressed.
PdfDocument::PdfDocument() {
    for (int i = 0; i < 2; ++i)
        m_zlibReady[i] = deflateInit(&m_zlib[i], i == 0 ? kContentLevel : kFontLevel) == Z_OK;
}

PdfDocument::~PdfDocument() {
    if (m_file)
        std::fclose(m_file);
    for (int i = 0; i < 2; ++i)
        if (m_zlibReady[i])
            deflateEnd(&m_zlib[i]);
}

// m_scale converts the caller's units to PDF points. For example, 20 units per point gives 0.05.
bool PdfDocument::Open(const std::string& path, QSizeF points, double unitsPerPoint) {
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return false;
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
    m_width = points.width();
    m_height = points.height();
    m_scale = 1.0 / unitsPerPoint;
    // Index 0 is the cross-reference table's free entry, and objects 1–3 are reserved so pages can
    // refer to them before they are written. NewObject therefore hands out 4 onward.
    m_xref.assign(4, 0); // 1 catalog, 2 pages, 3 resources
    // The second header line is a comment of bytes above 127, as PDF recommends for files holding
    // binary data.
    Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    return true;
}

// Fonts must be written first, because they allocate objects through NewObject and the trailer
// counts every entry in m_xref. The resources then list the faces' objects. A face with object 0
// is not written.
bool PdfDocument::Finish(const std::string& title) {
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
    // fclose flushes the 1 MiB buffer, so write errors may only appear here. Both checks are
    // needed.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return written && closed;
}

// A title is encoded as FEFF followed by each UTF-16 unit as four hex digits. For example, "A"
// becomes <FEFF0041>. A character outside the BMP gives two units, its surrogate pair.
int PdfDocument::WriteInfo(const std::string& title) {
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

void PdfDocument::WriteResources() {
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

void PdfDocument::WritePageTree() {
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

// The table starts at the current offset, which startxref must give exactly. Object 0 is the head
// of the free list with generation 65535.
void PdfDocument::WriteTrailer(int info) {
    const long long xref = m_offset;
    m_out = "xref\n0 ";
    AppendInt(m_out, static_cast<long long>(m_xref.size()));
    m_out += "\n0000000000 65535 f \n";
    for (std::size_t n = 1; n < m_xref.size(); ++n) {
        char entry[21];
        // Each entry must be exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a
        // space, n, a space and a newline. That makes 20, plus the terminating NUL in the buffer
        // of 21.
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

// The entry for n must already exist, either reserved by Open or made by NewObject. The recorded
// offset is the byte where "n 0 obj" starts.
void PdfDocument::StartObject(int n) {
    m_xref[static_cast<std::size_t>(n)] = m_offset;
    std::string head;
    AppendInt(head, n);
    head += " 0 obj\n";
    Write(head);
}

// deflateReset reuses the compressor, so total_out counts only this stream. deflateBound sizes the
// buffer so that a single Z_FINISH call completes. Otherwise the raw data is written without
// /Filter.
void PdfDocument::WriteStream(int n, std::string_view data, bool font, const std::string& extra) {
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

// The caller must already have started the object, as WriteFont does. Without an encoding object,
// Identity-H makes each two-byte code a glyph id.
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

// Widths list only the used glyphs, one "gid[width]" each. For example, glyphs 3 and 5 of width
// 600 give "3[600]5[600]". Unused glyphs fall back to the font's default width.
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
    // Font units are converted to PDF's 1000 per em. For example, 1536 at 2048 units per em gives
    // 750.
    auto scaled = [&](int v) { return static_cast<long long>(v) * 1000 / f.unitsPerEm; };
    StartObject(descriptor);
    m_out = "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[";
    // The four signed values at bytes 36–42 of the TrueType head table are xMin, yMin, xMax and
    // yMax.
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
    // A FontFile2 stream needs Length1, the size of the uncompressed font program. Length alone
    // gives the compressed size.
    std::string length1 = "/Length1 ";
    AppendInt(length1, subset.size());
    WriteStream(file, std::string_view(subset.constData(), static_cast<std::size_t>(subset.size())),
                true, length1);
}

// The font as a Type 0 font over a CID font of its subset, with its descriptor, file, encoding
// (one-byte ASCII fonts) and text map.
void PdfDocument::WriteFont(const FontFace& f) {
    const std::string name = SubsetName(f);
    // The numbers of the font's dependent objects are taken before any of them is written, because
    // the Type 0 font refers to them first.
    const int cid = NewObject(), descriptor = NewObject(), file = NewObject(),
              toUnicode = NewObject();
    StartObject(f.object);
    const int encoding = f.oneByte ? NewObject() : 0;
    WriteType0Font(name, encoding, cid, toUnicode);
    WriteCidFont(f, name, cid, descriptor);
    WriteFontDescriptor(f, name, descriptor, file);
    WriteFontFile(f, file);
    // The CMap's name is built from the first six characters of the subset's name.
    if (encoding)
        WriteStream(encoding, OneByteEncodingCMap(f, name), true,
                    "/Type/CMap/CMapName/QMX-" + name.substr(0, 6) +
                        "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)"
                        "/Supplement 0>>");
    WriteStream(toUnicode, ToUnicodeCMap(f), true, "");
}

} // namespace platform::pdf
