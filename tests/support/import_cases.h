// Small files for the two imports and what the store holds after each, shared by the reader
// tests, the qmx-cli convert tests and the window's import commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "files/udisk_file.h"

struct CImportReading {
    int channel;
    int sample;
    float value;
};

struct CImportCase {
    const char* name;
    std::string bytes;
    std::vector<int> used;          // the used channels afterwards, in order
    std::vector<std::string> names; // their names; empty: not checked
    int lastIndex;
    std::vector<std::pair<int, std::int32_t>> times; // sample, elapsed seconds
    std::vector<CImportReading> readings;
    // Needs the real language libraries (texts the window tests' library does not have).
    bool realLibraries = false;
    // Not UTF-8: the code page the reader guesses from the interface language and names.
    std::string codePage = "";
    // That language ("English": WINDOWS-1252, "Chinese": GB18030); the window tests' library
    // is English, so they read only the English ones.
    std::string language = "";
};

// Spreadsheet text as the export writes it and as people edit it.
inline std::vector<CImportCase> SpreadsheetCases() {
    return {
        {"status texts read back as their codes",
         "Time\tA\tB\r\n00:00:00\t----\tError\r\n00:00:10\tOver\t25.5\r\n",
         {0, 1},
         {"A", "B"},
         1,
         {{1, 10}},
         {{0, 0, kReadingCode7777}, {1, 0, kReadingError}, {0, 1, kReadingOver}, {1, 1, 25.5f}}},
        {"status texts of the Chinese library",
         "Time\tA\tB\r\n00:00:00\t超量程\t错误\r\n00:00:10\t错误\t超量程\r\n",
         {0, 1},
         {},
         1,
         {},
         {{0, 0, kReadingOver}, {1, 0, kReadingError}, {0, 1, kReadingError}, {1, 1, kReadingOver}},
         true},
        {"status texts of the Chinese library in GB18030",
         "Time\tA\tB\r\n00:00:00\t\xB3\xAC\xC1\xBF\xB3\xCC\t\xB4\xED\xCE\xF3\r\n",
         {0, 1},
         {},
         0,
         {},
         {{0, 0, kReadingOver}, {1, 0, kReadingError}},
         true,
         "GB18030",
         "Chinese"},
        // As labs in decimal-comma countries and on other code pages write them.
        {"decimal commas in tab text",
         "Time\tA\tB\r\n00:00:00\t20,5\t-12,5\r\n00:00:10\t21,0\tError\r\n",
         {0, 1},
         {"A", "B"},
         1,
         {{1, 10}},
         {{0, 0, 20.5f}, {1, 0, -12.5f}, {0, 1, 21.0f}, {1, 1, kReadingError}}},
        {"decimal commas in quoted CSV, as Calc writes under a German locale",
         "Time,A,B\r\n00:00:00,\"20,1\",\"-12,5\"\r\n00:00:10,\"20,2\",7\r\n",
         {0, 1},
         {"A", "B"},
         1,
         {{1, 10}},
         {{0, 0, 20.1f}, {1, 0, -12.5f}, {0, 1, 20.2f}, {1, 1, 7.0f}}},
        {"semicolons, a decimal-comma locale's CSV",
         "Time;炉温;B\r\n00:00:00;20,1;1\r\n00:00:10;\"-0,5\";Error\r\n",
         {0, 1},
         {"炉温", "B"},
         1,
         {{1, 10}},
         {{0, 0, 20.1f}, {1, 0, 1.0f}, {0, 1, -0.5f}, {1, 1, kReadingError}}},
        {"a GB18030 name",
         "Time\t\xCE\xC2\xB6\xC8 2\r\n00:00:00\t1,5\r\n",
         {0},
         {"温度 2"},
         0,
         {},
         {{0, 0, 1.5f}},
         false,
         "GB18030",
         "Chinese"},
        {"an ISO-8859-1 name under the English interface",
         "Time;M\xFCller 5\r\n00:00:00;\"1,5\"\r\n",
         {0},
         {"Müller 5"},
         0,
         {},
         {{0, 0, 1.5f}},
         false,
         "WINDOWS-1252",
         "English"},
        {"a name with a space keeps its column",
         "Time\tA B\tC\r\n00:00:00\t1.5\t2.5\r\n00:00:10\t3.5\t4.5\r\n",
         {0, 1},
         {"A B", "C"},
         1,
         {{1, 10}},
         {{0, 1, 3.5f}, {1, 1, 4.5f}}},
        {"an empty name keeps its column",
         "Time\t\tC\r\n00:00:00\t1.5\t2.5\r\n",
         {0, 1},
         {"", "C"},
         0,
         {},
         {{0, 0, 1.5f}, {1, 0, 2.5f}}},
        {"hours of 100 and more",
         "Time\tA\r\n00:00:00\t1\r\n99:59:59\t2\r\n100:00:00\t3\r\n1234:05:06\t4\r\n",
         {0},
         {"A"},
         3,
         {{1, 359999}, {2, 360000}, {3, 1234 * 3600 + 5 * 60 + 6}},
         {{0, 3, 4.0f}}},
        {"a last line without its line end is read",
         "Time\tA\tB\r\n00:00:00\t1.0\t2.0\r\n00:00:10\t26\t27.5",
         {0, 1},
         {},
         1,
         {{1, 10}},
         {{0, 1, 26.0f}, {1, 1, 27.5f}}},
        {"a last line cut inside its columns is dropped",
         "Time\tA\tB\r\n00:00:00\t1.0\t2.0\r\n00:00:10\t26",
         {0, 1},
         {},
         0,
         {},
         {{0, 0, 1.0f}, {1, 0, 2.0f}}},
        {"without channels, a whole last time is read",
         "Time\r\n00:00:00\r\n00:00:10",
         {},
         {},
         1,
         {{1, 10}},
         {}},
        {"without channels, a cut last time is dropped",
         "Time\r\n00:00:00\r\n00:00:1",
         {},
         {},
         0,
         {},
         {}},
        // What spreadsheet programs write when they save the sheet again.
        {"tab text with a byte-order mark, quoted cells and doubled quotes",
         "\xEF\xBB\xBF\"Time\"\t\"oven \"\"top\"\"\"\t\"B\"\r\n\"00:00:00\"\t1.5\t\"----\"\r\n"
         "0:00:10\t\"2.5\"\tError\r\n",
         {0, 1},
         {"oven \"top\"", "B"},
         1,
         {{1, 10}},
         {{0, 0, 1.5f}, {1, 0, kReadingCode7777}, {0, 1, 2.5f}, {1, 1, kReadingError}}},
        {"tab text with LF line ends",
         "Time\tA\n00:00:00\t1\n00:00:10\t2\n",
         {0},
         {"A"},
         1,
         {{1, 10}},
         {{0, 1, 2.0f}}},
        {"times of a 12-hour locale",
         "Time\tA\r\n12:00:00 AM\t1\r\n12:00:10 am\t2\r\n1:02:03 PM\t3\r\n12:00:00PM\t4\r\n"
         "11:59:59 PM\t5\r\n",
         {0},
         {"A"},
         4,
         {{0, 0}, {1, 10}, {2, 13 * 3600 + 123}, {3, 12 * 3600}, {4, 24 * 3600 - 1}},
         {{0, 4, 5.0f}}},
        {"CSV with a byte-order mark, CR LF and quoted names",
         "\xEF\xBB\xBFTime,\"oven, top\",\"say \"\"hi\"\"\"\r\n00:00:00,1.5,Error\r\n"
         "00:00:10,-2.5,\"30.5\"\r\n",
         {0, 1},
         {"oven, top", "say \"hi\""},
         1,
         {{1, 10}},
         {{0, 0, 1.5f}, {1, 0, kReadingError}, {0, 1, -2.5f}, {1, 1, 30.5f}}},
        {"CSV with LF, a name over two lines, blank lines and padded cells",
         "Time,\"top\nlayer\",B\n00:00:00,1,2,,\n\n00:00:10,3,4\n\n",
         {0, 1},
         {"top\nlayer", "B"},
         1,
         {{1, 10}},
         {{0, 1, 3.0f}, {1, 1, 4.0f}}},
        {"CSV whose last line is cut",
         "Time,A,B\r\n00:00:00,1,2\r\n00:00:1",
         {0, 1},
         {},
         0,
         {},
         {{1, 0, 2.0f}}},
    };
}

