// qmx-cli report: the PDF of a recording's report, read back with poppler (pdfinfo, pdftotext,
// pdftoppm) and checked at chosen places: page count and paper, the header on page 1 only, the
// footer on every page, the table's rows and rules, the curves inside the chart's frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "chart/report.h"
#include "cli/cli.h"
#include "files/recording_file.h"
#include "platform/pdf/pdf_writer.h"
#include "platform/ui/print.h"
#include "support/capture.h"
#include "support/cli_fixture.h"

namespace {

int PdfPages(const std::string& pdf) {
    const std::string info = Capture("pdfinfo '" + pdf + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const std::string& pdf, int page) {
    const std::string p = std::to_string(page);
    return Capture("pdftotext -f " + p + " -l " + p + " -layout '" + pdf + "' - 2>/dev/null");
}

// Words of a page with their boxes in points, top-down.
struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
};
struct WordPage {
    double width = 0, height = 0;
    std::vector<Word> words;
    const Word* Find(const std::string& text) const {
        for (const Word& w : words)
            if (w.text == text)
                return &w;
        return nullptr;
    }
};
double Attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(name + "=\"");
    return at == std::string::npos ? 0.0 : std::atof(tag.c_str() + at + name.size() + 2);
}
std::vector<WordPage> PdfWords(const std::string& pdf) {
    const std::string html = Capture("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    std::vector<WordPage> pages;
    for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
        const std::size_t close = html.find('>', at);
        const std::string tag = html.substr(at, close - at + 1);
        if (tag.rfind("<page ", 0) == 0) {
            pages.push_back({Attribute(tag, "width"), Attribute(tag, "height"), {}});
        } else if (tag.rfind("<word ", 0) == 0 && !pages.empty()) {
            const std::size_t end = html.find("</word>", close);
            pages.back().words.push_back({html.substr(close + 1, end - close - 1),
                                          Attribute(tag, "xMin"), Attribute(tag, "yMin"),
                                          Attribute(tag, "xMax"), Attribute(tag, "yMax")});
        }
    }
    return pages;
}

// A4 in the device units of the PDF (600 dots per inch), and a device unit's pixel at the 150
// dots per inch pages are rendered with.
const CRect kA4(0, 0, 4958, 7017);
int Px(int unit) { return unit / 4; }

// Below the caption of page 1: the table's top.
int t0Caption(const CReportGeometry& g) { return g.L + Units(6, g.S); }

// A page rendered by pdftoppm at 150 dots per inch.
struct Rendered {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    int R(int x, int y) const { return rgb[3 * static_cast<std::size_t>(y * width + x)]; }
    int G(int x, int y) const { return rgb[3 * static_cast<std::size_t>(y * width + x) + 1]; }
    int B(int x, int y) const { return rgb[3 * static_cast<std::size_t>(y * width + x) + 2]; }
    bool Dark(int x, int y) const { return R(x, y) < 100 && G(x, y) < 100 && B(x, y) < 100; }
    // Red, or red blended with the white paper around a thin line.
    bool Reddish(int x, int y) const {
        return R(x, y) > 150 && R(x, y) - G(x, y) > 60 && R(x, y) - B(x, y) > 60;
    }
    bool Coloured(int x, int y) const {
        const int lo = std::min({R(x, y), G(x, y), B(x, y)});
        const int hi = std::max({R(x, y), G(x, y), B(x, y)});
        return hi - lo > 60;
    }
};
Rendered Render(const std::string& pdf, int page, const std::string& scratch) {
    const std::string p = std::to_string(page), prefix = scratch + "/page";
    std::system(("pdftoppm -r 150 -singlefile -f " + p + " -l " + p + " '" + pdf + "' '" + prefix +
                 "' 2>/dev/null")
                    .c_str());
    Rendered r;
    if (!ReadNetpbm(prefix + ".ppm", "P6", 3, r.width, r.height, r.rgb))
        return Rendered{};
    return r;
}

constexpr std::uint32_t kRed = 0x0000FF; // 0x00BBGGRR
constexpr std::uint32_t kBlue = 0xFF0000;

