/*
 * Tests config.ini in the fixture's folder. They cover defaults when the file is missing, the
 * fixed key order and round trip of a written file, how hand-typed values are parsed and clamped,
 * cut lengths, GB18030 names, a failed write reported by a message box, other sections kept
 * through a write, and port-name resolution. ReadConfig and WriteConfig fill a CRecordingStore and
 * the globals g_instrumentType, g_groupCount and g_sampleInterval. The tests set those globals to
 * other values first, so a pass shows that reading replaced them.
 */
#include "config/config.h"

#include <vector>

#include "config_fixture.h"

namespace {

using ConfigTest = ConfigDirTest;

TEST_F(ConfigTest, MissingFileGivesDefaults) {
    // These start away from their defaults, so the checks below pass only if ReadConfig writes
    // each default itself.
    g_instrumentType = 2, g_groupCount = 5, g_sampleInterval = 3;
    ASSERT_TRUE(ReadConfig(*m_store));
    const CRecordingStore& s = *m_store;
    EXPECT_EQ(g_instrumentType, kModelQM1);
    EXPECT_EQ(g_groupCount, 1);
    EXPECT_EQ(g_sampleInterval, 10);
    EXPECT_EQ(s.m_comPort, "COM1");
    EXPECT_EQ(s.m_baudRate, 9600);
    EXPECT_FLOAT_EQ(s.m_recordHours, 10.0f);
    EXPECT_EQ(s.m_autoSaveMinutes, 10);
    EXPECT_EQ(s.m_colorPrint, 1); // the printed chart's channels told apart by colour
    EXPECT_EQ(s.m_printHeader + s.m_printChannelMark, 0);
    EXPECT_EQ(s.m_humidity, "65");
    for (const std::string* admin :
         {&s.m_manufacturer, &s.m_instrumentType, &s.m_instrumentNumber, &s.m_operatorName})
        EXPECT_EQ(*admin, "admin");
    EXPECT_EQ(s.m_testDate, "2000-01-01");
    // The eight colours repeat for every group of eight channels, so channel c gets colors[c % 8].
    // For example, channel 9 gets 255.
    const std::uint32_t colors[8] = {16512, 255, 33023, 65535, 65280, 16776960, 8388736, 8421504};
    for (int c = 0; c < kMaxChannels; ++c) {
        EXPECT_EQ(s.m_channelUsed[c], 1) << c;
        EXPECT_EQ(s.m_channelName[c], "CH" + std::to_string(c + 1));
        EXPECT_EQ(s.m_channelColor[c], colors[c % 8]) << c;
    }
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("config.ini"))) << "reading never creates the file";
}

TEST_F(ConfigTest, WrittenFileHasFixedKeyOrderAndReadsBack) {
    CRecordingStore& s = *m_store;
    // Reading first fills every value that is not set below with its default.
    ReadConfig(s);
    s.m_humidity = "70";
    s.m_comPort = "COM3";
    s.m_recordHours = 0.5f;
    s.m_autoSaveMinutes = 15;
    s.m_colorPrint = 1;
    s.m_channelName[9] = "炉膛 A=1; B";
    // The write takes the used flags from m_settingsChannelUsed. The read puts them back in
    // m_channelUsed.
    s.m_settingsChannelUsed[9] = 0;
    s.m_channelColor[63] = 0x123456;
    g_instrumentType = kModelQMX, g_groupCount = 4, g_sampleInterval = 30;
    ASSERT_TRUE(WriteConfig(s));

    const std::string text = ReadText("config.ini");
    std::vector<std::string> keys;
    std::istringstream lines(text);
    // Section headers have no '='. For them find returns npos, and substr keeps the whole line as
    // the key.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            keys.push_back(line.substr(0, line.find('=')));
    // The key text must match exactly, spelling included, because the comparison is exact. Eight
    // groups follow, each with 8 COLOR/NAME pairs and CHANNEL USED: 8 × 18 lines after these 17.
    std::vector<std::string> expected = {
        "[OPTION]",    "HUMIDITY",     "MANUFACTORY",   "TYPE",          "NUMBER",     "OPERATOR",
        "DATE",        "COM PORT",     "BAUDRATE",      "SAMP INTERVAL", "SAVE TIME",  "AUTO SAVE",
        "COLOR PRINT", "PRINT HANDER", "PRINT CH MARK", "INSTRMER TYPE", "GROUP COUNT"};
    for (int g = 1; g <= 8; ++g) {
        expected.push_back("[GROUP" + std::to_string(g) + "]");
        for (int k = 1; k <= 8; ++k) {
            expected.push_back("COLOR" + std::to_string(k));
            expected.push_back("NAME" + std::to_string(k));
        }
        expected.push_back("CHANNEL USED");
    }
    EXPECT_EQ(keys, expected);
    EXPECT_NE(text.find("SAVE TIME=0.5\n"), std::string::npos);
    // Channel 9 is the second channel of group 2 (channels 8 to 15), so the second flag in that
    // group's string is 0.
    EXPECT_NE(text.find("CHANNEL USED=10111111\n"), std::string::npos);

    auto again = std::make_unique<CRecordingStore>();
    // These are reset so that the values checked below can only come from the file.
    g_instrumentType = 0, g_groupCount = 1, g_sampleInterval = 10;
    ASSERT_TRUE(ReadConfig(*again));
    EXPECT_EQ(again->m_humidity, "70");
    EXPECT_EQ(again->m_comPort, "COM3");
    EXPECT_FLOAT_EQ(again->m_recordHours, 0.5f);
    EXPECT_EQ(again->m_autoSaveMinutes, 15);
    EXPECT_EQ(again->m_colorPrint, 1);
    // A name with '=' and ';' reads back whole, so neither character cuts a value short.
    EXPECT_EQ(again->m_channelName[9], "炉膛 A=1; B");
    EXPECT_EQ(again->m_channelUsed[9], 0);
    EXPECT_EQ(again->m_channelUsed[10], 1);
    EXPECT_EQ(again->m_channelColor[63], 0x123456u);
    EXPECT_EQ(g_instrumentType, kModelQMX);
    EXPECT_EQ(g_groupCount, 4);
    EXPECT_EQ(g_sampleInterval, 30);
}

