#include "config/config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "acquisition/mailbox.h"
#include "acquisition/sampling_thread.h"
#include "platform/core/atomic_file.h"
#include "platform/core/msgbox.h"
#include "platform/core/paths.h"
#include "platform/core/profile.h"

using platform::CProfile;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

namespace {

// Every string is read into a buffer of this size, so at most 99 bytes of a value count.
constexpr std::size_t kValueBuffer = 100;

const char* const kOption = "OPTION";
const char* const kPorts = "PORTS";
const char* const kCaption = "错误";
// A settings file is a few kilobytes; a larger one beside the program is no copy's source.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

// Default curve colour by position within a group (0x00BBGGRR).
constexpr std::uint32_t kDefaultColor[kChannelsPerGroup] = {16512, 255,      33023,   65535,
                                                            65280, 16776960, 8388736, 8421504};

std::string Format(const char* format, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string GroupSection(int group) { return Format("GROUP%d", group); }

// atoi of the runtime, saturating instead of overflowing: digits after an optional sign.
int LeadingInt(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 10000000000LL)
            value = value * 10 + (text[i] - '0');
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return 2147483647;
    if (value < -2147483647LL - 1)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

int ClampUnsigned(unsigned value, int low, int high) {
    return value > static_cast<unsigned>(high) ? high : Clamp(static_cast<int>(value), low, high);
}

void ReadAll(CRecordingStore& s, const std::string& path) {
    // The file is read and decoded once; every key is looked up in that copy.
    const CProfile profile(path);
    auto str = [&profile](const char* section, const std::string& key, const std::string& def) {
        return profile.GetString(section, key, def, kValueBuffer);
    };
    auto num = [&profile](const char* section, const std::string& key, int def) {
        return profile.GetInt(section, key, def);
    };

    s.m_humidity = str(kOption, "HUMIDITY", "65");
    s.m_manufacturer = str(kOption, "MANUFACTORY", "admin");
    s.m_instrumentType = str(kOption, "TYPE", "admin");
    s.m_instrumentNumber = str(kOption, "NUMBER", "admin");
    s.m_operatorName = str(kOption, "OPERATOR", "admin");
    s.m_testDate = str(kOption, "DATE", "2000-01-01");
    s.m_comPort = str(kOption, "COM PORT", "COM1");
    s.m_baudRate = ClampUnsigned(num(kOption, "BAUDRATE", 9600), 0, 2147483647);

    std::string interval = str(kOption, "SAMP INTERVAL", "10");
    // The sampling thread needs a positive interval: 0 and below become one second.
    SetSampleInterval(IsNumericText(interval) ? LeadingInt(interval) : 10);

    std::string hours = str(kOption, "SAVE TIME", "10");
    s.m_recordHours = IsNumericText(hours)
                          ? std::clamp(static_cast<float>(std::atof(hours.c_str())),
                                       kMinRecordHours, kMaxRecordHours)
                          : 10.0f;

    // A negative period reads as none, as the huge number it once stood for did.
    s.m_autoSaveMinutes = Clamp(static_cast<int>(num(kOption, "AUTO SAVE", 10)),
                                kMinAutoSaveMinutes, kMaxAutoSaveMinutes);
    // Without a setting the chart prints in colour with its legend: black curves alone cannot
    // be told apart. A monochrome printer's user turns it off (and the marks on).
    s.m_colorPrint = num(kOption, "COLOR PRINT", 1) != 0;
    s.m_printHeader = num(kOption, "PRINT HANDER", 0) != 0;
    s.m_printChannelMark = num(kOption, "PRINT CH MARK", 0) != 0;
    // Model and group count index the channel loops: never out of range.
    SetInstrumentModel(
        ClampUnsigned(num(kOption, "INSTRMER TYPE", kModelQM1), kModelQM1, kModelQMX));
    SetGroupCount(ClampUnsigned(num(kOption, "GROUP COUNT", 1), 1, kMaxGroups));

    for (int g = 1; g <= kMaxGroups; ++g) {
        const std::string section = GroupSection(g);
        const std::string used = str(section.c_str(), "CHANNEL USED", "11111111");
        for (int k = 1; k <= kChannelsPerGroup; ++k) {
            const int c = kChannelsPerGroup * (g - 1) + (k - 1);
            // Colour values carry 24 bits.
            s.m_channelColor[c] =
                num(section.c_str(), Format("COLOR%d", k), static_cast<int>(kDefaultColor[k - 1])) &
                0xFFFFFFu;
            s.m_channelName[c] = str(section.c_str(), Format("NAME%d", k), Format("CH%d", c + 1));
            s.m_channelUsed[c] = s.m_settingsChannelUsed[c] =
                static_cast<std::size_t>(k - 1) < used.size() && used[AsIndex(k - 1)] == '1';
        }
    }
}

bool WriteAll(const CRecordingStore& s, const std::string& path) {
    // Every key goes into one copy of the file, which then replaces the file in one step.
    CProfile profile(path);
    auto put = [&](const std::string& section, const std::string& key, const std::string& value) {
        profile.WriteString(section, key, value);
    };
    char hours[64];
    std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(s.m_recordHours));

    put(kOption, "HUMIDITY", s.m_humidity);
    put(kOption, "MANUFACTORY", s.m_manufacturer);
    put(kOption, "TYPE", s.m_instrumentType);
    put(kOption, "NUMBER", s.m_instrumentNumber);
    put(kOption, "OPERATOR", s.m_operatorName);
    put(kOption, "DATE", s.m_testDate);
    put(kOption, "COM PORT", s.m_comPort);
    put(kOption, "BAUDRATE", Format("%d", s.m_baudRate));
    put(kOption, "SAMP INTERVAL", Format("%d", g_sampleInterval));
    put(kOption, "SAVE TIME", hours);
    put(kOption, "AUTO SAVE", Format("%d", s.m_autoSaveMinutes));
    put(kOption, "COLOR PRINT", Format("%d", s.m_colorPrint));
    put(kOption, "PRINT HANDER", Format("%d", s.m_printHeader));
    put(kOption, "PRINT CH MARK", Format("%d", s.m_printChannelMark));
    put(kOption, "INSTRMER TYPE", Format("%d", g_instrumentType));
    put(kOption, "GROUP COUNT", Format("%d", g_groupCount));

    for (int g = 1; g <= kMaxGroups; ++g) {
        const std::string section = GroupSection(g);
        std::string used = "11111111";
        for (int k = 1; k <= kChannelsPerGroup; ++k) {
            const int c = kChannelsPerGroup * (g - 1) + (k - 1);
            put(section, Format("COLOR%d", k), Format("%d", static_cast<int>(s.m_channelColor[c])));
            put(section, Format("NAME%d", k), s.m_channelName[c]);
            used[AsIndex(k - 1)] = s.m_settingsChannelUsed[c] != 0 ? '1' : '0';
        }
        put(section, "CHANNEL USED", used);
    }
    return profile.Save();
}

} // namespace

