// Device contexts on images: the line rule, inverted lines, fills, block copies, text and PNG
// output, read back through the context's own pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/ui/dc.h"

namespace {

// A new bitmap is all black, so CountNot(kBlack) counts the pixels a test has drawn.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory context with a bitmap selected into it, so drawing through dc lands in bitmap and can
// be read back pixel by pixel. The bitmap is made compatible with the context before it is
// selected.
struct Surface {
    CDC dc;
    CBitmap bitmap;
    Surface(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        dc.SelectObject(&bitmap);
    }
    int CountNot(COLORREF colour) const {
        int n = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                n += bitmap.GetPixel(x, y) != colour;
        return n;
    }
    // Walks this surface's size only, so other must be at least as large.
    bool SameAs(const Surface& other) const {
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                if (bitmap.GetPixel(x, y) != other.bitmap.GetPixel(x, y))
                    return false;
        return true;
    }
};

TEST(DeviceContext, NewBitmapIsBlackAndKeepsProgramColours) {
    Surface s(8, 8);
    EXPECT_EQ(s.CountNot(kBlack), 0);
    s.dc.SetPixel(3, 4, RGB(10, 20, 30));
    EXPECT_EQ(s.dc.GetPixel(3, 4), RGB(10, 20, 30));
    EXPECT_EQ(s.bitmap.Row(4)[3] & 0xFFFFFFu, 0x0A141Eu); // red high in the stored pixel
    // Column 8 is one past the last column of an 8-wide bitmap, so reads and writes outside the
    // picture give CLR_INVALID.
    EXPECT_EQ(s.dc.GetPixel(8, 0), CLR_INVALID);
    EXPECT_EQ(s.dc.SetPixel(-1, 0, kWhite), CLR_INVALID);
}

TEST(DeviceContext, LineLeavesOutItsLastPixel) {
    struct Case {
        int x0, y0, x1, y1;
        int count; // pixels drawn
    };
    // A line leaves out its end pixel, so the count is the larger of the x and y spans: (2,5) to
    // (8,5) covers x 2 to 7, six pixels, (1,1) to (3,9) covers eight rows, and a zero-length line
    // draws nothing.
    const Case cases[] = {
        {2, 5, 8, 5, 6}, {8, 5, 2, 5, 6}, {4, 1, 4, 9, 8}, {4, 9, 4, 1, 8},
        {0, 0, 5, 5, 5}, {5, 5, 0, 0, 5}, {1, 1, 3, 9, 8}, {3, 3, 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        Surface s(12, 12);
        CPen pen(PS_SOLID, 1, kWhite);
        s.dc.SelectObject(&pen);
        s.dc.MoveTo(c.x0, c.y0);
        s.dc.LineTo(c.x1, c.y1);
        EXPECT_EQ(s.CountNot(kBlack), c.count);
        EXPECT_EQ(s.dc.GetPixel(c.x1, c.y1), kBlack);
        if (c.count) {
            EXPECT_EQ(s.dc.GetPixel(c.x0, c.y0), kWhite);
        }
        // The current position moves to the end point even though that pixel was not drawn.
        EXPECT_EQ(s.dc.GetCurrentPosition().x, c.x1);
    }
}

TEST(DeviceContext, InvertedLinesRestoreAndShareCornersOnce) {
    Surface s(40, 40);
    // A fixed seed makes the random picture the same on every run.
    std::mt19937 random(3);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            s.dc.SetPixel(x, y, random() & 0xFFFFFF);
    Surface original(40, 40);
    // The untouched copy that the inverted drawing is compared against.
    original.dc.BitBlt(0, 0, 40, 40, &s.dc, 0, 0, SRCCOPY);
    ASSERT_TRUE(s.SameAs(original));

    const COLORREF before = s.dc.GetPixel(10, 30);
    // SetROP2 returns the previous mode, and a new context starts with R2_COPYPEN.
    EXPECT_EQ(s.dc.SetROP2(R2_NOT), R2_COPYPEN);
    s.dc.MoveTo(10, 5);
    // Since each line leaves out its last pixel, a shared corner is inverted once per pass, and a
    // second identical pass restores every pixel.
    s.dc.LineTo(10, 30); // the corner (10, 30) is drawn by the second line only
    s.dc.LineTo(35, 30);
    EXPECT_EQ(s.dc.GetPixel(10, 30), before ^ 0xFFFFFFu);
    EXPECT_EQ(s.dc.GetPixel(10, 20), original.dc.GetPixel(10, 20) ^ 0xFFFFFFu);
    s.dc.MoveTo(10, 5);
    s.dc.LineTo(10, 30);
    s.dc.LineTo(35, 30);
    EXPECT_TRUE(s.SameAs(original));
}

// The scan-line rasterizer against the general one, on lines in all directions, partly or
// wholly outside the picture, copying and inverting.
TEST(DeviceContext, FastLinesMatchTheGeneralRasterizer) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-60, 160);
    for (int rop : {R2_COPYPEN, R2_NOT}) {
        Surface fast(100, 80), slow(100, 80);
        // Both surfaces get the same lines, pens and mode, and only slow uses the general
        // rasterizer, so any pixel difference comes from the fast path.
        platform::SetSlowLines(slow.dc, true);
        CPen pen1(PS_SOLID, 1, RGB(200, 30, 90)), pen2(PS_SOLID, 1, RGB(20, 230, 40));
        for (Surface* s : {&fast, &slow})
            s->dc.SetROP2(rop);
        for (int n = 0; n < 3000; ++n) {
            int x0 = coordinate(random), y0 = coordinate(random);
            int x1 = coordinate(random), y1 = coordinate(random);
            // Every third line spans at most 3 pixels across and 10 down or up.
            if (n % 3 == 0) { // short lines, as curves mostly are
                x1 = x0 + static_cast<int>(random() % 7) - 3;
                y1 = y0 + static_cast<int>(random() % 21) - 10;
            }
            if (n == 0) { // far outside: clipped, not walked
                // The span of 4000000000 exceeds the int range, so this case checks how each
                // rasterizer handles coordinates that far out.
                x0 = -2000000000;
                x1 = 2000000000;
            }
            if (n == 1) { // far both ways, through the picture's corner
                x0 = y0 = -2000000000;
                x1 = y1 = 2000000000;
            }
            for (Surface* s : {&fast, &slow}) {
                s->dc.SelectObject(n % 2 ? &pen1 : &pen2);
                s->dc.MoveTo(x0, y0);
                s->dc.LineTo(x1, y1);
            }
        }
        EXPECT_TRUE(fast.SameAs(slow)) << "rop " << rop;
        // Guards against both surfaces drawing nothing, which would also compare equal.
        EXPECT_GT(fast.CountNot(kBlack), 1000);
    }
}

