// The program's own PDF output against the toolkit's: the same page drawn through both, read back
// with poppler (pdftotext, pdffonts, pdftoppm). Its texts must read back as drawn, in embedded
// fonts, and look as the toolkit's do, ink for ink, line by line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pdf/pdf_writer.h"
#include "platform/ui/framework.h"
#include "support/capture.h"

namespace {

namespace fs = std::filesystem;

// A page in grey levels as pdftoppm renders it at 100 dots per inch.
struct Grey {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool Ink(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)] < 128; }
};
Grey Render(const std::string& pdf, const std::string& prefix) {
    std::system(
        ("pdftoppm -r 100 -gray -singlefile '" + pdf + "' '" + prefix + "' 2>/dev/null").c_str());
    Grey g;
    if (!ReadNetpbm(prefix + ".pgm", "P5", 1, g.width, g.height, g.pixels))
        return Grey{};
    return g;
}

// The ink of a band of rows between two columns: how much, and from where to where across.
struct Ink {
    int count = 0, left = -1, right = -1;
};
Ink InkOf(const Grey& g, int top, int bottom, int from = 0, int to = 1 << 20) {
    Ink ink;
    for (int y = top; y < bottom && y < g.height; ++y)
        for (int x = from; x < to && x < g.width; ++x)
            if (g.Ink(x, y)) {
                ++ink.count;
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

// Texts of every kind the report prints: a PDF string's special signs, a sign from the
// fallback face, Chinese, letters built from parts (accents), and a batch of table cells.
const std::vector<std::string> kLines = {
    "Temperature (\xC2\xB0"
    "C) a\\b (x))",
    "\xE6\xB8\xA9\xE5\xBA\xA6(\xE2\x84\x83) \xE6\xBA\xA2\xE5\x87\xBA 12.5",
    "\xC3\x84\xC3\x96\xC3\x9C \xC3\xA9\xC3\xA8 Z\xC3\xBCrich",
};
constexpr int kLineStep = 300; // device units between the lines' tops
constexpr int kTop = 600;

void DrawPage(CDC& dc) {
    CFont font, small;
    font.CreateFont(-100, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
    small.CreateFont(-60, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
    CFont* previous = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    for (std::size_t i = 0; i < kLines.size(); ++i)
        dc.TextOut(400, kTop + static_cast<int>(i) * kLineStep, kLines[i]);
    dc.SelectObject(&small);
    CTextBatch batch;
    for (int k = 0; k < 6; ++k)
        batch.Add(400 + 500 * k, kTop + 3 * kLineStep, k % 2 ? "-100.0" : "999.9");
    dc.DrawTextBatch(batch);
    // A frame of two-unit rules around the texts.
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    dc.SelectObject(&pen);
    const CPoint frame[] = {{300, 500}, {4000, 500}, {4000, 1800}, {300, 1800}, {300, 500}};
    const DWORD counts[] = {5};
    dc.PolyPolyline(frame, counts, 1);
    dc.SelectObject(previous);
    font.DeleteObject();
    small.DeleteObject();
    pen.DeleteObject();
}

class OwnPdf : public ::testing::Test {
protected:
    fs::path m_dir = fs::temp_directory_path() / ("qmx-ownpdf-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(m_dir); }
    void TearDown() override {
        if (!std::getenv("KEEP"))
            fs::remove_all(m_dir);
    }
    std::string Path(const char* name) const { return (m_dir / name).string(); }
};

TEST_F(OwnPdf, TextsReadBackInEmbeddedFontsAndLookAsTheToolkitsPage) {
    CPrintInfo info;
    info.SetMaxPage(1);
    platform::PrintCallbacks callbacks;
    callbacks.page = [](CDC* dc, CPrintInfo*) { DrawPage(*dc); };
    const std::string own = Path("own.pdf"), toolkit = Path("toolkit.pdf");
    ASSERT_TRUE(platform::WritePdf(own, PaperSize::A4, info, callbacks));
    ASSERT_TRUE(platform::PrintToPdf(toolkit, PaperSize::A4, info, callbacks));

    const std::string text = Capture("pdftotext -layout '" + own + "' - 2>/dev/null");
    for (const std::string& line : kLines)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // The batch's six cells, each on its own.
    auto count = [&](const std::string& word) {
        int n = 0;
        for (std::size_t at = text.find(word); at != std::string::npos;
             at = text.find(word, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("999.9"), 3) << text;
    EXPECT_EQ(count("-100.0"), 3) << text;

    // Every font embedded, as a subset, with its Unicode map.
    const std::string fonts = Capture("pdffonts '" + own + "' 2>/dev/null");
    int listed = 0;
    std::size_t at = fonts.find("-\n");
    for (std::size_t end;
         at != std::string::npos && (end = fonts.find('\n', at + 2)) != std::string::npos;
         at = end) {
        const std::string row = fonts.substr(at + 2, end - at - 2);
        if (row.empty())
            break;
        ++listed;
        EXPECT_NE(row.find("yes yes yes"), std::string::npos) << row;
    }
    EXPECT_GE(listed, 2) << fonts; // the fixed face and the Chinese one at least

    // The same ink in each band of text as the toolkit's page, and in the same place.
    const Grey a = Render(own, Path("own")), b = Render(toolkit, Path("toolkit"));
    ASSERT_GT(a.width, 0);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const double px = 100.0 / 600.0;
    for (int band = 0; band < 4; ++band) {
        const int top = static_cast<int>((kTop + band * kLineStep - 20) * px);
        const int bottom = static_cast<int>((kTop + band * kLineStep + 140) * px);
        // Inside the frame's sides.
        const int from = static_cast<int>(310 * px), to = static_cast<int>(3990 * px);
        const Ink mine = InkOf(a, top, bottom, from, to), theirs = InkOf(b, top, bottom, from, to);
        ASSERT_GT(theirs.count, 100) << band;
        EXPECT_NEAR(mine.count, theirs.count, theirs.count * 0.12) << band;
        EXPECT_NEAR(mine.left, theirs.left, 2) << band;
        EXPECT_NEAR(mine.right, theirs.right, 3) << band;
    }
    // The frame's rules.
    for (const Grey* g : {&a, &b})
        EXPECT_GT(InkOf(*g, static_cast<int>(500 * px) - 1, static_cast<int>(500 * px) + 2).count,
                  static_cast<int>(3600 * px));
}

TEST_F(OwnPdf, PagesOnThePaperTitledAndNoFileWhenStoppedOrUnwritable) {
    CPrintInfo info;
    info.SetMaxPage(3);
    std::vector<CRect> rects;
    platform::PrintCallbacks callbacks;
    callbacks.page = [&](CDC* dc, CPrintInfo* page) {
        rects.push_back(page->m_rectDraw);
        dc->TextOut(100, 100, "page " + std::to_string(page->m_nCurPage));
    };
    const std::string pdf = Path("letter.pdf");
    ASSERT_TRUE(platform::WritePdf(pdf, PaperSize::Letter, info, callbacks,
                                   "rec (2) \xE6\xB8\xA9\xE5\xBA\xA6"));
    const std::string facts = Capture("pdfinfo '" + pdf + "' 2>/dev/null");
    EXPECT_NE(facts.find("Title:           rec (2) \xE6\xB8\xA9\xE5\xBA\xA6\n"), std::string::npos)
        << facts;
    EXPECT_NE(facts.find("Pages:           3"), std::string::npos) << facts;
    EXPECT_NE(facts.find("612 x 792"), std::string::npos) << facts;
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], CRect(0, 0, 5100, 6600)); // 8.5 × 11 inches at 600 dots per inch
    EXPECT_NE(Capture("pdftotext -f 3 -l 3 '" + pdf + "' -").find("page 3"), std::string::npos);

    // Cancel after the first page: no file, not even the part written.
    const std::string stopped = Path("stopped.pdf");
    EXPECT_FALSE(platform::WritePdf(stopped, PaperSize::A4, info, callbacks, {},
                                    [](UINT page) { return page < 1; }));
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_FALSE(fs::exists(stopped + ".part"));
    const std::string bad = Path("missing/x.pdf");
    EXPECT_FALSE(platform::WritePdf(bad, PaperSize::A4, info, callbacks));
    EXPECT_FALSE(fs::exists(bad));
}

} // namespace