static std::string ProgramDir() {
    return g_programDir[0] != '\0' ? std::string(g_programDir) : platform::ProgramDirectory();
}

static bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string SettingsDir() { return platform::SettingsDirectory(ProgramDir()); }

std::string ConfigPath() { return SettingsDir() + "/config.ini"; }

// An administrator's defaults: a config.ini beside the program (a portable copy), else the
// installed tree's etc/qmx/config.ini (/etc/qmx/config.ini for a program in /usr/bin); "" when
// there is none.
static std::string DefaultsPath() {
    const std::string beside = ProgramDir() + "/config.ini";
    if (IsFile(beside))
        return beside;
    const std::filesystem::path prefix =
        std::filesystem::path(ProgramDir()).lexically_normal().parent_path();
    const std::string installed =
        (prefix == "/usr" ? std::string("/etc") : prefix.string() + "/etc") + "/qmx/config.ini";
    return IsFile(installed) ? installed : std::string();
}

std::string ConfigSourcePath() {
    const std::string own = ConfigPath();
    if (IsFile(own))
        return own;
    const std::string shared = DefaultsPath();
    return shared != own ? shared : std::string();
}

// The user's folder is made on the first write, and a new user's file starts as a copy of the
// config.ini beside the program, so that what that one sets (defaults, port mappings) stays.
static void PrepareSettingsFolder() {
    const std::string dir = SettingsDir();
    if (dir == ProgramDir() || !platform::CreateDirectories(dir))
        return;
    const std::string own = dir + "/config.ini";
    const std::string shared = DefaultsPath();
    platform::CFileContents defaults;
    if (!IsFile(own) && !shared.empty() && defaults.Read(shared, kMaxConfigBytes))
        platform::ReplaceFileContents(own, defaults.Bytes());
}