struct HandEdit {
    const char* line; // a line of section OPTION
    int interval;
    float hours;
    int model;
    int groups;
};

// Values a person may type into the file, and what the program makes of them.
TEST_F(ConfigTest, HandEditedOptionValues) {
    // A non-numeric or empty interval gives 10. "2.5" gives 2, and values are held to 1 to 86400,
    // even past the range of int. Hours below 0.1 become 0.1 and huge ones 100000, and "1.2.3"
    // reads as 1.2. The model is held to 0 to 2 and the group count to 1 to 8, with "3abc" read as
    // 3. Lower-case section and key names still match.
    const HandEdit cases[] = {
        {"SAMP INTERVAL=abc", 10, 10.0f, 0, 1},
        {"SAMP INTERVAL=2.5", 2, 10.0f, 0, 1},
        {"SAMP INTERVAL=", 10, 10.0f, 0, 1},
        {"SAMP INTERVAL=0", 1, 10.0f, 0, 1},
        {"SAMP INTERVAL=-7", 1, 10.0f, 0, 1},
        {"SAMP INTERVAL=99999999999999", 86400, 10.0f, 0, 1},
        {"SAMP INTERVAL=86401", 86400, 10.0f, 0, 1},
        {"SAMP INTERVAL=86400", 86400, 10.0f, 0, 1},
        {"SAVE TIME=0.5", 10, 0.5f, 0, 1},
        {"SAVE TIME=x", 10, 10.0f, 0, 1},
        {"SAVE TIME=1.2.3", 10, 1.2f, 0, 1},
        // A length the file cannot keep, or one that ends every recording at once.
        {"SAVE TIME=0", 10, 0.1f, 0, 1},
        {"SAVE TIME=0.04", 10, 0.1f, 0, 1},
        {"SAVE TIME=-3", 10, 0.1f, 0, 1},
        {"SAVE TIME=999999999999999999999999999999999999999999999", 10, 100000.0f, 0, 1},
        {"INSTRMER TYPE=2", 10, 10.0f, 2, 1},
        {"INSTRMER TYPE=7", 10, 10.0f, 2, 1},
        {"INSTRMER TYPE=-1", 10, 10.0f, 0, 1},
        {"GROUP COUNT=0", 10, 10.0f, 0, 1},
        {"GROUP COUNT=9", 10, 10.0f, 0, 8},
        {"GROUP COUNT=3abc", 10, 10.0f, 0, 3},
        {"group count=5", 10, 10.0f, 0, 5},
    };
    for (const HandEdit& c : cases) {
        // Each case rewrites the whole file, so the settings that are not on its one line come
        // back at their defaults.
        WriteText("config.ini", std::string("[option]\n") + c.line + "\n");
        ASSERT_TRUE(ReadConfig(*m_store));
        EXPECT_EQ(g_sampleInterval, c.interval) << c.line;
        EXPECT_FLOAT_EQ(m_store->m_recordHours, c.hours) << c.line;
        EXPECT_EQ(g_instrumentType, c.model) << c.line;
        EXPECT_EQ(g_groupCount, c.groups) << c.line;
    }
}

