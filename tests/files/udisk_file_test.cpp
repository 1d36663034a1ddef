/*
 * Tests the reader for U disk files: a text file with a unit, a channel header and data lines
 * whose tokens are split by spaces, tabs and CR LF. The tests cover tokenising, mapping group and
 * channel names to store channels, turning times and readings into samples, and refusing files.
 * UdiskFile from the test support builds such a file, optionally padded to a size, and
 * DecodeUdiskFile fills a store from it. A refused file must leave the store as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "acquisition/reading_text.h"
#include "files/udisk_file.h"
#include "resources/resource.h"
#include "support/import_cases.h"
#include "support/store_helpers.h"

namespace {

TEST(UdiskFile, TokensCountTheirSeparators) {
    const std::string block = "  ab\tc\r\nxyz";
    std::size_t pos = 0, consumed = 0;
    bool atEnd = true;
    // consumed counts the separators skipped before a token plus the token itself: two spaces and
    // "ab" make 4, the tab and "c" make 2, and CR LF and "xyz" make 5.
    EXPECT_EQ(NextToken(block, &pos, &consumed, &atEnd), "ab");
    EXPECT_EQ(consumed, 4u);
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(NextToken(block, &pos, &consumed, &atEnd), "c");
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(NextToken(block, &pos, &consumed, &atEnd), "xyz");
    EXPECT_EQ(consumed, 5u);
    // atEnd turns true once a token reaches the block's end, and a further call returns an empty
    // token.
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(NextToken(block, &pos, &consumed, &atEnd), "");
    // A NUL byte ends the block like its real end.
    const std::string withNul("a\0b", 3);
    pos = 0;
    EXPECT_EQ(NextToken(withNul, &pos, &consumed, &atEnd), "a");
    EXPECT_TRUE(atEnd);
}

TEST(UdiskFile, ReadsChannelsTimesAndValues) {
    // Group g, channel c lands in store channel (g - 1) * 8 + c - 1: Group2 CH1 and CH3 give 8 and
    // 10, and Group3 CH1 gives 16. Times count from the first line and carry across midnight, so
    // 23:59:50, 00:00:00 and 00:00:10 become 0, 10 and 20. Fahrenheit readings end up in Celsius,
    // with 212 giving 100 and 32 giving 0.
    const struct {
        const char* name;
        std::string unit, channels, data;
        int channel;  // the first used channel
        int channel2; // a second used channel, or -1
        int lastIndex;
        std::int32_t lastTime;
        float first, second; // readings of channel at samples 0 and lastIndex
    } cases[] = {
        {"celsius", kCelsius, "Group1 CH1 CH2", "00:00:00 1 25.0 26.5\r\n00:00:10 1 Error Over\r\n",
         0, 1, 1, 10, 25.0f, kReadingError},
        {"midnight",
         "\xB0"
         "C",
         "Group1 CH1", "23:59:50 1 1\r\n00:00:00 1 2\r\n00:00:10 1 3\r\n", 0, -1, 2, 20, 1.0f,
         3.0f},
        {"fahrenheit gbk", "\xA8H", "Group1 CH1", "00:00:00 1 212.0\r\n00:00:01 1 Over\r\n", 0, -1,
         1, 1, 100.0f, kReadingOver},
        {"fahrenheit latin",
         "\xB0"
         "F",
         "Group1 CH1", "00:00:00 1 32\r\n00:00:01 1 Over\r\n", 0, -1, 1, 1, 0.0f, kReadingOver},
        {"over in celsius", kCelsius, "Group1 CH1", "00:00:00 1 Over\r\n", 0, -1, 0, 0,
         kReadingOver, kReadingOver},
        {"group 2, channels 1 and 3", kCelsius, "Group2 CH1 CH3",
         "12:00:00 2 1.5 2.5\r\n12:00:05 2 3.5 4.5\r\n", 8, 10, 1, 5, 1.5f, 3.5f},
        {"two groups", kCelsius, "Group1 CH8 Group3 CH1",
         "00:00:00 1 8 3 17\r\n00:00:01 1 9 3 18\r\n", 7, 16, 1, 1, 8.0f, 9.0f},
        // The last line without its CR LF is dropped.
        {"last line cut", kCelsius, "Group1 CH1", "00:00:00 1 5\r\n00:00:01 1 6", 0, -1, 0, 0, 5.0f,
         5.0f},
    };
    for (const auto& c : cases) {
        auto s = NewStore();
        // Presetting every first reading to -7 and naming the first channel "kept" shows that
        // decoding replaces readings but keeps names.
        for (int ch = 0; ch < kMaxChannels; ++ch)
            s->Reading(ch, 0) = -7.0f;
        s->m_channelName[c.channel] = "kept";
        const FileResult r = DecodeUdiskFile(UdiskFile(c.unit, c.channels, c.data), "u.xls", *s);
        ASSERT_TRUE(r.Ok()) << c.name << ": " << r.message;
        int used = 0;
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            used += s->m_channelUsed[ch];
            // A used channel is shown and an unused one is hidden.
            EXPECT_EQ(s->m_channelShown[ch], s->m_channelUsed[ch]);
        }
        EXPECT_EQ(used, c.channel2 < 0 ? 1 : 2) << c.name;
        EXPECT_EQ(s->m_channelUsed[c.channel], 1) << c.name;
        if (c.channel2 >= 0) {
            EXPECT_EQ(s->m_channelUsed[c.channel2], 1) << c.name;
        }
        EXPECT_EQ(s->m_lastIndex, c.lastIndex) << c.name;
        EXPECT_EQ(s->m_sampleTime[0], 0) << c.name;
        EXPECT_EQ(s->m_sampleTime[c.lastIndex], c.lastTime) << c.name;
        // Comparing the texts first makes a failure on a status such as Error or Over print as it
        // would be displayed.
        EXPECT_EQ(ReadingText(s->Reading(c.channel, 0)), ReadingText(c.first)) << c.name;
        EXPECT_FLOAT_EQ(s->Reading(c.channel, 0), c.first) << c.name;
        // Exact comparison, since status readings must come back as the very same value.
        EXPECT_EQ(s->Reading(c.channel, c.lastIndex), c.second) << c.name;
        EXPECT_EQ(s->m_testDate, "2026-12-12");
        EXPECT_EQ(s->m_channelName[c.channel], "kept");
        EXPECT_EQ(s->m_fileLoaded, 1);
    }
}

TEST(UdiskFile, SecondChannelOfAGroupFollowsTheFirst) {
    auto s = NewStore();
    // Values follow the header's channels in order, so the second value goes to CH3, which is
    // store channel 10.
    ASSERT_TRUE(DecodeUdiskFile(UdiskFile(kCelsius, "Group2 CH1 CH3", "00:00:00 2 1.5 2.5\r\n"),
                                "u.xls", *s)
                    .Ok());
    EXPECT_EQ(s->Reading(8, 0), 1.5f);
    EXPECT_EQ(s->Reading(10, 0), 2.5f);
}

TEST(UdiskFile, ExactlyTheMinimumSizeIsAccepted) {
    auto s = NewStore();
    // The last argument pads the file to 1024 bytes, which is accepted; the next test refuses one
    // byte less.
    const std::string file = UdiskFile(kCelsius, "Group1 CH1", "00:00:00 1 5\r\n", 1024);
    ASSERT_EQ(file.size(), 1024u);
    EXPECT_TRUE(DecodeUdiskFile(file, "u.xls", *s).Ok());
}

TEST(UdiskFile, RefusedFilesLeaveTheStoreAsItWas) {
    std::string notQmx = UdiskFile(kCelsius, "Group1 CH1", "00:00:00 1 5\r\n");
    // Changing byte 3 gives the file another tag.
    notQmx[3] = '1';
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"1023 bytes", UdiskFile(kCelsius, "Group1 CH1", "00:00:00 1 5\r\n").substr(0, 1023)},
        {"empty", ""},
        {"another tag", notQmx},
        {"no complete line", UdiskFile(kCelsius, "Group1 CH1", "00:00:00 1 5")},
        {"no data", UdiskFile(kCelsius, "Group1 CH1", "")},
        {"short time", UdiskFile(kCelsius, "Group1 CH1", "0:0:0 1 5\r\n")},
    };
    // A store holding data, compared after each case with its copy.
    auto s = SampleStore({0, 1}, 3);
    auto before = Copy(*s);
    for (const auto& c : cases) {
        const FileResult r = DecodeUdiskFile(c.file, "bad.xls", *s);
        EXPECT_EQ(r.status, FileStatus::kWrongFormat) << c.name;
        EXPECT_EQ(r.stringId, IDS_NOT_UDISK_FILE) << c.name;
        EXPECT_EQ(r.message.rfind("bad.xls: ", 0), 0u) << r.message;
        EXPECT_TRUE(SameStore(*s, *before)) << c.name;
    }
}

TEST(UdiskFile, LongFilesStopAtTheStoreCapacity) {
    std::string data;
    // Line k carries time k seconds as hh:mm:ss with hours taken mod 24, and no readings, since
    // the header names no channel. The three lines past kMaxSamples are dropped without refusing
    // the file.
    for (int k = 0; k < kMaxSamples + 3; ++k) {
        char line[16];
        std::snprintf(line, sizeof line, "%02d:%02d:%02d\r\n", k / 3600 % 24, k / 60 % 60, k % 60);
        data += line;
    }
    auto s = NewStore();
    ASSERT_TRUE(DecodeUdiskFile(UdiskFile(kCelsius, "", data), "long.xls", *s).Ok());
    EXPECT_EQ(s->m_lastIndex, kMaxSamples - 1);
    EXPECT_EQ(s->m_sampleTime[kMaxSamples - 1], kMaxSamples - 1);
}

} // namespace
