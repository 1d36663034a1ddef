#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "acquisition/reading_text.h"
#include "files/spreadsheet_text.h"
#include "files/text_fields.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"
#include "support/store_helpers.h"

namespace {

class SpreadsheetText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Use("QMXEnRes.so"); }
    static void TearDownTestSuite() {
        platform::AfxSetResourceHandle(nullptr);
        s_library.reset();
    }
    static void Use(const std::string& name) {
        s_library = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + "/" + name, nullptr);
        ASSERT_NE(s_library, nullptr);
        platform::AfxSetResourceHandle(s_library.get());
    }
    static std::unique_ptr<platform::CResourceLibrary> s_library;
};
std::unique_ptr<platform::CResourceLibrary> SpreadsheetText::s_library;

TEST_F(SpreadsheetText, ExportWritesTitleNamesTimesAndReadingTexts) {
    auto s = SampleStore({1, 4}, 3);
    s->m_channelName[4] = "oven top";
    s->m_channelShown[1] = 0; // the shown state plays no part
    s->m_sampleTime[1] = 359999;
    s->m_sampleTime[2] = 360000; // 100 hours: three digits
    const float values[3][2] = {
        {25.0f, -0.04f}, {kReadingCode7777, kReadingError}, {kReadingOver, 1000.1f}};
    for (int k = 0; k < 3; ++k) {
        s->Reading(1, k) = values[k][0];
        s->Reading(4, k) = values[k][1];
    }
    const std::string over = ReadingText(kReadingOver);
    EXPECT_EQ(EncodeSpreadsheetText(*s), "Time\tCH2\toven top\r\n"
                                         "00:00:00\t25.0\t-0.0\r\n"
                                         "99:59:59\t----\tError\r\n"
                                         "100:00:00\t" +
                                             over + "\t" + over + "\r\n");
}

// The CSV holds the tab text's cells: quoted only where a comma, quote, line end or outer blank
// needs it, so that readings stay numbers in a spreadsheet program.
TEST_F(SpreadsheetText, CsvHasTheSameCellsQuotedWhereNeeded) {
    auto s = SampleStore({0, 1, 2}, 2);
    s->m_channelName[0] = "oven, top";
    s->m_channelName[1] = "say \"hi\"";
    s->m_channelName[2] = "炉温 2";
    s->Reading(0, 1) = kReadingCode7777;
    s->Reading(1, 1) = -12.25f;
    s->Reading(2, 1) = kReadingError;
    EXPECT_EQ(EncodeSpreadsheetCsv(*s),
              "\xEF\xBB\xBFTime,\"oven, top\",\"say \"\"hi\"\"\",炉温 2\r\n"
              "00:00:00,0.0,1.0,2.0\r\n"
              "00:00:10,----,-12.2,Error\r\n");
}

// A file that cannot be read says which line and what is wrong in it, in the message and in
// the program's language; the store stays as it was.
TEST_F(SpreadsheetText, UnreadableLinesAreNamed) {
    const struct {
        std::string text;
        int line;
        unsigned stringId;
        const char* reason; // in the message
    } cases[] = {
        {"Time\tA\r\n00:00:00\t1\r\nabc\t2\r\n", 3, IDS_SPREADSHEET_BAD_TIME, "\"abc\""},
        {"Time\tA\n00:00:00\t1\n13:00:00 PM\t2\n", 3, IDS_SPREADSHEET_BAD_TIME, "13:00:00 PM"},
        {"Time\tA\n00:00:00\t1\n0:00:00 AM\t2\n", 3, IDS_SPREADSHEET_BAD_TIME, "0:00:00 AM"},
        {"Time,A\n00:60:00,1\n", 2, IDS_SPREADSHEET_BAD_TIME, "00:60:00"},
        {"Time,A,B\n00:00:00,1,2\n00:00:10,1\n00:00:20,1,2\n", 3, IDS_SPREADSHEET_FEW_CELLS,
         "1 readings for 2"},
        {"Time,A\r\n00:00:00,1,2\r\n", 2, IDS_SPREADSHEET_MORE_CELLS, "more cells"},
        // The header's quoted name spans two lines.
        {"Time,\"A\nB\"\n00:00:00,1\n00:00:10,\"2\n", 4, IDS_SPREADSHEET_OPEN_QUOTE, "quoted"},
        {"\"Time\",\"A\n00:00:00,1\n", 1, IDS_SPREADSHEET_OPEN_QUOTE, "quoted"},
    };
    auto s = SampleStore({0, 1}, 4);
    auto before = Copy(*s);
    for (const auto& c : cases) {
        const FileResult r = DecodeSpreadsheetText(c.text, "bad.csv", *s);
        EXPECT_EQ(r.status, FileStatus::kDamaged) << c.text;
        EXPECT_EQ(r.stringId, c.stringId) << c.text;
        EXPECT_EQ(r.message.rfind("bad.csv: line " + std::to_string(c.line) + ": ", 0), 0u)
            << r.message;
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
        EXPECT_EQ(r.detail, "Line " + std::to_string(c.line));
        EXPECT_TRUE(SameStore(*s, *before)) << c.text;
    }
}

