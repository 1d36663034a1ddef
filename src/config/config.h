// config.ini: the one reader and writer of the program's settings, and the summary SysSet.cfg.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "acquisition/store.h"
#include "rise/rise_text.h"

// The values the program can use, kept alike by the reader and the settings dialog.
constexpr int kMinSampleInterval = 1;         // seconds: the sampling needs a positive interval
constexpr int kMaxSampleInterval = 24 * 3600; // a day: the longest pause a tester makes sense of
constexpr int kMinAutoSaveMinutes = 0;        // 0: no auto-save
constexpr int kMaxAutoSaveMinutes = 24 * 60;  // once a day
// config.ini keeps one decimal: a shorter length would come back as 0 and end every recording
// at its first sample. The upper bound only keeps the value finite.
constexpr float kMinRecordHours = 0.1f;
constexpr float kMaxRecordHours = 100000.0f;

// The folder of config.ini and SysSet.cfg: platform::SettingsDirectory of g_programDir (the
// program's folder, or the user's configuration folder when that one cannot be written).
std::string SettingsDir();

// config.ini in SettingsDir(): the file every write goes to.
std::string ConfigPath();

// The file the settings are read from: ConfigPath() when it exists, else an administrator's
// defaults (read-only; what a new user starts from): a config.ini beside the program, else the
// installed tree's etc/qmx/config.ini (/etc/qmx/config.ini for /usr/bin), else "" (the built-in
// defaults).
std::string ConfigSourcePath();

// An optional sign or a digit, then only digits and points ("1.2.3" and "+" pass).
bool IsNumericText(const std::string& text);

// The one writer of each program-wide setting (g_instrumentType, g_groupCount,
// g_sampleInterval, g_channelMask): the reader, the settings dialog, the file commands and
// qmx-cli all set them here. Model and group count index the channel loops, and the sampling
// needs a positive interval: each is kept within what the program can use.
void SetInstrumentModel(int model);        // kModelQM1 … kModelQMX
void SetGroupCount(int groups);            // 1 … kMaxGroups
void SetSampleInterval(long long seconds); // kMinSampleInterval … kMaxSampleInterval
// The mask of entries 0..15 of the used flags (BuildChannelMask).
void SetUsedChannelMask(const std::int32_t used[kMaxChannels]);

// Reads every setting into the store and the program-wide values. Values outside what the
// program can use are brought into range (see the README). On an error part-way, shows
// "读取配置信息出错！" and returns false; what was read so far stays.
bool ReadConfig(CRecordingStore& store);

// Writes every setting, in the file's fixed key order. On an error part-way, shows
// "写入配置信息出错！" and returns false.
bool WriteConfig(const CRecordingStore& store);

// WriteConfig into another file (qmx-cli settings shows what config.ini was understood as).
bool WriteConfigTo(const CRecordingStore& store, const std::string& path);

// SysSet.cfg beside config.ini (in SettingsDir()): seven CRLF-terminated lines; silently nothing if
// it cannot be created.
void WriteSystemSummary(const CRecordingStore& store);

// Empties the store and reloads the settings: program directory, sampling stopped, mailbox
// drained, file path emptied, samples zeroed, config.ini read, shown flags and channel mask
// derived. resetDisplay runs between the file path and the samples, for the view's own state.
void ResetStore(CRecordingStore& store, const std::function<void()>& resetDisplay = {});

// The one rule for port names, used by the program, qmx-cli and qmx-sim alike. A port name is
// COM1..COM4 or an absolute device path; nothing is ever opened relative to the working
// directory.
bool IsComPortName(const std::string& portName); // COM1..COM4
bool IsPortName(const std::string& portName);    // COM1..COM4, or a path beginning with '/'

// The device behind a port name: a device path is itself; COM1..COM4 map through section PORTS
// of config.ini, else to /dev/ttyUSBn-1 when it exists, else /dev/ttySn-1. "" for any other
// name and for a mapping that is no absolute path: no device answers to it.
std::string ResolvePortDevice(const std::string& portName);

// Maps COMn to a device in section PORTS of config.ini (used by the simulator's --attach).
bool WritePortMapping(const std::string& portName, const std::string& device);

// Makes portName, the model and the group count the program's instrument in config.ini (the
// simulator's --install), so that Start records from it without the settings dialog.
bool WriteInstrumentChoice(const std::string& portName, int model, int groups);

// The rise test the window records under (Test setup on the Settings menu), as typed, in
// section RISETEST of config.ini; empty texts when there is none. The window checks the texts
// (ParseSetupText) before it uses them.
CRiseSetupText ReadRiseSetupText();
bool WriteRiseSetupText(const CRiseSetupText& text);

// Section STORE of config.ini: the store of tests every recording goes into. An empty URL is
// the default SQLite store of the user; an empty station is the host name.
struct CStoreSettings {
    std::string url;
    std::string station;
};
CStoreSettings ReadStoreSettings();
bool WriteStoreSettings(const CStoreSettings& settings);
