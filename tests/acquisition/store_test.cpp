/*
 * Checks three acquisition helpers. The mailbox keeps only the newest of two publishes and is
 * empty again once taken. The channel mask takes bits only from the used flags of the first
 * sixteen channels. Elapsed seconds are written as hours, minutes and seconds, with hours allowed
 * past two digits.
 */
#include "acquisition/mailbox.h"
#include "acquisition/reading_text.h"
#include "acquisition/store.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Mailbox, OnlyTheNewestOfTwoPublishedSamplesIsTaken) {
    CSampleMailbox box;
    float a[kMaxChannels], b[kMaxChannels], out[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c)
        a[c] = 1.0f, b[c] = c == 5 ? kReadingCode7777 : 2.0f;
    EXPECT_FALSE(box.IsFull());
    box.Publish(10, a);
    box.Publish(20, b);
    EXPECT_TRUE(box.IsFull());
    std::int32_t time = 0;
    box.Take(time, out);
    EXPECT_FALSE(box.IsFull());
    EXPECT_EQ(time, 20);
    EXPECT_EQ(std::memcmp(out, b, sizeof b), 0);
}

TEST(ChannelMask, BitsOfTheFirstSixteenUsedChannels) {
    std::int32_t used[kMaxChannels] = {};
    used[0] = used[2] = used[15] = 1;
    used[16] = used[40] = 1; // beyond the mask
    EXPECT_EQ(BuildChannelMask(used), (1 << 0) | (1 << 2) | (1 << 15));
}

TEST(ElapsedText, HoursAreNotWrapped) {
    EXPECT_EQ(FormatElapsed(0), "00:00:00");
    EXPECT_EQ(FormatElapsed(3661), "01:01:01");
    EXPECT_EQ(FormatElapsed(36000), "10:00:00");
    EXPECT_EQ(FormatElapsed(100 * 3600 + 59), "100:00:59");
}

} // namespace
