/*
 * Builds and prints the summary page at the end of the rise test report. SummaryPageTexts turns a
 * CRiseSummary and the store's channel names into the strings of a CSummaryPage, loaded from
 * resources. SummaryLayout sizes the rows to fit those texts between the title and the footer.
 * PrintSummaryPage selects its fonts and pen, draws the title, the channel table with the summary
 * lines, the events and the signature lines, then the footer, and restores the device context. The
 * texts are built without a device context, so printing only places ready strings.
 */
#include "chart/report_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

// One decimal; a value that rounds to negative zero, such as -0.04, prints "0.0" and not "-0.0".
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return std::string(buf) == "-0.0" ? "0.0" : buf;
}

// Minutes as the rule was set, without a needless fraction.
std::string Minutes(std::int32_t seconds) {
    char buf[32];
    // A whole number of minutes prints without decimals: 120 s gives "2", 90 s gives "1.50".
    if (seconds % 60 == 0)
        std::snprintf(buf, sizeof buf, "%d", seconds / 60);
    else
        std::snprintf(buf, sizeof buf, "%.2f", seconds / 60.0);
    return buf;
}

// Each separator ends a part, so "a||b" gives "a", "", "b" and an empty text gives one empty part;
// at npos the substr takes the rest of the text.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = text.find(at, from);
        parts.push_back(text.substr(from, to - from));
        if (to == std::string::npos)
            return parts;
        from = to + 1;
    }
}

// Fills the resource format for the rule's form; kReadings shows "-" for a change limit that is
// not finite and appends the not-rising text when set. Any other form gives the "none" text.
std::string RuleText(const CSteadyRule& rule) {
    switch (rule.form) {
    case CSteadyRule::kChange:
        return FillIn(LoadResString(IDS_SUMMARY_RULE_CHANGE),
                      {Num(rule.maxChange), Minutes(rule.windowSeconds)});
    case CSteadyRule::kReadings:
        return FillIn(LoadResString(IDS_SUMMARY_RULE_READINGS),
                      {std::to_string(rule.readings), Minutes(rule.spacingSeconds),
                       std::isfinite(rule.maxChange) ? Num(rule.maxChange) : "-"}) +
               (rule.notRising ? LoadResString(IDS_SUMMARY_NOT_RISING) : "");
    default: return LoadResString(IDS_SUMMARY_NONE);
    }
}

// A channel index outside 0 … kMaxChannels-1 gives an empty name instead of indexing past the
// array.
std::string ChannelName(const CRecordingStore& store, int c) {
    return c >= 0 && c < kMaxChannels ? store.m_channelName[c] : "";
}

} // namespace

// Limit events give the value and the limit, their back events only the value; an event kind not
// listed leaves the text empty.
std::string EventWords(const CRiseEvent& e, const CRecordingStore& store) {
    const std::string name = ChannelName(store, e.channel);
    std::string what;
    switch (e.kind) {
    case RiseEventKind::kLimitCrossed:
        what = FillIn(LoadResString(IDS_EVENT_LIMIT), {name, Num(e.value), Num(e.limit)});
        break;
    case RiseEventKind::kLimitBack:
        what = FillIn(LoadResString(IDS_EVENT_LIMIT_BACK), {name, Num(e.value)});
        break;
    case RiseEventKind::kRiseLimitCrossed:
        what = FillIn(LoadResString(IDS_EVENT_RISE_LIMIT), {name, Num(e.value), Num(e.limit)});
        break;
    case RiseEventKind::kRiseLimitBack:
        what = FillIn(LoadResString(IDS_EVENT_RISE_LIMIT_BACK), {name, Num(e.value)});
        break;
    case RiseEventKind::kSteady: what = LoadResString(IDS_EVENT_STEADY); break;
    case RiseEventKind::kInstrumentLost: what = LoadResString(IDS_EVENT_LOST); break;
    case RiseEventKind::kInstrumentFound: what = LoadResString(IDS_EVENT_FOUND); break;
    case RiseEventKind::kPaused: what = LoadResString(IDS_EVENT_PAUSED); break;
    case RiseEventKind::kResumed: what = LoadResString(IDS_EVENT_RESUMED); break;
    case RiseEventKind::kNote: what = FillIn(LoadResString(IDS_EVENT_NOTE), {e.text}); break;
    }
    return what;
}

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A negative height asks GDI for the character height rather than the cell height, so the height
// is the letters' size in logical units.
void CreatePageFont(CFont& font, int height) {
    font.CreateFont(-height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
}

// The alignment stays set on the DC for every later TextOut, so each call sets its own.
void TextAt(CDC& dc, UINT align, int x, int y, const std::string& text) {
    dc.SetTextAlign(align);
    dc.TextOut(x, y, text);
}

} // namespace

