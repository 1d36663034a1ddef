// The report's rise-test page: its texts from a small recording whose maxima, margins, steady
// time and events are known, in both language libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chart/report_summary.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

// Channel 1 the room (25 °C, 25.5 at 00:10:00), channel 2 a heater passing its 75 °C limit at
// 00:50:00, channel 3 a case whose rise settles within 2 K over 20 min at 00:20:00; a sample
// every 10 min.
std::unique_ptr<CRecordingStore> Recording() {
    auto s = std::make_unique<CRecordingStore>();
    const float room[] = {25, 25.5f, 25, 25, 25, 25, 25};
    const float heater[] = {30, 40, 50, 60, 70, 80, 79};
    const float casing[] = {30, 31, 32, 33, 34, 35, 34.9f};
    s->m_lastIndex = 6;
    for (int k = 0; k <= 6; ++k) {
        s->m_sampleTime[static_cast<std::size_t>(k)] = 600 * k;
        s->Reading(0, k) = room[k];
        s->Reading(1, k) = heater[k];
        s->Reading(2, k) = casing[k];
    }
    const char* names[] = {"room", "heater", "case"};
    for (int c = 0; c < 3; ++c) {
        s->m_channelUsed[c] = s->m_channelShown[c] = 1;
        s->m_channelName[c] = names[c];
    }
    return s;
}

CRecordedTest RiseTest() {
    CRecordedTest t;
    t.setup.ambient = 0b001;
    t.setup.watched = 0b100;
    t.setup.maxTemp[1] = 75.0;
    t.setup.maxRise[2] = 20.0;
    t.setup.rule = {CSteadyRule::kChange, 2.0, 1200, 0, 0, false};
    CRiseEvent note;
    note.time = 100;
    note.text = "door opened";
    t.events = {note};
    return t;
}

class SummaryPage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        library = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + GetParam(), nullptr);
        ASSERT_TRUE(library);
        platform::AfxSetResourceHandle(library.get());
    }
    void TearDown() override { platform::AfxSetResourceHandle(nullptr); }
    std::unique_ptr<platform::CResourceLibrary> library;
};

TEST_P(SummaryPage, ChannelsRuleSteadyTimeVerdictAndEvents) {
    const auto store = Recording();
    CRecordedTest test = RiseTest();
    const CSummaryPage page = SummaryPageTexts(Summarise(*store, test.setup, test.events), *store);
    const std::string pass = LoadResString(IDS_SUMMARY_PASS);
    const std::string fail = LoadResString(IDS_SUMMARY_FAIL);
    EXPECT_EQ(page.headings.size(), 10u);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(page.rows[0].begin(), page.rows[0].begin() + 4),
              (std::vector<std::string>{"1", "room", "25.5", "00:10:00"}));
    EXPECT_EQ(page.rows[1], (std::vector<std::string>{"2", "heater", "80.0", "00:50:00", "55.0",
                                                      "00:50:00", "75.0", "-", "-5.0", fail}));
    EXPECT_EQ(page.rows[2], (std::vector<std::string>{"3", "case", "35.0", "00:50:00", "10.0",
                                                      "00:50:00", "-", "20.0", "10.0", pass}));
    auto filled = [](unsigned id, std::vector<std::string> values) {
        std::string text = LoadResString(id);
        for (const std::string& v : values)
            text.replace(text.find("%s"), 2, v);
        return text;
    };
    EXPECT_EQ(page.lines,
              (std::vector<std::string>{
                  filled(IDS_SUMMARY_AMBIENT, {"25.0"}),
                  filled(IDS_SUMMARY_RULE, {filled(IDS_SUMMARY_RULE_CHANGE, {"2.0", "20"})}),
                  filled(IDS_SUMMARY_STEADY, {"00:20:00"}), filled(IDS_SUMMARY_VERDICT, {fail})}));
    EXPECT_EQ(page.events,
              (std::vector<std::string>{"00:01:40  " + filled(IDS_EVENT_NOTE, {"door opened"}),
                                        "00:20:00  " + LoadResString(IDS_EVENT_STEADY),
                                        "00:50:00  " +
                                            filled(IDS_EVENT_LIMIT, {"heater", "80.0", "75.0"})}));
    EXPECT_FALSE(page.signature.empty());
    EXPECT_FALSE(page.date.empty());

    // Without a limit exceeded and with a rule never met: pass, and "not reached".
    test.setup.maxTemp[1].reset();
    test.setup.rule = {CSteadyRule::kReadings, 0.5, 0, 3, 1200, true};
    const CSummaryPage other = SummaryPageTexts(Summarise(*store, test.setup, test.events), *store);
    EXPECT_EQ(other.rows[1].back(), "-"); // no limit: neither pass nor fail
    EXPECT_EQ(other.lines[1],
              filled(IDS_SUMMARY_RULE, {filled(IDS_SUMMARY_RULE_READINGS, {"3", "20", "0.5"}) +
                                        LoadResString(IDS_SUMMARY_NOT_RISING)}));
    EXPECT_EQ(other.lines[2], LoadResString(IDS_SUMMARY_NOT_REACHED));
    EXPECT_EQ(other.lines[3], filled(IDS_SUMMARY_VERDICT, {pass}));

    // The case's rise limit with no reading of the case at all: not passed, so the test fails.
    for (int k = 0; k <= store->m_lastIndex; ++k)
        store->Reading(2, k) = kReadingError;
    const CSummaryPage unread =
        SummaryPageTexts(Summarise(*store, test.setup, test.events), *store);
    EXPECT_EQ(unread.rows[2].back(), LoadResString(IDS_SUMMARY_NO_READING));
    EXPECT_EQ(unread.rows[1].back(), "-");
    EXPECT_EQ(unread.lines[3], filled(IDS_SUMMARY_VERDICT, {fail}));
}

INSTANTIATE_TEST_SUITE_P(Languages, SummaryPage, ::testing::Values("/QMXEnRes.so", "/QMXCsRes.so"));

// 64 channels and their heading, the four lines, the events' heading, three events and the
// "more" line all fit above the signature, in a font no taller than a row, on A4 and on a small
// page.
TEST(SummaryPageLayout, SixtyFourChannelsLeaveRoomForEventsAndTheSignature) {
    CSummaryPage texts;
    texts.rows.assign(64, std::vector<std::string>(10, "x"));
    texts.lines.assign(4, "x");
    texts.events.assign(500, "x");
    for (const CRect& page : {CRect(0, 0, 4958, 7017), CRect(0, 0, 1200, 1600)}) {
        const CSummaryLayout l = SummaryLayout(page, texts);
        const int below = l.top + l.rowH * (1 + 64 + 4 + 1 + 3 + 1) + l.rowH * 3 / 2;
        EXPECT_LE(below, l.signatureTop) << page.Width();
        EXPECT_LE(l.signatureTop + 3 * l.rowH, l.footerTop);
        EXPECT_LE(l.fontH, l.rowH);
        EXPECT_GE(l.rowH * 64, ReportGeometry(page).boxH * 2 / 3) << "legible rows";
        // A few channels keep rows of a sixty-fourth of the box.
        texts.rows.resize(8);
        EXPECT_EQ(SummaryLayout(page, texts).rowH, ReportGeometry(page).boxH / 64);
        texts.rows.resize(64, std::vector<std::string>(10, "x"));
    }
}

TEST(SummaryPageText, ElapsedTimesPastADay) {
    EXPECT_EQ(ElapsedText(0), "00:00:00");
    EXPECT_EQ(ElapsedText(3599), "00:59:59");
    EXPECT_EQ(ElapsedText(100 * 3600 + 61), "100:01:01");
}

} // namespace
