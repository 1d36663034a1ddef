// The rise test's setup as typed in Test setup and kept in config.ini.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rise/rise_text.h"

namespace {

// Channel numbers are typed from 1 and set bit n-1: " 1, 2 " gives 0b11, "5 7" gives bits 4 and 6,
// and "8=50" sets maxTemp[7]; commas and spaces both separate numbers.
TEST(RiseSetupText, TypedTextsMakeTheSetupAndComeBackFromIt) {
    CRiseSetupText text;
    text.ambient = " 1, 2 ";
    text.watched = "5 7";
    text.limits = "8=50, 9=62.5";
    text.riseLimits = "3=40";
    text.rule = "ul1004";
    text.stopWhenSteady = true;
    // Stop-after is typed in minutes, so 2.5 becomes the 150 seconds checked below.
    text.stopAfter = "2.5";
    CRiseSetup setup;
    RiseField field = RiseField::kAmbient;
    std::string why;
    ASSERT_TRUE(ParseSetupText(text, &setup, &field, &why)) << why;
    EXPECT_EQ(setup.ambient, 0b11u);
    EXPECT_EQ(setup.watched, (1u << 4) | (1u << 6));
    EXPECT_EQ(setup.maxTemp[7], 50.0);
    EXPECT_EQ(setup.maxTemp[8], 62.5);
    EXPECT_FALSE(setup.maxTemp[2].has_value());
    EXPECT_EQ(setup.maxRise[2], 40.0);
    // A preset name stands for that preset's rule, here the third entry of kSteadyPresets.
    EXPECT_EQ(setup.rule, kSteadyPresets[2].rule);
    EXPECT_TRUE(setup.stopWhenSteady);
    EXPECT_EQ(setup.stopAfterSeconds, 150);

    // What the setup gives back reads as the same setup.
    CRiseSetup again;
    // SetupText writes the parsed setup back as texts, and parsing those texts again must give an
    // equal setup.
    ASSERT_TRUE(ParseSetupText(SetupText(setup), &again, &field, &why)) << why;
    EXPECT_EQ(again, setup);
    EXPECT_EQ(SetupText(setup).limits, "8=50, 9=62.5");

    // Nothing typed: no test at all.
    ASSERT_TRUE(ParseSetupText({}, &setup, &field, &why));
    // Parsing an all-empty text replaces the setup filled above rather than keeping it.
    EXPECT_TRUE(setup.Empty());
}

TEST(RiseSetupText, AFieldThatCannotBeReadIsNamedAndChangesNothing) {
    const struct {
        // A pointer to member picks the one text field that gets the bad text, so every other
        // field stays empty.
        std::string CRiseSetupText::*field;
        const char* typed;
        RiseField named;
    } cases[] = {
        {&CRiseSetupText::ambient, "0", RiseField::kAmbient},
        {&CRiseSetupText::ambient, "65", RiseField::kAmbient},
        {&CRiseSetupText::watched, "3;4", RiseField::kWatched},
        {&CRiseSetupText::limits, "8=50, 9", RiseField::kLimits},
        {&CRiseSetupText::limits, "8=inf", RiseField::kLimits},
        {&CRiseSetupText::riseLimits, "x=4", RiseField::kRiseLimits},
        {&CRiseSetupText::rule, "2/", RiseField::kRule},
        {&CRiseSetupText::rule, "iec0000", RiseField::kRule},
        {&CRiseSetupText::stopAfter, "-1", RiseField::kStopAfter},
        {&CRiseSetupText::stopAfter, "10081", RiseField::kStopAfter},
    };
    for (const auto& c : cases) {
        CRiseSetup setup;
        // A preset ambient that is still 4 after a failed parse shows that nothing was written
        // part-way.
        setup.ambient = 4;
        RiseField field = RiseField::kAmbient;
        std::string why;
        CRiseSetupText text;
        text.*c.field = c.typed;
        EXPECT_FALSE(ParseSetupText(text, &setup, &field, &why)) << c.typed;
        EXPECT_EQ(field, c.named) << why;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(setup.ambient, 4u) << "a setup read part-way";
    }
}

} // namespace