// What spreadsheet programs write under a decimal-comma locale, in another code page or with
// semicolons reads as the numbers and names meant; the export's own files read as before.
TEST_F(SpreadsheetText, ReadsTheFilesLabsWrite) {
    const struct {
        const char* name;
        std::string text;
        const char* language; // the interface's library
        std::string name0;    // channel 0's name afterwards
        float values[2];      // channel 0 at samples 0 and 1
        const char* codePage; // the one named, when guessed
    } cases[] = {
        {"decimal comma, tab text",
         "Time\tA\r\n00:00:00\t20,5\r\n00:00:10\t-12,5\r\n",
         "QMXEnRes.so",
         "A",
         {20.5f, -12.5f},
         ""},
        {"decimal comma, quoted CSV",
         "Time,A\r\n00:00:00,\"20,1\"\r\n00:00:10,\"-12,5\"\r\n",
         "QMXEnRes.so",
         "A",
         {20.1f, -12.5f},
         ""},
        {"semicolons",
         "Time;炉温;B\r\n00:00:00;20,1;1\r\n00:00:10;Error;2\r\n",
         "QMXEnRes.so",
         "炉温",
         {20.1f, kReadingError},
         ""},
        {"words, decimal comma",
         "Time A\n00:00:00 20,5\n00:00:10 21,0\n",
         "QMXEnRes.so",
         "A",
         {20.5f, 21.0f},
         ""},
        {"exponent and blanks",
         "Time\tA\n00:00:00\t 2E1 \n00:00:10\t+1.5e-1\n",
         "QMXEnRes.so",
         "A",
         {20.0f, 0.15f},
         ""},
        // "Müller 5" in ISO-8859-1, as Calc's CSV filter writes by default
        {"ISO-8859-1 name, English",
         "Time\tM\xFCller 5\n00:00:00\t1.0\n00:00:10\t2.0\n",
         "QMXEnRes.so",
         "Müller 5",
         {1.0f, 2.0f},
         "WINDOWS-1252"},
        // "温度" in GB18030
        {"GB18030 name, Chinese",
         "Time\t\xCE\xC2\xB6\xC8\n00:00:00\t1.0\n00:00:10\t2.0\n",
         "QMXCsRes.so",
         "温度",
         {1.0f, 2.0f},
         "GB18030"},
    };
    for (const auto& c : cases) {
        Use(c.language);
        auto s = NewStore();
        const FileResult r = DecodeSpreadsheetText(c.text, "lab.csv", *s);
        Use("QMXEnRes.so");
        ASSERT_TRUE(r.Ok()) << c.name << ": " << r.message;
        EXPECT_EQ(s->m_channelName[0], c.name0) << c.name;
        EXPECT_EQ(s->Reading(0, 0), c.values[0]) << c.name;
        EXPECT_EQ(s->Reading(0, 1), c.values[1]) << c.name;
        EXPECT_EQ(s->m_lastIndex, 1) << c.name;
        EXPECT_EQ(r.codePage, c.codePage) << c.name;
    }
    // A code page chosen is used and not named as a guess.
    auto s = NewStore();
    const FileResult r =
        DecodeSpreadsheetText("Time\t\xCE\xC2\xB6\xC8\n00:00:00\t1.0\n", "cn.xls", *s, "GB18030");
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(s->m_channelName[0], "温度");
    EXPECT_EQ(r.codePage, "");
}