TEST_F(ConfigTest, AutoSavePeriodKeepsToADay) {
    // Minutes above 1440 (a day) become 1440. Negatives become 0, and 0 is kept.
    const std::pair<const char*, int> cases[] = {
        {"AUTO SAVE=30", 30}, {"AUTO SAVE=1440", 1440}, {"AUTO SAVE=1441", 1440},
        {"AUTO SAVE=0", 0},   {"AUTO SAVE=-5", 0},
    };
    for (const auto& [line, minutes] : cases) {
        WriteText("config.ini", std::string("[option]\n") + line + "\n");
        ASSERT_TRUE(ReadConfig(*m_store));
        EXPECT_EQ(m_store->m_autoSaveMinutes, minutes) << line;
    }
}

TEST_F(ConfigTest, ChannelUsedTextShorterThanGroup) {
    // Group 2 holds channels 8 to 15. "10" marks channel 8 used and 9 unused, and channels 10 to
    // 15, which have no flag in the text, read as unused. Channel 7 in group 1 keeps its default.
    WriteText("config.ini", "[GROUP2]\nCHANNEL USED=10\n");
    ReadConfig(*m_store);
    EXPECT_EQ(m_store->m_channelUsed[7], 1);
    EXPECT_EQ(m_store->m_channelUsed[8], 1);
    for (int c = 9; c < 16; ++c)
        EXPECT_EQ(m_store->m_channelUsed[c], 0) << c;
}

TEST_F(ConfigTest, LongValueIsCutTo99Bytes) {
    const std::string name(150, 'n');
    // That is 1 + 40 × 3 = 121 bytes, longer than the 99-byte cut.
    const std::string chinese = std::string("x") + [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "温";
        return s;
    }();
    WriteText("config.ini", "[GROUP1]\nNAME1=" + name + "\nNAME2=" + chinese + "\n");
    ReadConfig(*m_store);
    EXPECT_EQ(m_store->m_channelName[0], std::string(99, 'n'));
    // 1 + 32 characters of three bytes is 97 bytes; a 33rd would not fit whole.
    EXPECT_EQ(m_store->m_channelName[1], chinese.substr(0, 97));
}

TEST_F(ConfigTest, NamesWrittenOnAChineseSystemStillRead) {
    // "温度" in GB18030.
    WriteText("config.ini", "[GROUP1]\nNAME1=\xCE\xC2\xB6\xC8\n");
    ReadConfig(*m_store);
    // The bytes are not UTF-8, yet the name reads back as UTF-8 text.
    EXPECT_EQ(m_store->m_channelName[0], "温度");
}

TEST_F(ConfigTest, UnwritableFileIsReported) {
    // A folder with the file's name makes the write fail. Exactly one message box with this text
    // and caption must follow.
    std::filesystem::create_directory(Path("config.ini")); // a folder where the file should be
    EXPECT_FALSE(WriteConfig(*m_store));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "写入配置信息出错！");
    EXPECT_EQ(m_boxes[0].caption, "错误");
}

TEST_F(ConfigTest, OtherSectionsSurviveAWrite) {
    WriteText("config.ini", "[PORTS]\nCOM1=/dev/pts/7\n[OPTION]\nCOM PORT=COM2\n");
    ReadConfig(*m_store);
    WriteConfig(*m_store);
    EXPECT_EQ(ResolvePortDevice("COM1"), "/dev/pts/7");
    const std::string text = ReadText("config.ini");
    // rfind from position 0 is a starts-with test. After the write the file still opens with
    // [PORTS] and the original OPTION lines.
    EXPECT_EQ(text.rfind("[PORTS]\nCOM1=/dev/pts/7\n[OPTION]\nCOM PORT=COM2\n", 0), 0u) << text;
}