// Several polylines in one call draw what a MoveTo and LineTos per polyline draw, vertical runs
// (the chart's columns) included, and leave the current position alone.
TEST(DeviceContext, PolyPolylineDrawsAsMoveToAndLineTo) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(-20, 120);
    std::vector<CPoint> points;
    std::vector<DWORD> counts;
    for (int n = 0; n < 400; ++n) {
        // Counts 0 to 3; a polyline of 0 or 1 point draws nothing but still uses up its points.
        const DWORD count = random() % 4; // 0 and 1 point draw nothing
        counts.push_back(count);
        int x = coordinate(random), y = coordinate(random);
        for (DWORD i = 0; i < count; ++i) {
            points.push_back(CPoint{x, y});
            if (random() % 2 == 0)
                y += static_cast<int>(random() % 41) - 20; // vertical
            else
                x = coordinate(random), y = coordinate(random);
        }
    }
    for (int rop : {R2_COPYPEN, R2_NOT}) {
        Surface one(100, 80), each(100, 80);
        CPen pen(PS_SOLID, 1, RGB(200, 30, 90));
        for (Surface* s : {&one, &each}) {
            s->dc.SelectObject(&pen);
            s->dc.SetROP2(rop);
            // A start position that PolyPolyline must leave as it is, checked after the call.
            s->dc.MoveTo(7, 9);
        }
        EXPECT_TRUE(
            one.dc.PolyPolyline(points.data(), counts.data(), static_cast<int>(counts.size())));
        // Walks the same point array, taking count points per polyline, starting each with a
        // MoveTo.
        const CPoint* p = points.data();
        for (DWORD count : counts) {
            for (DWORD i = 0; i < count; ++i, ++p) {
                if (i == 0)
                    each.dc.MoveTo(p->x, p->y);
                else
                    each.dc.LineTo(p->x, p->y);
            }
        }
        EXPECT_TRUE(one.SameAs(each)) << "rop " << rop;
        EXPECT_GT(one.CountNot(kBlack), 1000);
        EXPECT_EQ(one.dc.GetCurrentPosition().x, 7);
        EXPECT_EQ(one.dc.GetCurrentPosition().y, 9);
    }
}