inline const std::string kCelsius = "\xA1\xE6";

// A USB-disk file: the header tokens padded with NUL bytes to 512, the data lines, NUL bytes up
// to size (at least 1024 in all).
inline std::string UdiskFile(const std::string& unit, const std::string& channels,
                             const std::string& data, std::size_t size = 1024) {
    std::string header = "QM-X " + unit + " x 2026-12-12 y " + channels + " ";
    header.resize(kUdiskHeaderBytes, '\0');
    std::string file = header + data;
    if (file.size() < size)
        file.resize(size, '\0');
    return file;
}

// USB-disk files as the instrument writes them and as it sometimes does.
inline std::vector<CImportCase> UdiskCases() {
    return {
        {"a line without a group block reads as error readings",
         UdiskFile(kCelsius, "Group1 CH1 Group2 CH2 CH4",
                   "00:00:00 1 5.0 2 20.0 21.0\r\n00:00:10 1 6.0\r\n00:00:20 2 22.0 23.0\r\n"),
         {0, 9, 11},
         {},
         2,
         {{1, 10}, {2, 20}},
         {{0, 1, 6.0f},
          {9, 1, kReadingError},
          {11, 1, kReadingError},
          {0, 2, kReadingError},
          {9, 2, 22.0f},
          {11, 2, 23.0f}}},
        {"an unknown group skips its values and the rest of its line",
         UdiskFile(kCelsius, "Group1 CH1",
                   "00:00:00 1 5.0 9 7.0 8.0\r\n00:00:10 0 1.0 1 6.0\r\n00:00:20 1 7.0\r\n"),
         {0},
         {},
         2,
         {{1, 10}, {2, 20}},
         {{0, 0, 5.0f}, {0, 1, kReadingError}, {0, 2, 7.0f}}},
        {"blanks before the line end are blanks",
         UdiskFile(kCelsius, "Group1 CH1 CH2",
                   "00:00:00 1 25.0 1.0 \r\n00:00:10 1 26.0 2.0\t \r\n00:00:20 1 27.0 3.0\r\n"),
         {0, 1},
         {},
         2,
         {{1, 10}, {2, 20}},
         {{0, 1, 26.0f}, {1, 1, 2.0f}, {0, 2, 27.0f}, {1, 2, 3.0f}}},
        {"lines that end in LF alone",
         UdiskFile(kCelsius, "Group1 CH1", "00:00:00 1 25.0\n00:00:10 1 26.0\n"),
         {0},
         {},
         1,
         {{1, 10}},
         {{0, 1, 26.0f}}},
    };
}

