/*
 * Exercises the INI-style profile code: the free GetPrivateProfileString, GetPrivateProfileInt and
 * WritePrivateProfileString calls, each working on a file path, and CProfile, which loads a file
 * once, answers reads and takes writes in memory, and writes the file only on Save. Each test
 * writes its input through ConfigDirTest's WriteText and compares the result with ReadText, so the
 * expected strings fix the exact layout: line endings, key spelling, order and blank lines.
 */
#include "platform/core/profile.h"

#include "config_fixture.h"

namespace {

using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

using ProfileTest = ConfigDirTest;

TEST_F(ProfileTest, NamesIgnoreCaseAndValuesAreTrimmed) {
    WriteText("a.ini",
              "; comment\r\n[Sec]\r\n  Key =  value with = sign  \r\n[Other]\r\nKey=2\r\n");
    EXPECT_EQ(GetPrivateProfileString("SEC", "key", "d", 100, Path("a.ini")), "value with = sign");
    EXPECT_EQ(GetPrivateProfileString("sec", "missing", "d", 100, Path("a.ini")), "d");
    EXPECT_EQ(GetPrivateProfileString("none", "key", "d", 100, Path("a.ini")), "d");
    EXPECT_EQ(GetPrivateProfileString("sec", "key", "d", 100, Path("absent.ini")), "d");
    // A size of 6 yields five characters, so "value with = sign" is cut to "value".
    EXPECT_EQ(GetPrivateProfileString("sec", "key", "d", 6, Path("a.ini")), "value");
}

TEST_F(ProfileTest, IntegersAreLeadingDigits) {
    // Only leading decimal digits count: "7x" gives 7, while "x7", "-3" and an empty value give 0,
    // because a minus sign is not a digit; only a missing key falls back to the default 9.
    WriteText("a.ini", "[s]\na=42\nb=7x\nc=x7\nd=-3\ne=\n");
    const struct {
        const char* key;
        unsigned value;
    } cases[] = {{"a", 42}, {"b", 7}, {"c", 0}, {"d", 0}, {"e", 0}, {"missing", 9}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("s", c.key, 9, Path("a.ini")), c.value) << c.key;
}

TEST_F(ProfileTest, WritesUpdateInPlaceAndAppendInFirstWrittenOrder) {
    const std::string p = Path("b.ini");
    ASSERT_TRUE(WritePrivateProfileString("S1", "B", "1", p));
    ASSERT_TRUE(WritePrivateProfileString("S1", "A", "2", p));
    ASSERT_TRUE(WritePrivateProfileString("S2", "C", "3", p));
    // Lower-case "s1" and "b" find the existing S1 and B line and replace it in place with the
    // written spelling, so the result shows "b=4" where B stood.
    ASSERT_TRUE(WritePrivateProfileString("s1", "b", "4", p));
    // The newline in the value becomes a space, keeping the entry on one line; D goes after S1's
    // last key, ahead of the blank line before [S2].
    ASSERT_TRUE(WritePrivateProfileString("S1", "D", "line\nbreak", p));
    EXPECT_EQ(ReadText("b.ini"), "[S1]\nb=4\nA=2\nD=line break\n\n[S2]\nC=3\n");
}

TEST_F(ProfileTest, CrlfFilesStayCrlf) {
    WriteText("c.ini", "[S]\r\nA=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "B", "2", Path("c.ini")));
    EXPECT_EQ(ReadText("c.ini"), "[S]\r\nA=1\r\nB=2\r\n");
}

TEST_F(ProfileTest, OneCopyAnswersAndWritesAsTheFileWould) {
    // First section and first key of a name win; a write lands where the single-key write puts
    // it, and the file changes only when the copy is saved.
    const std::string text = "pre=1\n[S]\nA=1\n\n[s]\nA=2\nB=3\n[T]\n; A=9\nA = 4\nA=5\n\n\n";
    WriteText("d.ini", text);
    platform::CProfile profile(Path("d.ini"));
    // Both [S] and [s] match "s"; the first one answers, so "a" gives 1, and B, which exists only
    // in the second section, falls back to the default.
    EXPECT_EQ(profile.GetString("s", "a", "d", 100), "1");
    EXPECT_EQ(profile.GetString("S", "B", "d", 100), "d");
    // The line "; A=9" is a comment, and the first real A, written "A = 4", wins over A=5.
    EXPECT_EQ(profile.GetInt("T", "A", 0), 4u);
    profile.WriteString("T", "B", "6");
    profile.WriteString("t", "a", "7");
    profile.WriteString("U", "C", "8");
    EXPECT_EQ(profile.GetString("T", "A", "d", 100), "7");
    EXPECT_EQ(profile.GetString("u", "c", "d", 100), "8");
    // The writes so far live only in the copy, and the file keeps its bytes until Save.
    EXPECT_EQ(ReadText("d.ini"), text);
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(ReadText("d.ini"),
              "pre=1\n[S]\nA=1\n\n[s]\nA=2\nB=3\n[T]\n; A=9\na=7\nA=5\nB=6\n\n\n[U]\nC=8\n");
}

TEST_F(ProfileTest, AMissingFileIsEmptyAndSaveCreatesIt) {
    platform::CProfile profile(Path("new.ini"));
    EXPECT_EQ(profile.GetString("S", "A", "d", 100), "d");
    profile.WriteString("S", "A", "1");
    profile.WriteString("S", "B", "2");
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(ReadText("new.ini"), "[S]\nA=1\nB=2\n");
    platform::CProfile nowhere(Path("no-such-dir/x.ini"));
    nowhere.WriteString("S", "A", "1");
    EXPECT_FALSE(nowhere.Save());
}

} // namespace