TEST(DeviceContext, FillRectangleAndBlockCopy) {
    Surface s(20, 20);
    CBrush brush(RGB(0, 0, 255));
    const CRect rect(2, 3, 6, 8);
    s.dc.FillRect(&rect, &brush);
    // CRect(2,3,6,8) fills columns 2 to 5 and rows 3 to 7, which is 4 by 5 pixels.
    EXPECT_EQ(s.CountNot(kBlack), 4 * 5); // right and bottom edges excluded
    EXPECT_EQ(s.dc.GetPixel(5, 7), RGB(0, 0, 255));
    EXPECT_EQ(s.dc.GetPixel(6, 7), kBlack);
    Surface t(20, 20);
    // Only a 10 by 10 part fits at (10,10); the blue block moves by 10 in each direction to
    // columns 12 to 15 and rows 13 to 17, all inside, so all 20 pixels arrive.
    t.dc.BitBlt(10, 10, 20, 20, &s.dc, 0, 0, SRCCOPY); // clipped to the target
    EXPECT_EQ(t.dc.GetPixel(12, 13), RGB(0, 0, 255));
    EXPECT_EQ(t.dc.GetPixel(2, 3), kBlack);
    EXPECT_EQ(t.CountNot(kBlack), 4 * 5);
}

TEST(DeviceContext, WidePensDrawThickLines) {
    Surface s(30, 30);
    // A 3-wide pen on the row y 15 also covers rows 14 and 16, while row 19 stays black.
    CPen pen(PS_SOLID, 3, kWhite);
    s.dc.SelectObject(&pen);
    s.dc.MoveTo(5, 15);
    s.dc.LineTo(25, 15);
    EXPECT_EQ(s.dc.GetPixel(15, 14), kWhite);
    EXPECT_EQ(s.dc.GetPixel(15, 16), kWhite);
    EXPECT_EQ(s.dc.GetPixel(15, 19), kBlack);
}

struct Box {
    // Starts inverted, so the first ink pixel sets all four sides; right stays -1 when nothing was
    // drawn, which the text test checks before comparing.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Box Ink(const Surface& s) {
    Box box;
    for (int y = 0; y < s.bitmap.Height(); ++y)
        for (int x = 0; x < s.bitmap.Width(); ++x)
            if (s.bitmap.GetPixel(x, y) != kBlack) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(DeviceContext, TextAlignsOnItsPoint) {
    CFont font;
    // A negative height asks for a character height of 20 pixels.
    font.CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_MODERN,
                    "Courier New");
    struct Case {
        UINT align;
        bool leftOfX, rightOfX, aboveY;
    };
    const Case cases[] = {
        {TA_LEFT | TA_TOP, false, true, false},
        {TA_RIGHT | TA_TOP, true, false, false},
        {TA_CENTER | TA_TOP, true, true, false},
        {TA_LEFT | TA_BOTTOM, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        Surface s(200, 100);
        s.dc.SelectObject(&font);
        s.dc.SetBkMode(TRANSPARENT);
        s.dc.SetTextColor(kWhite);
        s.dc.SetTextAlign(c.align);
        const CSize extent = s.dc.GetTextExtent("MWM");
        EXPECT_GE(extent.cy, 20);
        EXPECT_GT(extent.cx, 20);
        s.dc.TextOut(100, 50, "MWM");
        const Box ink = Ink(s);
        ASSERT_GE(ink.right, 0);
        // Each alignment puts the ink on given sides of the anchor (100, 50): right alignment
        // keeps all ink left of x, centring spans x, and bottom alignment keeps the ink above y.
        EXPECT_EQ(ink.left < 100, c.leftOfX);
        EXPECT_EQ(ink.right >= 100, c.rightOfX);
        EXPECT_EQ(ink.bottom < 50, c.aboveY);
        // The ink is never wider than the measured extent.
        EXPECT_LE(ink.right - ink.left + 1, extent.cx);
    }
}

TEST(DeviceContext, MissingFaceFallsBackToSerifOfTheSameSize) {
    CFont missing, serif;
    // A face name that does not exist; 120 tenths of a point is 12 points, which is 12 times 96
    // over 72, 16 pixels, on a 96-dpi surface.
    missing.CreatePointFont(120, "Thimes New Roman");
    serif.CreatePointFont(120, "DejaVu Serif");
    Surface s(300, 60);
    s.dc.SelectObject(&missing);
    const CSize a = s.dc.GetTextExtent("Temperature 20.0");
    s.dc.SelectObject(&serif);
    const CSize b = s.dc.GetTextExtent("Temperature 20.0");
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, b.cy);
    EXPECT_GE(a.cy, 16); // 12 points on a 96-dpi surface
    s.dc.SelectObject(&missing);
    s.dc.SetTextColor(kWhite);
    s.dc.SetBkColor(RGB(0, 0, 255));
    EXPECT_TRUE(s.dc.TextOut(5, 5, "20.0"));
    EXPECT_EQ(s.dc.GetPixel(6, 6), RGB(0, 0, 255)); // opaque background by default
}