static std::string ReadPath() {
    const std::string source = ConfigSourcePath();
    return source.empty() ? ConfigPath() : source;
}

bool IsNumericText(const std::string& text) {
    if (text.empty())
        return false;
    const char first = text[0];
    if (first != '-' && first != '+' && (first < '0' || first > '9'))
        return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((text[i] < '0' || text[i] > '9') && text[i] != '.')
            return false;
    return true;
}

void SetInstrumentModel(int model) { g_instrumentType = std::clamp(model, kModelQM1, kModelQMX); }

void SetGroupCount(int groups) { g_groupCount = std::clamp(groups, 1, kMaxGroups); }

void SetSampleInterval(long long seconds) {
    g_sampleInterval = static_cast<std::int32_t>(
        std::clamp<long long>(seconds, kMinSampleInterval, kMaxSampleInterval));
}

void SetUsedChannelMask(const std::int32_t used[kMaxChannels]) {
    g_channelMask = BuildChannelMask(used);
}

bool ReadConfig(CRecordingStore& store) {
    try {
        ReadAll(store, ReadPath());
        return true;
    } catch (const std::exception&) {
        MessageBoxWithCaption("读取配置信息出错！", kCaption, MB_OK);
        return false;
    }
}

bool WriteConfigTo(const CRecordingStore& store, const std::string& path) {
    try {
        // A file that cannot be written (read-only folder, full disk) is reported too: the
        // settings would otherwise be lost silently at the next start.
        if (WriteAll(store, path))
            return true;
        MessageBoxWithCaption("写入配置信息出错！", kCaption, MB_OK);
        return false;
    } catch (const std::exception&) {
        MessageBoxWithCaption("写入配置信息出错！", kCaption, MB_OK);
        return false;
    }
}

bool WriteConfig(const CRecordingStore& store) {
    PrepareSettingsFolder();
    return WriteConfigTo(store, ConfigPath());
}

void ResetStore(CRecordingStore& store, const std::function<void()>& resetDisplay) {
    std::string dir = platform::ProgramDirectory();
    std::snprintf(g_programDir, sizeof g_programDir, "%s", dir.c_str());

    // A sampling thread still running ends first (at most half a second); without one there
    // is nothing to wait for.
    StopSamplingThread(500);

    std::int32_t time;
    float values[kMaxChannels];
    g_sampleMailbox.Take(time, values);
    g_sampleMailbox.ClearFull();

    store.m_filePath[0] = '\0';
    store.m_lastIndex = 0;
    if (resetDisplay)
        resetDisplay();

    std::memset(store.m_sampleTime.data(), 0, store.m_sampleTime.Bytes());
    std::memset(store.m_reading.data(), 0, store.m_reading.Bytes());

    ReadConfig(store);

    for (int c = 0; c < kMaxChannels; ++c)
        store.m_channelShown[c] = store.m_channelUsed[c];
    SetUsedChannelMask(store.m_channelUsed);
}

void WriteSystemSummary(const CRecordingStore& store) {
    PrepareSettingsFolder();
    std::FILE* f = platform::OpenFile(SettingsDir() + "\\SysSet.cfg", "wb");
    if (!f)
        return;
    // Written as a Windows program's text-mode stream writes it: every line ends in CR LF.
    std::fprintf(f, "Instrmer Type:%d\r\n", static_cast<int>(g_instrumentType));
    std::fprintf(f, "Com Port:%s\r\n", store.m_comPort.c_str());
    std::fprintf(f, "Samp Interval:%d\r\n", static_cast<int>(g_sampleInterval));
    std::fprintf(f, "Auto Save:%d\r\n", store.m_autoSaveMinutes);
    std::fprintf(f, "Color Print:%d\r\n", store.m_colorPrint);
    std::fprintf(f, "Print Ch Mark:%d\r\n", store.m_printChannelMark);
    std::fprintf(f, "Channel Samp:");
    for (int c = 0; c < 16; ++c)
        std::fprintf(f, "%d,", store.m_settingsChannelUsed[c] != 0 ? 1 : 0);
    std::fprintf(f, "\r\n");
    std::fclose(f);
}

