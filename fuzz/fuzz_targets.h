// One entry per reader, shared by the fuzz programs and the test that replays the corpus and
// every crash found. Each feeds the bytes to the reader and checks what must hold after any
// input: a loaded recording lies within the store, and writes and reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "acquisition/store.h"
#include "files/recording_file.h"
#include "files/spreadsheet_text.h"
#include "files/udisk_file.h"

namespace fuzz {

inline CRecordingStore& Store() {
    static const std::unique_ptr<CRecordingStore> store = std::make_unique<CRecordingStore>();
    return *store;
}

inline bool InBounds(const CRecordingStore& s) {
    return s.m_lastIndex >= 0 && s.m_lastIndex < kMaxSamples;
}

inline CRecordingStore& StreamStore() {
    static const std::unique_ptr<CRecordingStore> store = std::make_unique<CRecordingStore>();
    return *store;
}

inline bool ReadRecording(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CRecordingStore& s = Store();
    CRecordingFileInfo info;
    const FileResult decoded = DecodeRecording(bytes, "fuzz.qmx", s, &info);
    // Read piece by piece, as File Open reads, the same bytes give the same recording.
    CMemorySource source(bytes);
    CRecordingStore& t = StreamStore();
    CRecordingFileInfo streamInfo;
    if (::ReadRecording(source, "fuzz.qmx", t, &streamInfo).status != decoded.status)
        return false;
    if (!decoded.Ok())
        return InBounds(s) && InBounds(t);
    if (!InBounds(s) || EncodeRecording(t, kModelQMX) != EncodeRecording(s, kModelQMX))
        return false;
    // The test block reads alike both ways.
    if (streamInfo.test != info.test || streamInfo.testProblem != info.testProblem)
        return false;
    // What was read, its test included, writes and reads back the same.
    const CRecordedTest* test = info.test ? &*info.test : nullptr;
    const std::string again = EncodeRecording(s, kModelQMX, test);
    CRecordingFileInfo againInfo;
    return DecodeRecording(again, "again.qmx", s, &againInfo).Ok() &&
           EncodeRecording(s, kModelQMX, test) == again && againInfo.test == info.test;
}

inline bool ReadSpreadsheet(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CRecordingStore& s = Store();
    if (!DecodeSpreadsheetText(bytes, "fuzz.xls", s).Ok())
        return InBounds(s);
    return InBounds(s) && !EncodeSpreadsheetText(s).empty();
}

inline bool ReadUdisk(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CRecordingStore& s = Store();
    DecodeUdiskFile(bytes, "fuzz.xls", s);
    return InBounds(s);
}

} // namespace fuzz