TEST(DeviceContext, MissingFaceAskedWithFixedPitchFallsBackToAMonospacedOne) {
    struct Case {
        BYTE pitchAndFamily;
        bool fixed;
    } cases[] = {{FIXED_PITCH | FF_MODERN, true}, {FF_MODERN, true}, {DEFAULT_PITCH, false}};
    for (const Case& c : cases) {
        CFont font;
        font.CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, c.pitchAndFamily,
                        "No Such Face");
        Surface s(50, 50);
        s.dc.SelectObject(&font);
        EXPECT_EQ(s.dc.GetTextExtent("iiii").cx == s.dc.GetTextExtent("MMMM").cx, c.fixed)
            << int(c.pitchAndFamily);
    }
}

TEST(DeviceContext, SavesPictureAsPng) {
    Surface s(16, 9);
    s.dc.SetPixel(1, 1, kWhite);
    const auto path = std::filesystem::temp_directory_path() / "qmx_dc_test.png";
    ASSERT_TRUE(s.bitmap.SaveAsPng(path.string()));
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // Bytes 1 to 3 of the PNG file signature are the letters PNG.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    file.close();

    CBitmap back;
    ASSERT_TRUE(back.LoadPng(path.string()));
    EXPECT_EQ(back.Width(), 16);
    EXPECT_EQ(back.Height(), 9);
    EXPECT_EQ(back.GetPixel(1, 1), kWhite);
    EXPECT_EQ(back.GetPixel(2, 1), RGB(0, 0, 0));

    // A failed save leaves the previous picture; a file that is no PNG loads nothing.
    std::string error;
    EXPECT_FALSE(s.bitmap.SaveAsPng("/nonexistent-folder/x.png", &error));
    EXPECT_FALSE(error.empty());
    std::ofstream(path, std::ios::binary) << "not a picture";
    EXPECT_FALSE(back.LoadPng(path.string()));
    // The failed load leaves the earlier 16 by 9 picture in place.
    EXPECT_EQ(back.Width(), 16);
    std::filesystem::remove(path);
    // The file was just removed, so this checks that a missing file also fails.
    EXPECT_FALSE(back.LoadPng(path.string()));
}

// A batch places each text where TextOut with TA_LEFT | TA_TOP puts it, ASCII through the glyph
// table and other scripts shaped as TextOut does; it draws no background.
TEST(DeviceContext, TextBatchPlacesTextsAsTextOut) {
    CFont font;
    font.CreateFont(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN,
                    "Courier New");
    struct Placed {
        int x, y;
        const char* text;
    } texts[] = {{10, 10, "-100.0"},
                 {150, 10, "00:12:59"},
                 {10, 60, "65529"},
                 {150, 60, "\xe8\xb6\x85\xe9\x87\x8f\xe7\xa8\x8b"}}; // a Chinese status text
    // The box of non-white pixels in the half-open window; with no ink it stays inverted (x0 >
    // x1), which the check at the end catches.
    auto box = [](const Surface& s, int left, int top, int right, int bottom) {
        int x0 = right, y0 = bottom, x1 = left - 1, y1 = top - 1;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (s.bitmap.GetPixel(x, y) != kWhite) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        return std::vector<int>{x0, y0, x1, y1};
    };
    // Both start white with black text, so only glyph pixels differ from white.
    Surface single(320, 110), batched(320, 110);
    CBrush white(kWhite);
    const CRect all(0, 0, 320, 110);
    for (Surface* s : {&single, &batched}) {
        s->dc.FillRect(&all, &white);
        s->dc.SelectObject(&font);
        s->dc.SetTextColor(kBlack);
    }
    // Transparent mode and top-left alignment make TextOut match the batch, which draws no
    // background.
    single.dc.SetBkMode(TRANSPARENT);
    single.dc.SetTextAlign(TA_LEFT | TA_TOP);
    CTextBatch batch;
    for (const Placed& p : texts) {
        single.dc.TextOut(p.x, p.y, p.text);
        batch.Add(p.x, p.y, p.text);
    }
    EXPECT_TRUE(batched.dc.DrawTextBatch(batch));
    for (const Placed& p : texts) {
        const std::vector<int> a = box(single, p.x - 5, p.y - 5, p.x + 135, p.y + 45);
        const std::vector<int> b = box(batched, p.x - 5, p.y - 5, p.x + 135, p.y + 45);
        ASSERT_LT(a[0], a[2]) << p.text; // something drawn
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(a[i], b[i], 1) << p.text << " side " << i;
    }
}

} // namespace
