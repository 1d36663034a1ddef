// The kind of a file, told from its first bytes. Above the formats it tells apart: each of them
// uses the file operations below, none of them asks for the kind.
#pragma once

#include <string_view>

// The kinds of file the program reads.
enum class FileKind { kUnknown, kRecording, kSpreadsheet, kUdisk };

FileKind DetectFileKind(std::string_view bytes);
const char* FileKindName(FileKind kind); // "qmx", "xls", "udisk", "unknown"