std::string ElapsedText(std::int32_t seconds) {
    // Negative times print as 00:00:00; 3725 s gives 01:02:05.
    seconds = std::max(seconds, 0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buf;
}

CSummaryPage SummaryPageTexts(const CRiseSummary& s, const CRecordingStore& store) {
    CSummaryPage page;
    page.title = LoadResString(IDS_SUMMARY_TITLE);
    page.headings = Split(LoadResString(IDS_SUMMARY_COLUMNS), '|');
    const std::string pass = LoadResString(IDS_SUMMARY_PASS);
    const std::string fail = LoadResString(IDS_SUMMARY_FAIL);
    const std::string noReading = LoadResString(IDS_SUMMARY_NO_READING);
    for (int c = 0; c < kMaxChannels; ++c) {
        // Only channels whose bit is set in the used mask get a row, in channel order.
        if (!(s.used & (std::uint64_t{1} << c)))
            continue;
        const CChannelRise& ch = s.channel[c];
        const std::optional<double>& maxTemp = s.setup.maxTemp[c];
        const std::optional<double>& maxRise = s.setup.maxRise[c];
        // The margin is the nearer of the two limits: what is left below it, negative over it.
        std::optional<double> margin;
        if (ch.anyValue && maxTemp)
            margin = *maxTemp - ch.max;
        // With both limits the smaller margin wins: temperature 80 against a maximum of 72.5
        // leaves 7.5, rise 50 against 45 leaves 5, so 5.0 shows; value_or makes a lone rise margin
        // its own minimum.
        if (ch.anyRise && maxRise)
            margin = std::min(margin.value_or(*maxRise - ch.maxRise), *maxRise - ch.maxRise);
        const ChannelResult result = ResultOf(s.setup, ch, c);
        // Cells in heading order: number from 1, name, maximum, its time, maximum rise, its time,
        // both limits, margin, result; a result not matched prints "-".
        page.rows.push_back(
            {std::to_string(c + 1), store.m_channelName[c], ch.anyValue ? Num(ch.max) : "-",
             ch.anyValue ? ElapsedText(ch.maxAt) : "-", ch.anyRise ? Num(ch.maxRise) : "-",
             ch.anyRise ? ElapsedText(ch.maxRiseAt) : "-", maxTemp ? Num(*maxTemp) : "-",
             maxRise ? Num(*maxRise) : "-", margin ? Num(*margin) : "-",
             result == ChannelResult::kFail        ? fail
             : result == ChannelResult::kNoReading ? noReading
             : result == ChannelResult::kPass      ? pass
                                                   : "-"});
    }
    page.lines.push_back(
        FillIn(LoadResString(IDS_SUMMARY_AMBIENT), {s.ambientEnd ? Num(*s.ambientEnd) : "-"}));
    page.lines.push_back(FillIn(LoadResString(IDS_SUMMARY_RULE), {RuleText(s.setup.rule)}));
    // The steady-state line appears only when a rule is set, so the line count is three or four.
    if (s.setup.rule.form != CSteadyRule::kNone)
        page.lines.push_back(
            s.steadyAt ? FillIn(LoadResString(IDS_SUMMARY_STEADY), {ElapsedText(*s.steadyAt)})
                       : LoadResString(IDS_SUMMARY_NOT_REACHED));
    page.lines.push_back(FillIn(LoadResString(IDS_SUMMARY_VERDICT), {s.pass ? pass : fail}));
    page.eventsHeading = LoadResString(IDS_SUMMARY_EVENTS);
    for (const CRiseEvent& e : s.events)
        page.events.push_back(ElapsedText(e.time) + "  " + EventWords(e, store));
    // An empty event list still gets one line, so the layout and the drawing always have an event
    // row.
    if (page.events.empty())
        page.events.push_back(LoadResString(IDS_SUMMARY_NONE));
    page.moreEvents = LoadResString(IDS_SUMMARY_MORE_EVENTS);
    page.signature = LoadResString(IDS_SUMMARY_SIGNATURE);
    page.date = LoadResString(IDS_SUMMARY_DATE);
    return page;
}

CSummaryLayout SummaryLayout(const CRect& rectDraw, const CSummaryPage& t) {
    const CReportGeometry g = ReportGeometry(rectDraw);
    CSummaryLayout l;
    l.footerTop = LegendLayout(g, rectDraw, 0).footerTop;
    l.top = g.L + Units(4, g.S);
    // Rows of a sixty-fourth of the box, smaller when 64 channels, the lines below them, three
    // events and the signature need more.
    const std::size_t events = std::min<std::size_t>(t.events.size(), 3);
    // Nine rows more cover the title gap, the headings, the rule gaps, the events heading and the
    // signature lines. Example: 10 rows, 4 lines and 3 events need 26 rows.
    const int needed = static_cast<int>(t.rows.size() + t.lines.size() + events) + 9;
    // The row is a 64th of the box unless the rows would not fit above the footer, and never below
    // one unit.
    l.rowH = std::max(1, std::min(g.boxH / 64, (l.footerTop - l.top) / needed));
    // The font is about 71 percent of the row: a row of 45 gives a font of 32.
    l.fontH = std::max(1, l.rowH * 64 / 90);
    // Four rows above the footer: the signature at signatureTop, the date two rows below it.
    l.signatureTop = l.footerTop - 4 * l.rowH;
    return l;
}

namespace {

// The channel table from y on, then the summary's lines; returns the y below them. The name
// column takes what the others leave; each column holds its heading in either language, the
// result column "No reading".
int DrawChannelTable(CDC& dc, const CReportGeometry& g, const CSummaryPage& t, int y, int rowH,
                     int pad) {
    // The weights sum to 75; a column gets boxW times its weight over 75, truncated.
    static constexpr int kWeights[] = {4, 8, 7, 7, 7, 7, 9, 8, 9, 9};
    constexpr std::size_t kColumns = std::size(kWeights);
    int total = 0;
    for (int w : kWeights)
        total += w;
    int x[kColumns + 1] = {g.M};
    for (std::size_t j = 0; j < kColumns; ++j)
        x[j + 1] = x[j] + g.boxW * kWeights[j] / total;
    // The last edge is set to the box's right side, so the truncation's slack goes into the last
    // column.
    x[kColumns] = g.N;
    auto row = [&](const std::vector<std::string>& cells) {
        // A row with fewer cells than columns leaves the rest blank; y moves down one row either
        // way.
        for (std::size_t j = 0; j < kColumns && j < cells.size(); ++j)
            TextAt(dc, TA_LEFT | TA_TOP, x[j] + pad, y,
                   FitText(dc, cells[j], x[j + 1] - x[j] - 2 * pad));
        y += rowH;
    };
    // Draws with whichever pen the caller selected.
    auto rule = [&] { dc.MoveTo(g.M, y), dc.LineTo(g.N, y); };
    rule();
    y += rowH / 4;
    row(t.headings);
    rule();
    y += rowH / 4;
    for (const auto& cells : t.rows)
        row(cells);
    rule();
    y += rowH / 2;
    for (const std::string& line : t.lines) {
        TextAt(dc, TA_LEFT | TA_TOP, g.M + pad, y, FitText(dc, line, g.boxW - 2 * pad));
        y += rowH;
    }
    return y;
}

// The events from y on, as many as fit above the signature (the rest counted), then the
// signature and date lines, which keep the bottom.
void DrawEventsAndSignature(CDC& dc, const CReportGeometry& g, const CSummaryPage& t,
                            const CSummaryLayout& layout, int y, int pad) {
    const int rowH = layout.rowH;
    TextAt(dc, TA_LEFT | TA_TOP, g.M + pad, y, t.eventsHeading);
    y += rowH;
    const int signatureTop = layout.signatureTop;
    // Whole rows between y and one row above signatureTop; never negative.
    const int room = std::max(0, (signatureTop - rowH - y) / rowH);
    const int count = static_cast<int>(t.events.size());
    // When not all events fit, one row is kept for the "more" line: room 5 and 8 events show 4,
    // then "4 more".
    const int shown = count <= room ? count : std::max(0, room - 1);
    for (int i = 0; i < shown; ++i) {
        TextAt(dc, TA_LEFT | TA_TOP, g.M + 2 * pad, y,
               FitText(dc, t.events[static_cast<std::size_t>(i)], g.boxW - 3 * pad));
        y += rowH;
    }
    if (shown < count)
        TextAt(dc, TA_LEFT | TA_TOP, g.M + 2 * pad, y,
               FillIn(t.moreEvents, {std::to_string(count - shown)}));
    // Signature and date keep fixed positions from signatureTop, whatever the events used.
    TextAt(dc, TA_LEFT | TA_TOP, g.M + pad, signatureTop, t.signature);
    TextAt(dc, TA_LEFT | TA_TOP, g.M + pad, signatureTop + 2 * rowH, t.date);
}

} // namespace

void PrintSummaryPage(CDC& dc, const CRect& rectDraw, int page, int pageCount,
                      const CSummaryPage& t) {
    const CReportGeometry g = ReportGeometry(rectDraw);
    CFont title, text, footer;
    CreatePageFont(title, g.boxH / 40);
    CreatePageFont(footer, g.boxH / 68); // as on the report's other pages
    // A 2-wide black pen, selected for the table's rules.
    CPen frame(PS_SOLID, 2, kBlack);
    CPen* previousPen = dc.SelectObject(&frame);
    CFont* previousFont = dc.SelectObject(&title);
    // Opaque white behind the text hides anything drawn under it.
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kWhite);
    dc.SetTextColor(kBlack);

    // The layout sets the text font's height, so the text font is made only after it.
    const CSummaryLayout layout = SummaryLayout(rectDraw, t);
    CreatePageFont(text, layout.fontH);
    TextAt(dc, TA_CENTER | TA_TOP, g.M + g.boxW / 2, g.L + Units(1, g.S), t.title);
    dc.SelectObject(&text);
    const int pad = std::max(1, g.boxW / 200);
    const int y = DrawChannelTable(dc, g, t, layout.top, layout.rowH, pad);
    DrawEventsAndSignature(dc, g, t, layout, y + layout.rowH / 2, pad);
    dc.SelectObject(&footer);
    TextAt(dc, TA_CENTER | TA_TOP, g.M + g.boxW / 2, layout.footerTop,
           FormatResString(IDS_PRINT_FOOTER, page, pageCount));

    // The old font and pen go back into the DC before the objects are deleted, since GDI does not
    // delete an object still selected.
    dc.SelectObject(previousFont);
    dc.SelectObject(previousPen);
    title.DeleteObject();
    text.DeleteObject();
    footer.DeleteObject();
    frame.DeleteObject();
}
