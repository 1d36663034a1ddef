// The rise test's page at the end of the report: each used channel's maximum and maximum rise
// with their times, limits, margin and result; the ambient at the end, the rule and when steady
// state came, the verdict, the events, and lines for the signature and the date.
#pragma once

#include <string>
#include <vector>

#include "chart/report.h"
#include "rise/rise_tracker.h"

// The page's texts in the program's language.
struct CSummaryPage {
    std::string title;
    std::vector<std::string> headings;          // the channel table's columns
    std::vector<std::vector<std::string>> rows; // one per used channel, a text per column
    std::vector<std::string> lines;             // ambient, rule, steady state, verdict
    std::string eventsHeading;
    std::vector<std::string> events; // "hh:mm:ss  what happened", in time order
    std::string moreEvents;          // the text for events that do not fit, %s: how many
    std::string signature, date;
};
CSummaryPage SummaryPageTexts(const CRiseSummary& summary, const CRecordingStore& store);

// An event in the program's language, channels by their names (without its time).
std::string EventWords(const CRiseEvent& event, const CRecordingStore& store);

// "hh:mm:ss" of seconds from the start (hours may pass 99).
std::string ElapsedText(std::int32_t seconds);

// Where the page's parts go on a page whose drawing area is rectDraw: rows of rowH from top,
// in a font of fontH, the signature lines from signatureTop, the footer at footerTop.
struct CSummaryLayout {
    int top = 0, rowH = 1, fontH = 1, signatureTop = 0, footerTop = 0;
};
CSummaryLayout SummaryLayout(const CRect& rectDraw, const CSummaryPage& texts);

// Draws the page as page `page` of `pageCount`; events past the page's room are counted in one
// line instead.
void PrintSummaryPage(CDC& dc, const CRect& rectDraw, int page, int pageCount,
                      const CSummaryPage& texts);