// A recording of channels 4 and 13 (numbered from 1) with every status code, a value out of
// range, a name with a space and hours over 99.
inline std::unique_ptr<CRecordingStore> RoundTripRecording() {
    auto s = std::make_unique<CRecordingStore>();
    s->m_channelUsed[3] = s->m_channelUsed[12] = s->m_channelShown[3] = s->m_channelShown[12] = 1;
    s->m_channelName[3] = "oven top";
    s->m_channelName[12] = "炉温 2";
    const std::int32_t times[] = {0, 10, 359999, 360000, 4000000};
    const float a[] = {25.04f, kReadingCode7777, kReadingError, kReadingOver, 1000.2f};
    const float b[] = {-99.94f, 1000.0f, -0.04f, kReadingError, -250.0f};
    for (int k = 0; k < 5; ++k) {
        s->m_sampleTime[k] = times[k];
        s->Reading(3, k) = a[k];
        s->Reading(12, k) = b[k];
    }
    s->m_lastIndex = 4;
    return s;
}

// RoundTripRecording exported and imported again: the channels moved to 1 and 2, times whole,
// values to one decimal, status codes kept, values out of range as 65535.0.
inline const CImportCase& RoundTripImported() {
    static const CImportCase c{"export and import again",
                               "",
                               {0, 1},
                               {"oven top", "炉温 2"},
                               4,
                               {{1, 10}, {2, 359999}, {3, 360000}, {4, 4000000}},
                               {{0, 0, 25.0f},
                                {0, 1, kReadingCode7777},
                                {0, 2, kReadingError},
                                {0, 3, kReadingOver},
                                {0, 4, kReadingOver},
                                {1, 0, -99.9f},
                                {1, 1, 1000.0f},
                                {1, 2, -0.0f},
                                {1, 3, kReadingError},
                                {1, 4, kReadingOver}}};
    return c;
}

// The store after an import holds what the case says.
inline void ExpectImported(const CImportCase& c, const CRecordingStore& s) {
    SCOPED_TRACE(c.name);
    std::vector<int> used;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        if (s.m_channelUsed[ch])
            used.push_back(ch);
    EXPECT_EQ(used, c.used);
    for (std::size_t i = 0; i < c.names.size() && i < c.used.size(); ++i)
        EXPECT_EQ(s.m_channelName[c.used[i]], c.names[i]);
    EXPECT_EQ(s.m_lastIndex, c.lastIndex);
    EXPECT_EQ(s.m_sampleTime[0], 0);
    for (const auto& [sample, time] : c.times)
        EXPECT_EQ(s.m_sampleTime[sample], time) << "sample " << sample;
    for (const CImportReading& r : c.readings)
        EXPECT_EQ(s.Reading(r.channel, r.sample), r.value)
            << "channel " << r.channel << ", sample " << r.sample;
}