// A cell that is neither a number nor a status text is never read as 0.0: the import names its
// line and column, and the store stays as it was. So is a refused first cell named.
TEST_F(SpreadsheetText, BadCellsAreNamedByLineAndColumn) {
    const struct {
        std::string text;
        int line, column;
        const char* cell;
    } cases[] = {
        {"Time\tA\tB\n00:00:00\t1.0\tabc\n", 2, 3, "\"abc\""},
        {"Time\tA\tB\n00:00:00\t1.0\t2.0\n00:00:10\t\t2.0\n", 3, 2, "\"\""},
        {"Time,A\n00:00:00,1.0\n00:00:10,\"1,000.5\"\n", 3, 2, "\"1,000.5\""},
        {"Time;A;B\n00:00:00;1;2,5,1\n", 2, 3, "\"2,5,1\""},
        {"Time A B\n00:00:00 12abc 1\n", 2, 2, "\"12abc\""},
        // A space in a name without tabs shifts the columns: a time lands where a reading goes.
        {"Time A B C\r\n00:00:00 1.5 2.5\r\n00:00:10 3.5 4.5\r\n", 3, 1, "\"00:00:10\""},
    };
    auto s = SampleStore({0, 1}, 4);
    auto before = Copy(*s);
    for (const auto& c : cases) {
        const FileResult r = DecodeSpreadsheetText(c.text, "bad.xls", *s);
        EXPECT_EQ(r.status, FileStatus::kDamaged) << c.text;
        EXPECT_EQ(r.stringId, IDS_SPREADSHEET_BAD_READING) << c.text;
        EXPECT_EQ(r.message.rfind("bad.xls: line " + std::to_string(c.line) + ", column " +
                                      std::to_string(c.column) + ": " + c.cell,
                                  0),
                  0u)
            << r.message;
        EXPECT_EQ(r.detail,
                  "Line " + std::to_string(c.line) + ", column " + std::to_string(c.column));
        EXPECT_TRUE(SameStore(*s, *before)) << c.text;
    }
    const FileResult r = DecodeSpreadsheetText("Zeit;A\n00:00:00;1\n", "de.csv", *s);
    EXPECT_EQ(r.status, FileStatus::kWrongFormat);
    EXPECT_NE(r.message.find("begins with \"Zeit\""), std::string::npos) << r.message;
}

TEST_F(SpreadsheetText, OneDecimalMatchesTheFormatCall) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> range(-100.0f, 1000.0f);
    std::vector<float> values = {0.05f,   0.15f, 0.25f, -0.05f,  -0.25f,  999.95f,
                                 -99.95f, 0.0f,  -0.0f, 1000.0f, -100.0f, 12.345f};
    for (int i = 0; i < 300000; ++i)
        values.push_back(range(random));
    // Every float of a stretch around a tie.
    for (std::uint32_t bits = std::bit_cast<std::uint32_t>(2.25f) - 2000;
         bits < std::bit_cast<std::uint32_t>(2.25f) + 2000; ++bits)
        values.push_back(std::bit_cast<float>(bits));
    for (float v : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%0.1f", static_cast<double>(v));
        std::string out;
        AppendOneDecimal(out, v);
        ASSERT_EQ(out, expected) << v;
        ASSERT_EQ(out, ReadingText(v));
    }
}

TEST_F(SpreadsheetText, ExportThenImportKeepsTimesAndOneDecimalInTheLowestChannels) {
    auto s = SampleStore({3, 9, 63}, 50);
    s->Reading(9, 7) = 12.34f;
    auto back = SampleStore({0, 1, 2, 3, 4, 5}, 60);
    for (int c = 0; c < kMaxChannels; ++c)
        back->m_channelShown[c] = 1;
    const std::string text = EncodeSpreadsheetText(*s);
    ASSERT_TRUE(DecodeSpreadsheetText(text, "x.xls", *back).Ok());
    EXPECT_EQ(back->m_lastIndex, 49);
    EXPECT_EQ(back->m_fileLoaded, 1);
    const int from[] = {3, 9, 63};
    for (int c = 0; c < kMaxChannels; ++c)
        EXPECT_EQ(back->m_channelUsed[c], c < 3 ? 1 : 0) << c;
    EXPECT_EQ(back->m_channelShown[10], 1); // shown flags are not touched
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->m_channelName[i], "CH" + std::to_string(from[i] + 1));
        for (int k = 0; k < 50; ++k) {
            ASSERT_EQ(back->m_sampleTime[k], s->m_sampleTime[k]);
            char tenth[32];
            std::snprintf(tenth, sizeof tenth, "%0.1f", s->Reading(from[i], k));
            ASSERT_EQ(back->Reading(i, k), static_cast<float>(std::atof(tenth))) << i << " " << k;
        }
    }
    EXPECT_EQ(back->Reading(1, 7), 12.3f);
    EXPECT_EQ(back->Reading(4, 0), 4.0f); // channels not in the file keep their values
}

TEST_F(SpreadsheetText, SixtyFourChannelsImportWithTheirFirstTime) {
    std::initializer_list<int> all = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    auto s = SampleStore(all, 3);
    auto back = NewStore();
    ASSERT_TRUE(DecodeSpreadsheetText(EncodeSpreadsheetText(*s), "x.xls", *back).Ok());
    EXPECT_EQ(back->m_lastIndex, 2);
    EXPECT_EQ(back->m_sampleTime[1], 10);
    EXPECT_EQ(back->m_channelUsed[63], 1);
    EXPECT_EQ(back->Reading(63, 2), 63.2f);
}