class ReportCliTest : public CliTest {
protected:
    // A QM-X recording of n + 1 samples a minute apart: channel 1 "T1" red, a ramp with 700.0
    // at sample 5; channel 2 "T2" blue, flat at 40; channel 3 shown without a name.
    std::string WriteRecording(int n) {
        auto store = std::make_unique<CRecordingStore>();
        store->m_lastIndex = n;
        for (int k = 0; k <= n; ++k) {
            store->m_sampleTime[k] = 60 * k;
            store->Reading(0, k) = k == 5 ? 700.0f : 20.0f + static_cast<float>(k % 50);
            store->Reading(1, k) = 40.0f;
            store->Reading(2, k) = 30.5f;
        }
        for (int c = 0; c < 3; ++c)
            store->m_channelUsed[c] = 1;
        store->m_channelName[0] = "T1";
        store->m_channelName[1] = "T2";
        store->m_instrumentType = "QT-7";
        store->m_manufacturer = "ACME";
        store->m_instrumentNumber = "N42";
        store->m_humidity = "55";
        store->m_operatorName = "Li";
        store->m_testDate = "2026-12-12";
        WriteSettings([](CRecordingStore& s) {
            s.m_channelColor[0] = kRed;
            s.m_channelColor[1] = kBlue;
        });
        const std::string path = m_dir + "/rec.qmx";
        EXPECT_TRUE(WriteRecordingFile(path, *store, 2).Ok());
        return path;
    }
    std::string Pdf() const { return m_dir + "/out.pdf"; }
    // A recording of the first `channels` channels, n + 1 samples: the widest readings and
    // status codes in turn, so that every kind of cell text is printed.
    std::string WriteWide(int channels, int n) {
        auto store = std::make_unique<CRecordingStore>();
        store->m_lastIndex = n;
        const float values[] = {-100.0f, 1000.0f, 65533.0f, 65534.0f, 65535.0f, 888.8f, 25.5f};
        for (int c = 0; c < channels; ++c) {
            store->m_channelUsed[c] = 1;
            store->m_channelName[c] = "CH" + std::to_string(c + 1);
            for (int k = 0; k <= n; ++k)
                store->Reading(c, k) =
                    c < 8 ? 20.0f + static_cast<float>(c * 10 + k % 7) : values[(c + k) % 7];
        }
        for (int k = 0; k <= n; ++k)
            store->m_sampleTime[k] = 10 * k;
        const std::string path = m_dir + "/wide.qmx";
        EXPECT_TRUE(WriteRecordingFile(path, *store, 2).Ok());
        return path;
    }
    RunResult Report(std::vector<std::string> options, int n = 99) {
        const std::string in = WriteRecording(n);
        std::vector<std::string> args = {"report", in, Pdf(), "--english"};
        args.insert(args.end(), options.begin(), options.end());
        return Cli(args);
    }
};

