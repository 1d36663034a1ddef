// The recording file (*.qmx): model tag, version, six header strings, 64 channel records, the
// last index and the samples. Version 2000 is written and read; version 1000 (8 or 16 channels)
// is read. A load that fails leaves the store exactly as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/store.h"
#include "files/file_io.h"
#include "rise/rise_setup.h"

constexpr std::uint32_t kRecordingVersion = 2000;
constexpr std::uint32_t kRecordingVersionOld = 1000;

// What the file says about itself beyond the store's contents.
struct CRecordingFileInfo {
    std::string tag;
    std::uint32_t version = 0;
    // The rise test kept after the samples (files/test_block.h), when there is one. A block that
    // cannot be read leaves it empty and says why in testProblem; the recording still opens.
    std::optional<CRecordedTest> test;
    std::string testProblem;
    // The same reason as a string of the language library and the value it names.
    unsigned testProblemId = 0;
    std::string testProblemValue;
};

// testProblem in the installed library's language (in English when the library lacks it).
std::string TestProblemText(const CRecordingFileInfo& info);

// The bytes of a version-2000 file of the store; the tag is the model's (ModelTag). Strings are
// written as they are held (UTF-8). With a test, its block follows the samples; without, the
// file is the sample layout alone.
std::string EncodeRecording(const CRecordingStore& store, int instrumentType,
                            const CRecordedTest* test = nullptr);

// Bytes in the file layout into the store, as File Open reads them: used flags, names, header
// strings, last index, times, channel 0 and the used channels' readings; m_channelShown follows
// m_channelUsed and m_fileLoaded is set. Other channels' readings stay. Texts are read as UTF-8,
// or as GB18030 when they are not valid UTF-8. fileName only names the file in messages. An
// unknown tag gives kWrongFormat with string 62454; a short file, a last index outside 0..65529
// or another version gives kDamaged. On failure the store is untouched.
FileResult DecodeRecording(std::string_view bytes, const std::string& fileName,
                           CRecordingStore& store, CRecordingFileInfo* info = nullptr);

// Where a recording's bytes come from when they are read piece by piece.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // The bytes read into `to`: count, fewer only at the end, or -1 with the reason in *error.
    virtual std::int64_t ReadAt(std::uint64_t offset, char* to, std::size_t count,
                                std::string* error) = 0;
    // Whether ReadAt may be called from two threads at once.
    virtual bool ConcurrentReads() const { return false; }
};

// Bytes already in memory, as a source.
class CMemorySource : public CByteSource {
public:
    explicit CMemorySource(std::string_view bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool ConcurrentReads() const override { return true; }
    std::int64_t ReadAt(std::uint64_t offset, char* to, std::size_t count,
                        std::string* error) override;

private:
    std::string_view m_bytes;
};

// What DecodeRecording does, for bytes that are not in memory: the samples are read piece by
// piece into the store's load arrays, which take the place of its sample arrays once the last
// piece is in. A source that fails or ends early leaves the store untouched (kCannotOpen or
// kDamaged).
FileResult ReadRecording(CByteSource& source, const std::string& fileName, CRecordingStore& store,
                         CRecordingFileInfo* info = nullptr);

// File Open: ReadRecording of the file (a pipe or device is read whole first).
FileResult ReadRecordingFile(const std::string& path, CRecordingStore& store,
                             CRecordingFileInfo* info = nullptr);

// Save and auto-save: the whole file replaced, never left partial.
FileResult WriteRecordingFile(const std::string& path, const CRecordingStore& store,
                              int instrumentType, const CRecordedTest* test = nullptr);

// The document title for a path: the proposed title when the path is empty, else the last part
// of the path without its four-character extension.
std::string DocumentTitle(const std::string& path, const std::string& proposed);

// The recording file named after another file: path with the extension of its last part
// replaced by ".qmx" (or ".qmx" added when it has none).
std::string RecordingFileName(const std::string& path);