bool IsComPortName(const std::string& portName) {
    return portName.size() == 4 && portName.compare(0, 3, "COM") == 0 && portName[3] >= '1' &&
           portName[3] <= '4';
}

bool IsPortName(const std::string& portName) {
    return IsComPortName(portName) || (!portName.empty() && portName[0] == '/');
}

std::string ResolvePortDevice(const std::string& portName) {
    if (!portName.empty() && portName[0] == '/')
        return portName;
    if (IsComPortName(portName)) {
        std::string mapped = GetPrivateProfileString(kPorts, portName, "", 4096, ReadPath());
        // A mapping is a device path too: nothing is opened relative to the working directory.
        if (!mapped.empty())
            return mapped[0] == '/' ? mapped : std::string();
        const int n = portName[3] - '1';
        std::string usb = Format("/dev/ttyUSB%d", n);
        std::error_code error;
        if (std::filesystem::exists(usb, error))
            return usb;
        return Format("/dev/ttyS%d", n);
    }
    return std::string();
}

bool WritePortMapping(const std::string& portName, const std::string& device) {
    PrepareSettingsFolder();
    return WritePrivateProfileString(kPorts, portName, device, ConfigPath());
}

bool WriteInstrumentChoice(const std::string& portName, int model, int groups) {
    PrepareSettingsFolder();
    CProfile profile(ConfigPath());
    profile.WriteString(kOption, "COM PORT", portName);
    profile.WriteString(kOption, "INSTRMER TYPE", Format("%d", model));
    profile.WriteString(kOption, "GROUP COUNT", Format("%d", groups));
    return profile.Save();
}

namespace {
const char* const kRiseTest = "RISETEST";
constexpr std::size_t kRiseValueBuffer = 4096; // limits of 64 channels
} // namespace

CRiseSetupText ReadRiseSetupText() {
    const std::string path = ReadPath();
    if (path.empty())
        return {};
    const CProfile profile(path);
    auto get = [&](const char* key) {
        return profile.GetString(kRiseTest, key, "", kRiseValueBuffer);
    };
    CRiseSetupText t;
    t.ambient = get("AMBIENT");
    t.watched = get("WATCHED");
    t.limits = get("LIMITS");
    t.riseLimits = get("RISE LIMITS");
    t.rule = get("RULE");
    t.stopWhenSteady = get("STOP WHEN STEADY") == "1";
    t.stopAfter = get("STOP AFTER");
    return t;
}

bool WriteRiseSetupText(const CRiseSetupText& t) {
    PrepareSettingsFolder();
    CProfile profile(ConfigPath());
    profile.WriteString(kRiseTest, "AMBIENT", t.ambient);
    profile.WriteString(kRiseTest, "WATCHED", t.watched);
    profile.WriteString(kRiseTest, "LIMITS", t.limits);
    profile.WriteString(kRiseTest, "RISE LIMITS", t.riseLimits);
    profile.WriteString(kRiseTest, "RULE", t.rule);
    profile.WriteString(kRiseTest, "STOP WHEN STEADY", t.stopWhenSteady ? "1" : "0");
    profile.WriteString(kRiseTest, "STOP AFTER", t.stopAfter);
    return profile.Save();
}

namespace {
const char* const kStoreSection = "STORE";
constexpr std::size_t kStoreValueBuffer = 1024; // a server URL with its options
} // namespace

CStoreSettings ReadStoreSettings() {
    const std::string path = ReadPath();
    if (path.empty())
        return {};
    const CProfile profile(path);
    CStoreSettings s;
    s.url = profile.GetString(kStoreSection, "URL", "", kStoreValueBuffer);
    s.station = profile.GetString(kStoreSection, "STATION", "", kStoreValueBuffer);
    return s;
}

bool WriteStoreSettings(const CStoreSettings& s) {
    PrepareSettingsFolder();
    CProfile profile(ConfigPath());
    profile.WriteString(kStoreSection, "URL", s.url);
    profile.WriteString(kStoreSection, "STATION", s.station);
    return profile.Save();
}