TEST_F(ReportCliTest, TablePagesHeaderOnPageOneFooterOnEveryPage) {
    const RunResult r = Report({"--table", "--header"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(PdfPages(Pdf()), 3);                                                      // N = 99
    EXPECT_NE(Capture("pdfinfo '" + Pdf() + "'").find("595 x 842"), std::string::npos); // A4
    const std::vector<WordPage> pages = PdfWords(Pdf());
    ASSERT_EQ(pages.size(), 3u);
    const char* fields[] = {"Type:QT-7",    "Manufacturer:ACME", "Number:N42",
                            "Humidity:55%", "Operator:Li",       "Date:2026-12-12"};
    for (int p = 0; p < 3; ++p) {
        const WordPage& page = pages[static_cast<std::size_t>(p)];
        // The header's six fields on page 1 only, between 3 and 6 text lines below the box top.
        const double boxTop = page.height / 12, line = page.height * 10 / 12 / 47;
        for (const char* field : fields) {
            const Word* w = page.Find(field);
            if (p == 0) {
                ASSERT_NE(w, nullptr) << field;
                EXPECT_GT(w->yMin, boxTop + 2.5 * line) << field;
                EXPECT_LT(w->yMax, boxTop + 6.5 * line) << field;
            } else {
                EXPECT_EQ(w, nullptr) << field << " on page " << p + 1;
            }
        }
        EXPECT_EQ(page.Find("Temperature") != nullptr && page.Find("Report") != nullptr, p == 0);
        // The footer below the box, with the page number and the count.
        const std::string text = PageText(Pdf(), p + 1);
        EXPECT_NE(text.find("Page " + std::to_string(p + 1) + " of 3"), std::string::npos) << p;
        const Word* footer = page.Find("Page");
        ASSERT_NE(footer, nullptr);
        EXPECT_GT(footer->yMin, page.height * 11 / 12);
        // The title line on every page.
        EXPECT_NE(text.find("Multi-channel Temperature Tester"), std::string::npos) << p;
    }
    // Samples 0-44 on page 1, 45-94 on page 2, 95-99 on page 3.
    auto rowNumbers = [&](int p) {
        std::vector<int> numbers;
        for (const std::string& line : Lines(PageText(Pdf(), p))) {
            int n = 0, h = 0, m = 0, sec = 0;
            if (std::sscanf(line.c_str(), "%d %d:%d:%d", &n, &h, &m, &sec) == 4)
                numbers.push_back(n);
        }
        return numbers;
    };
    const std::vector<int> one = rowNumbers(1), two = rowNumbers(2), three = rowNumbers(3);
    ASSERT_EQ(one.size(), 45u);
    EXPECT_EQ(one.front(), 0);
    EXPECT_EQ(one.back(), 44);
    ASSERT_EQ(two.size(), 50u);
    EXPECT_EQ(two.front(), 45);
    EXPECT_EQ(two.back(), 94);
    EXPECT_EQ(three, (std::vector<int>{95, 96, 97, 98, 99}));
    // The table prints 700.0, which the chart leaves out on paper.
    EXPECT_NE(PageText(Pdf(), 1).find("700.0"), std::string::npos);
}

TEST_F(ReportCliTest, TableRulesOnThePage) {
    ASSERT_EQ(Report({"--table"}, 45).status, 0);
    ASSERT_EQ(PdfPages(Pdf()), 2);
    const Rendered page = Render(Pdf(), 2, m_dir + "/scratch");
    ASSERT_EQ(page.width, 1240);
    // Page 2: the heading and one row (sample 45), then the closing rule.
    const CReportGeometry g = ReportGeometry(kA4);
    const auto noColumns = std::make_unique<CRecordingStore>(); // rows only matter here
    const CTableLayout t = TableLayout(g, *noColumns, 2);
    const int left = Px(g.M) + 2, right = Px(g.N) - 2;
    auto ruleAt = [&](int y600) {
        for (int dy = -1; dy <= 1; ++dy) {
            int dark = 0;
            for (int x = left; x < right; ++x)
                dark += page.Dark(x, Px(y600) + dy);
            if (dark > (right - left) * 9 / 10)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(ruleAt(t.RowTop(0)));
    EXPECT_TRUE(ruleAt(t.RowTop(1)));
    EXPECT_TRUE(ruleAt(t.RowTop(2)));
    EXPECT_FALSE(ruleAt(t.RowTop(3))); // one data row only
    EXPECT_FALSE(ruleAt(t.RowTop(4)));
    // The box's left edge and the index column's line run from the table's top to its bottom.
    for (int x : {g.M, g.M + Units(5, g.V)})
        for (int y = t.RowTop(0) + 5; y < t.RowTop(2) - 2; y += 10)
            EXPECT_TRUE(page.Dark(Px(x) - 1, Px(y)) || page.Dark(Px(x), Px(y)) ||
                        page.Dark(Px(x) + 1, Px(y)))
                << x << " " << y;
}

TEST_F(ReportCliTest, ChartCurvesInsideTheFrameInColourOrBlack) {
    ASSERT_EQ(Report({"--color", "--marks"}).status, 0);
    ASSERT_EQ(PdfPages(Pdf()), 1);
    const Rendered page = Render(Pdf(), 1, m_dir + "/scratch");
    ASSERT_EQ(page.width, 1240);
    const CReportGeometry g = ReportGeometry(kA4);
    const CPaperChart paper = PaperChart(g);
    const int x0 = Px(paper.X(2)) - 2, x1 = Px(paper.X(22)) + 2;
    const int y0 = Px(paper.Y(22)) - 2, y1 = Px(paper.Y(2)) + 2;
    const int legendTop = Px(g.K) - 2, legendBottom = Px(g.K + Units(1, g.S)) + 2;
    int inside = 0, outside = 0, legend = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            if (!page.Reddish(x, y))
                continue;
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                ++inside;
            else if (y >= legendTop && y <= legendBottom)
                ++legend;
            else
                ++outside;
        }
    EXPECT_GT(inside, 200);
    EXPECT_GT(legend, 100);
    // Outside the frame only the channel mark of T1 may be red: it hangs below the curve's end.
    EXPECT_LT(outside, 150);

    // Without colour printing: no coloured pixel anywhere, and the curves still there in black.
    ASSERT_EQ(Report({"--no-color"}).status, 0);
    const Rendered black = Render(Pdf(), 1, m_dir + "/scratch");
    int coloured = 0, dark = 0;
    for (int y = 0; y < black.height; ++y)
        for (int x = 0; x < black.width; ++x) {
            coloured += black.Coloured(x, y);
            if (x > x0 + 4 && x < x1 - 4 && y > y0 + 4 && y < y1 - 4)
                dark += black.Dark(x, y);
        }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(dark, 200);
}

TEST_F(ReportCliTest, OptionsDefaultFromTheConfigurationAndThePaper) {
    WriteRecording(20);
    WriteSettings([](CRecordingStore& s) {
        s.m_colorPrint = 1;
        s.m_printHeader = 1;
        s.m_channelColor[0] = kRed;
    });
    const std::string in = m_dir + "/rec.qmx";
    ASSERT_EQ(Cli({"report", in, Pdf(), "--english", "--page-size", "Letter"}).status, 0);
    EXPECT_NE(Capture("pdfinfo '" + Pdf() + "'").find("612 x 792"), std::string::npos);
    EXPECT_NE(PageText(Pdf(), 1).find("Multi-channel Temperature Tester"), std::string::npos);
    const Rendered page = Render(Pdf(), 1, m_dir + "/scratch");
    int red = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            red += page.Reddish(x, y);
    EXPECT_GT(red, 100);
    ASSERT_EQ(Cli({"report", in, Pdf(), "--english", "--no-header"}).status, 0);
    EXPECT_EQ(PageText(Pdf(), 1).find("Multi-channel Temperature Tester"), std::string::npos);
}

// The PDF's Title is the recording's file name, as the window titles its print jobs, so that a
// folder of reports tells them apart.
TEST_F(ReportCliTest, ThePdfIsTitledByTheRecordingsFileName) {
    const std::string written = WriteRecording(10);
    struct Case {
        const char* name;
        const char* language;
    } cases[] = {{"oven 3.qmx", "--english"}, {"炉温.qmx", "--chinese"}};
    for (const Case& c : cases) {
        const std::string in = m_dir + "/" + c.name;
        std::filesystem::copy_file(written, in, std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(Cli({"report", in, Pdf(), c.language}).status, 0) << c.name;
        EXPECT_NE(Capture("pdfinfo '" + Pdf() + "'")
                      .find("Title:           " + std::string(c.name) + "\n"),
                  std::string::npos)
            << c.name;
    }
}

// A recording made under a rise test: its summary follows the chart page.
TEST_F(ReportCliTest, ARiseTestEndsTheReportWithItsSummary) {
    const std::string plain = WriteRecording(10);
    auto store = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(plain, *store).Ok());
    CRecordedTest test;
    test.setup.ambient = 0b100; // channel 3 at 30.5
    test.setup.maxTemp[0] = 600.0;
    const std::string path = m_dir + "/rise.qmx";
    ASSERT_TRUE(WriteRecordingFile(path, *store, 2, &test).Ok());
    const RunResult r = Cli({"report", path, Pdf()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(PdfPages(Pdf()), 2);
    const std::string text = PageText(Pdf(), 2);
    EXPECT_NE(text.find("Temperature-Rise Test Summary"), std::string::npos) << text;
    // T1 peaks at 700.0 after 5 min, 669.5 K over the ambient, 100 K over its limit.
    const std::size_t name = text.find(" T1 ");
    ASSERT_NE(name, std::string::npos) << text;
    const std::size_t row = text.rfind('\n', name) + 1; // the line's start, or the text's
    std::istringstream words(text.substr(row, text.find('\n', row) - row));
    std::vector<std::string> cells{std::istream_iterator<std::string>(words), {}};
    EXPECT_EQ(cells, (std::vector<std::string>{"1", "T1", "700.0", "00:05:00", "669.5", "00:05:00",
                                               "600.0", "-", "-100.0", "Fail"}));
    EXPECT_NE(text.find("Verdict: Fail"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 2 of 2"), std::string::npos) << text;
    EXPECT_NE(PageText(Pdf(), 1).find("Page 1 of 2"), std::string::npos);
}

TEST_F(ReportCliTest, FaultsHaveTheirExitStatus) {
    const std::string in = WriteRecording(10);
    std::ofstream(m_dir + "/junk.qmx") << "not a recording";
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"report", m_dir + "/missing.qmx", Pdf()}, cli::kExitInputUnreadable},
        {{"report", m_dir + "/junk.qmx", Pdf()}, cli::kExitWrongFormat},
        {{"report", in, m_dir + "/no-such-dir/out.pdf"}, cli::kExitOutputUnwritable},
        {{"report", in, Pdf(), "--page-size", "A3"}, cli::kExitUsage},
        {{"report", in, Pdf(), "--color", "--no-color"}, cli::kExitUsage},
        {{"report", in}, cli::kExitUsage},
    };
    for (const Case& c : cases) {
        const RunResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(Pdf()));
}

TEST_F(ReportCliTest, ChartPageNamesEverySixteenChannelsInTheLegend) {
    const std::string in = WriteWide(16, 30);
    ASSERT_EQ(Cli({"report", in, Pdf(), "--english", "--color"}).status, 0);
    ASSERT_EQ(PdfPages(Pdf()), 1);
    const std::vector<WordPage> pages = PdfWords(Pdf());
    ASSERT_EQ(pages.size(), 1u);
    const double boxBottom = pages[0].height * 11 / 12, line = pages[0].height * 10 / 12 / 47;
    for (int c = 1; c <= 16; ++c) {
        // The legend's name below the box: CH1 … CH8 in its first row, CH9 … CH16 in the second.
        const std::string name = "CH" + std::to_string(c);
        const Word* entry = nullptr;
        for (const Word& w : pages[0].words)
            if (w.text == name && w.yMin > boxBottom - 1)
                entry = &w;
        ASSERT_NE(entry, nullptr) << name;
        const double row = c <= 8 ? 0 : 1.2;
        EXPECT_NEAR(entry->yMin, boxBottom + row * line, 0.6 * line) << name;
    }
}

// 64 channels on A4: the columns go on over further pages after each page of rows, and every
// word of a data row lies inside its own column, apart from its neighbours, in both languages.
TEST_F(ReportCliTest, WideTableContinuesItsColumnsAndEveryTextFitsItsColumn) {
    const std::string in = WriteWide(64, 50); // two pages of rows
    for (const char* language : {"--english", "--chinese"}) {
        ASSERT_EQ(Cli({"report", in, Pdf(), language, "--table"}).status, 0) << language;
        auto library = platform::CResourceLibrary::Load(
            m_dir + (std::string(language) == "--english" ? "/QMXEnRes.so" : "/QMXCsRes.so"),
            nullptr);
        platform::AfxSetResourceHandle(library.get());
        auto store = std::make_unique<CRecordingStore>();
        for (int c = 0; c < 64; ++c)
            store->m_channelUsed[c] = store->m_channelShown[c] = 1;
        const CReportGeometry g = ReportGeometry(kA4);
        const int columnPages = TableColumnPages(g, 64);
        platform::AfxSetResourceHandle(nullptr);
        ASSERT_GT(columnPages, 1);
        ASSERT_EQ(PdfPages(Pdf()), 2 * columnPages) << language;
        const std::vector<WordPage> pages = PdfWords(Pdf());
        const double pt = 72.0 / 600.0; // device units of the PDF to points
        std::vector<int> headings;
        for (int p = 1; p <= 2 * columnPages; ++p) {
            const WordPage& page = pages[static_cast<std::size_t>(p - 1)];
            const CTableLayout t = TableLayout(g, *store, p);
            EXPECT_EQ(t.rowPage, (p - 1) / columnPages + 1);
            // Words by row: the heading and the data rows.
            for (int row = 0; row <= (t.rowPage == 1 ? 45 : 6); ++row) {
                const double top = t.RowTop(row) * pt, bottom = t.RowTop(row + 1) * pt;
                std::vector<const Word*> words;
                for (const Word& w : page.words)
                    if (w.yMin > top && w.yMax < bottom)
                        words.push_back(&w);
                std::sort(words.begin(), words.end(),
                          [](const Word* a, const Word* b) { return a->xMin < b->xMin; });
                if (row > 0) { // index, time, and one text per column
                    EXPECT_EQ(words.size(), 2 + t.channels.size()) << language << p << " " << row;
                }
                for (const Word* w : words) {
                    if (w->xMin < t.lineX.front() * pt)
                        continue; // index and time
                    std::size_t j = 0;
                    while (j + 1 < t.lineX.size() && t.lineX[j + 1] * pt <= w->xMin)
                        ++j;
                    EXPECT_GE(w->xMin, t.lineX[j] * pt) << language << " " << w->text;
                    EXPECT_LE(w->xMax, (t.TextLimit(j) + t.pad) * pt - 0.1)
                        << language << " p" << p << " row " << row << " " << w->text;
                    if (row == 0 && std::string(language) == "--english")
                        headings.push_back(std::atoi(w->text.c_str() + 2));
                }
            }
        }
        // Every channel's heading once, in order, on the pages of the first rows and again on
        // those of the next.
        std::vector<int> expected;
        for (int round = 0; round < 2 && std::string(language) == "--english"; ++round)
            for (int c = 1; c <= 64; ++c)
                expected.push_back(c);
        EXPECT_EQ(headings, expected) << language;
        // The caption of page 1, between the header and the table, inside the box.
        int captionWords = 0;
        for (const Word& w : pages[0].words)
            if (w.yMin > (g.L + Units(5, g.S)) * pt && w.yMax < t0Caption(g) * pt) {
                ++captionWords;
                EXPECT_LE(w.xMax, g.N * pt + 0.5) << language << " " << w.text;
            }
        EXPECT_GT(captionWords, 0) << language;
    }
}

// The chart page drawn by the program's own PDF output and by the toolkit's engine, rendered at
// a printer's 600 dpi: every curve, shape, grid dot, rule and frame on the same pixels. Texts are
// set by each writer in its own way (the same font, baseline and advances): they may differ
// in antialiasing inside their words' boxes, and nowhere else.
TEST_F(ReportCliTest, ChartPageOnTheOwnWriterMatchesTheToolkitsPixelForPixel) {
    platform::AfxSetResourceHandle(m_english.get());
    auto store = std::make_unique<CRecordingStore>();
    // Sixteen channels, the second eight in the colour of the first: each with its own shape
    // along its curve; spikes beyond both ends of the scale, gaps of status codes, a channel that
    // ends early and one that shows a single reading between two gaps.
    constexpr int kLast = 2999;
    store->m_lastIndex = kLast;
    for (int k = 0; k <= kLast; ++k)
        store->m_sampleTime[k] = 2 * k + (k > 2000 ? 7 : 0);
    const COLORREF palette[] = {RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 160, 0),
                                RGB(200, 0, 200), RGB(0, 150, 150), RGB(120, 60, 0),
                                RGB(250, 200, 0), RGB(0, 0, 0)};
    for (int c = 0; c < 16; ++c) {
        store->m_channelUsed[c] = store->m_channelShown[c] = 1;
        store->m_channelName[c] = "T" + std::to_string(c + 1);
        store->m_channelColor[c] = palette[c < 8 ? c : 0];
        for (int k = 0; k <= kLast; ++k) {
            float v =
                30.0f + 4.0f * static_cast<float>(c) +
                12.0f * std::sin(static_cast<float>(k) * (0.004f + 0.001f * static_cast<float>(c)));
            if (k % 400 == 7 + c)
                v = 900.0f; // far above the scale
            else if (k % 530 == 11 + 2 * c)
                v = -95.0f;
            else if (k % 300 >= 120 && k % 300 < 120 + 3 * c)
                v = k % 2 ? kReadingError : kReadingCode7777;
            else if (c == 5 && k > 2500)
                v = kReadingOver;
            else if (c == 6 && k % 250 >= 100 && k % 250 < 140 && k % 250 != 120)
                v = kReadingError;
            store->Reading(c, k) = v;
        }
    }
    store->m_instrumentType = "QM-X";
    store->m_operatorName = "Li";
    store->m_colorPrint = store->m_printChannelMark = store->m_printHeader = 1;
    CChartState state; // ten minutes and ten degrees a division, from 10 °C: spikes leave it
    state.m_timeUnit = 60;
    state.m_timePerDivision = 10;
    state.m_tempBottom = 10;
    state.m_tempPerDivision = 10.0f;

    const std::string own = m_dir + "/own.pdf", toolkit = m_dir + "/toolkit.pdf";
    for (const std::string& path : {own, toolkit}) {
        CPrintInfo info;
        info.SetMaxPage(1);
        platform::PrintCallbacks callbacks;
        callbacks.page = [&](CDC* dc, CPrintInfo* page) {
            PrintReportPage(*dc, page->m_rectDraw, 1, 1, state, *store);
        };
        ASSERT_TRUE(path == own ? platform::WritePdf(path, PaperSize::A4, info, callbacks)
                                : platform::PrintToPdf(path, PaperSize::A4, info, callbacks));
    }
    platform::AfxSetResourceHandle(nullptr);

    constexpr int kDpi = 600;
    auto render = [&](const std::string& pdf) {
        const std::string prefix = m_dir + "/scratch/" + std::filesystem::path(pdf).stem().string();
        std::system(("pdftoppm -r " + std::to_string(kDpi) + " -singlefile '" + pdf + "' '" +
                     prefix + "' 2>/dev/null")
                        .c_str());
        Rendered r;
        ReadNetpbm(prefix + ".ppm", "P6", 3, r.width, r.height, r.rgb);
        return r;
    };
    const Rendered a = render(own), b = render(toolkit);
    ASSERT_GT(a.width, 4000);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);

    // The words' boxes of both pages, in pixels, a pixel wider on every side.
    std::vector<unsigned char> inText(a.rgb.size() / 3, 0);
    const double px = kDpi / 72.0;
    int words = 0;
    for (const std::string& pdf : {own, toolkit})
        for (const WordPage& page : PdfWords(pdf))
            for (const Word& w : page.words) {
                ++words;
                for (int y = std::max(0, static_cast<int>(w.yMin * px) - 1);
                     y <= std::min(a.height - 1, static_cast<int>(w.yMax * px) + 1); ++y)
                    for (int x = std::max(0, static_cast<int>(w.xMin * px) - 1);
                         x <= std::min(a.width - 1, static_cast<int>(w.xMax * px) + 1); ++x)
                        inText[static_cast<std::size_t>(y * a.width + x)] = 1;
            }
    EXPECT_GT(words, 2 * 40); // header, labels, names, legend

    long outside = 0, inside = 0, textPixels = 0, coloured = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * a.width + x);
            const bool same = a.rgb[3 * i] == b.rgb[3 * i] &&
                              a.rgb[3 * i + 1] == b.rgb[3 * i + 1] &&
                              a.rgb[3 * i + 2] == b.rgb[3 * i + 2];
            if (inText[i]) {
                ++textPixels;
                inside += !same;
                continue;
            }
            coloured += b.Coloured(x, y);
            if (!same && outside++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " differs outside the texts";
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(coloured, 100000); // the curves and shapes were drawn, in colour
    // Glyphs on the same pixels, give or take the edges' grey: under 2 % measured, 4 % allowed.
    EXPECT_LT(inside, textPixels / 25);
    RecordProperty("text_pixels", static_cast<int>(textPixels));
    RecordProperty("text_pixels_differing", static_cast<int>(inside));
}

} // namespace
