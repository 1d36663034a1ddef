// What a file operation reports, and whole-file reading and replacing.
// (naming the file and the reason) and, where the program shows one, the number of its string.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/atomic_file.h"

enum class FileStatus {
    kOk,
    kCannotOpen,  // the input cannot be opened or read
    kWrongFormat, // not a file of this kind (another tag, no title word, no QM-X header)
    kDamaged,     // the right kind, but truncated or out of the store's bounds
    kCannotWrite, // the output cannot be created or written
};

struct FileResult {
    FileStatus status = FileStatus::kOk;
    std::string message;   // "<file>: <reason>"; empty on success
    unsigned stringId = 0; // numbered string the program shows, 0 when none
    std::string detail;    // shown below it, in the program's language: the line at fault
    std::string codePage;  // a text that was not UTF-8: the code page guessed for it
    std::string file;      // the file named in message
    int systemError = 0;   // the system's error number when the system refused, else 0

    bool Ok() const { return status == FileStatus::kOk; }
};

FileResult FileFailure(FileStatus status, const std::string& file, const std::string& reason,
                       unsigned stringId = 0);

// "<file>: <reason>" of a failed write in the program's language: the common causes (no such
// folder, no permission, disk full, read-only, too long a name) in words of the language
// library, any other with the system's own words.
std::string WriteFailureText(const FileResult& result);
std::string WriteFailureReason(const FileResult& result); // the reason alone

// Inputs larger than any the store can hold are refused before they are read whole. The most a
// recording holds is 65530 samples of a time and 64 readings, 17 037 800 bytes in a .qmx file;
// its names, header texts and what follows the samples are far smaller. Its spreadsheet text
// (10 bytes of time, 64 cells of up to 7 bytes a sample) is about 30 MB, status texts and a
// spreadsheet program's quotes included well within 64 MiB, as is its USB-disk file.
constexpr std::size_t kMaxRecordingFileBytes = std::size_t(32) << 20;
constexpr std::size_t kMaxTextFileBytes = std::size_t(64) << 20;
// A file of a kind not yet known.
constexpr std::size_t kMaxFileBytes = kMaxTextFileBytes;

// The whole file in *contents; kCannotOpen with the reason otherwise ("File too large" beyond
// maxBytes).
FileResult ReadFileBytes(const std::string& path, platform::CFileContents* contents,
                         std::size_t maxBytes = kMaxFileBytes);

// Replaces path with bytes, never leaving a partial file; kCannotWrite with the reason.
FileResult WriteFileBytes(const std::string& path, const std::string& bytes);

// bytes held already (a pipe read whole) that no file of this kind can be: kCannotOpen as for a
// file too large to read.
FileResult TooLargeFailure(const std::string& path);