// Text passes only when it is made of signs, digits and points, a sign appears only at the start,
// and the first character is a sign or a digit. That is why "+" and "1.2.3" pass while ".5", " 5"
// and "1-2" fail.
TEST(IsNumericText, AcceptsSignDigitsAndPoints) {
    const struct {
        const char* text;
        bool numeric;
    } cases[] = {{"10", true},  {"-5", true},  {"+", true},    {"1.2.3", true},
                 {"0.5", true}, {"", false},   {"abc", false}, {".5", false},
                 {"5a", false}, {" 5", false}, {"1-2", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsNumericText(c.text), c.numeric) << '"' << c.text << '"';
}

TEST_F(ConfigTest, PortNamesResolveToDevices) {
    WriteText("config.ini", "[PORTS]\nCOM2=/tmp/sim-port\n");
    // An absolute path passes through unchanged, and a [PORTS] entry maps a COM name. An unmapped
    // COM3 becomes ttyUSB2 if that device exists, else ttyS2. A mapping written afterwards takes
    // over.
    EXPECT_EQ(ResolvePortDevice("/dev/ttyACM0"), "/dev/ttyACM0");
    EXPECT_EQ(ResolvePortDevice("COM2"), "/tmp/sim-port");
    const std::string com3 = ResolvePortDevice("COM3");
    EXPECT_EQ(com3, std::filesystem::exists("/dev/ttyUSB2") ? "/dev/ttyUSB2" : "/dev/ttyS2");
    ASSERT_TRUE(WritePortMapping("COM3", "/tmp/other"));
    EXPECT_EQ(ResolvePortDevice("COM3"), "/tmp/other");
}

TEST_F(ConfigTest, OnlyComOneToFourAndAbsolutePathsArePortNames) {
    // A file of the working directory named like a port must never be taken for one.
    WriteText("config.ini", "[PORTS]\nCOM9=/tmp/sim-port\ncom1=/tmp/sim-port\nCOM2=ttyUSB0\n");
    const struct {
        const char* name;
        bool port;
    } cases[] = {{"COM1", true},   {"COM4", true},    {"/dev/ttyS0", true}, {"com1", false},
                 {"COM9", false},  {"COM0", false},   {"COM10", false},     {"COM", false},
                 {"ttyS0", false}, {"./COM1", false}, {"", false}};
    // A name that is not a port resolves to "", even when the file holds a mapping for it.
    for (const auto& c : cases) {
        EXPECT_EQ(IsPortName(c.name), c.port) << c.name;
        if (!c.port) {
            EXPECT_EQ(ResolvePortDevice(c.name), "") << c.name;
        }
    }
    // COM2 is still a COM port name, but its mapping target is not absolute, so it resolves to
    // nothing.
    EXPECT_EQ(ResolvePortDevice("COM2"), ""); // mapped to a name of the working directory
    EXPECT_TRUE(IsComPortName("COM2"));
    EXPECT_FALSE(IsComPortName("/dev/ttyS1"));
}

} // namespace

// Model and group count index the channel loops and the sampling divides time by the interval:
// whoever sets them, a value out of range lands on the nearest end.
TEST(ProgramSettings, EachWriterKeepsItsValueInRange) {
    struct Case {
        long long given;
        int model, groups, interval;
    };
    // -5 and 0 land on the lower ends. 9 and 100000 land on the upper ends of model and group
    // count, and 100000 also exceeds the largest interval.
    const Case cases[] = {
        {-5, kModelQM1, 1, kMinSampleInterval},
        {0, kModelQM1, 1, kMinSampleInterval},
        {2, kModelQMX, 2, 2},
        {9, kModelQMX, kMaxGroups, 9},
        {100000, kModelQMX, kMaxGroups, kMaxSampleInterval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const int given = static_cast<int>(c.given);
        SetInstrumentModel(given);
        SetGroupCount(given);
        // This one takes the long long value itself and not the int cast.
        SetSampleInterval(c.given);
        EXPECT_EQ(g_instrumentType, c.model);
        EXPECT_EQ(g_groupCount, c.groups);
        EXPECT_EQ(g_sampleInterval, c.interval);
    }
    std::int32_t used[kMaxChannels] = {};
    // The mask has one bit for each of channels 0 to 15, so channel 16 adds nothing.
    used[0] = used[2] = used[15] = used[16] = 1; // beyond 15: not in the mask
    SetUsedChannelMask(used);
    EXPECT_EQ(g_channelMask, (1 << 0) | (1 << 2) | (1 << 15));
    // This puts back the settings later tests expect.
    SetInstrumentModel(kModelQM1), SetGroupCount(1), SetSampleInterval(10);
}