TEST_F(SpreadsheetText, ImportReadsWordsNotColumns) {
    const struct {
        const char* name;
        std::string text;
        int used; // channels used afterwards
        int lastIndex;
        int channel; // a reading checked
        int sample;
        float value;
        std::int32_t time1; // time of sample 1, or -1
    } cases[] = {
        // Not starting at 00:00:00 without tabs: the times and values are taken as names.
        {"first time not zero", "Time A\r\n00:00:05 1.0\r\n00:00:00 7.0 8.0 9.0\r\n", 3, 0, 0, 0,
         7.0f, -1},
        // A file cut inside its last line: that line is dropped.
        {"short last line", "Time A B\n00:00:00 1 2\n00:00:10 3\n", 2, 0, 1, 0, 2.0f, -1},
        {"cut inside a time", "Time A\r\n00:00:00\t1.0\r\n00:0", 1, 0, 0, 0, 1.0f, -1},
        {"no channels", "Time 00:00:00 00:00:10\n", 0, 1, 0, 0, 0.0f, 10},
    };
    for (const auto& c : cases) {
        auto s = NewStore();
        ASSERT_TRUE(DecodeSpreadsheetText(c.text, "t.xls", *s).Ok()) << c.name;
        int used = 0;
        for (int ch = 0; ch < kMaxChannels; ++ch)
            used += s->m_channelUsed[ch];
        EXPECT_EQ(used, c.used) << c.name;
        EXPECT_EQ(s->m_lastIndex, c.lastIndex) << c.name;
        EXPECT_EQ(s->Reading(c.channel, c.sample), c.value) << c.name;
        if (c.time1 >= 0) {
            EXPECT_EQ(s->m_sampleTime[1], c.time1) << c.name;
        }
    }
}

TEST(ElapsedTime, HoursHaveNoDigitLimitAndOtherFormsKeepFixedPositions) {
    const struct {
        const char* token;
        std::int32_t seconds;
    } cases[] = {
        {"00:00:00", 0},
        {"99:59:59", 359999},
        {"100:00:00", 360000},
        {"1:02:03", 3723},
        {"596522:00:00", 596522 * 3600},
        {"596523:00:00", 596523 * 3600},
        {"596524:00:00", INT32_MAX}, // as much as 32-bit seconds hold
        {"99999999999999:59:59", INT32_MAX},
        {"596523:90:99", INT32_MAX},
        {"3.5", 30 * 3600}, // no "H:MM:SS": fixed positions
        {"12:3:45", 12 * 3600 + 30 * 60 + 50},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElapsedTime(c.token), c.seconds) << c.token;
}

TEST_F(SpreadsheetText, RefusedTextsLeaveTheStoreAsItWas) {
    const struct {
        std::string text;
        FileStatus status;
    } cases[] = {
        {"", FileStatus::kWrongFormat},
        {"No.\tCH1\r\n00:00:00\t1\r\n", FileStatus::kWrongFormat},
        {"Time\tCH1\tCH2\r\n", FileStatus::kDamaged},              // header only
        {"Time\tCH1\tCH2\r\n00:00:00\t1.0", FileStatus::kDamaged}, // cut inside its first line
        {"Time", FileStatus::kDamaged},
        {"Time" + std::string(65, '\t') + "\r\n00:00:00\r\n", FileStatus::kDamaged},
    };
    auto s = SampleStore({0, 1}, 4);
    auto before = Copy(*s);
    for (const auto& c : cases) {
        const FileResult r = DecodeSpreadsheetText(c.text, "bad.xls", *s);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.message.rfind("bad.xls: ", 0), 0u);
        EXPECT_TRUE(SameStore(*s, *before)) << c.text;
    }
}

TEST_F(SpreadsheetText, ChineseTitleAndNamesFromTheChineseCodePage) {
    Use("QMXCsRes.so");
    // "时间" and "温度" in GB18030, as a Chinese system writes them
    const std::string text = "\xCA\xB1\xBC\xE4\t\xCE\xC2\xB6\xC8\r\n00:00:00\t20.5\r\n";
    auto s = NewStore();
    const FileResult r = DecodeSpreadsheetText(text, "cn.xls", *s);
    Use("QMXEnRes.so");
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(s->m_channelName[0], "温度");
    EXPECT_EQ(s->Reading(0, 0), 20.5f);
}

TEST_F(SpreadsheetText, LongFilesStopAtTheStoreCapacity) {
    std::string text = "Time\r\n";
    for (int k = 0; k < kMaxSamples + 5; ++k) {
        char line[16];
        std::snprintf(line, sizeof line, "%02d:%02d:%02d\r\n", k / 3600 % 100, k / 60 % 60, k % 60);
        text += line;
    }
    auto s = NewStore();
    ASSERT_TRUE(DecodeSpreadsheetText(text, "long.xls", *s).Ok());
    EXPECT_EQ(s->m_lastIndex, kMaxSamples - 1);
    EXPECT_EQ(s->m_sampleTime[kMaxSamples - 1], kMaxSamples - 1);
}

} // namespace
