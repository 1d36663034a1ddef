// The archive's rows: the verdict shown in the window's words, found by the search.
#include <gtest/gtest.h>

#include "store/archive_list.h"

namespace {

// Every stored test shares the same end time, the station "bench-3" and the header field "Kettle",
// so the rows differ only by start, verdict and running state, and a search word for either shared
// value matches all four.
CStoredTest Stored(const std::string& id, const std::string& started, const std::string& verdict,
                   bool running) {
    CStoredTest t;
    t.id = id;
    t.started = started;
    t.ended = running ? "" : "2026-12-13T11:00:00+01:00";
    t.running = running;
    t.verdict = verdict;
    t.station = "bench-3";
    t.header[4] = "Kettle";
    return t;
}

TEST(ArchiveListTest, TheVerdictShowsInTheWindowsWordsAndIsSearchable) {
    const std::vector<CStoredTest> tests = {
        Stored("plain", "2026-12-13T10:00:00+01:00", "", false),
        Stored("passed", "2026-12-13T10:01:00+01:00", "pass", false),
        Stored("failed", "2026-12-13T10:02:00+01:00", "fail", false),
        Stored("running", "2026-12-13T10:03:00+01:00", "", true),
    };
    // The three words are used in order as the running label, the pass word and the fail word.
    // Rows come out newest start first, so "failed" gets 11:00 minus 10:02, which is 00:58:00, and
    // the running row shows the running label in place of a duration.
    const std::vector<CArchiveRow> rows = ArchiveRows(tests, {"记录中", "合格", "不合格"});
    ASSERT_EQ(rows.size(), 4u);
    struct Expected {
        const char* id;
        const char* verdict;
        const char* duration;
    } expected[] = {
        {"running", "", "记录中"},
        {"failed", "不合格", "00:58:00"},
        {"passed", "合格", "00:59:00"},
        {"plain", "", "01:00:00"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].cells[kArchiveVerdict], expected[i].verdict);
        EXPECT_EQ(rows[i].cells[kArchiveDuration], expected[i].duration);
    }
    // "合格" is inside "不合格": a search finds both, as for any other field.
    EXPECT_EQ(FilterArchive(rows, "不合格"), (std::vector<int>{1}));
    // Every word of the search must match and case is ignored, so "kettle" matches all rows but
    // only rows 1 and 2 also contain 合格.
    EXPECT_EQ(FilterArchive(rows, "合格 kettle"), (std::vector<int>{1, 2}));

    const std::vector<CArchiveRow> english = ArchiveRows(tests, {"recording", "Pass", "Fail"});
    EXPECT_EQ(FilterArchive(english, "fail"), (std::vector<int>{1}));
    // The same rows built with other words are searched in those words: "fail" finds only row 1,
    // and "PASS" finds row 2 despite its case.
    EXPECT_EQ(FilterArchive(english, "PASS bench-3"), (std::vector<int>{2}));
}

} // namespace
