/*
 * Tells a file's kind from its bytes by trying four tests in order, and the first match decides.
 * The tests are a model tag read as an archive string, "QM-X" as the first token of the USB-disk
 * header before any NUL, a time title at the very start, and a time title as the first
 * whitespace-delimited word. Anything else is kUnknown.
 */
#include "files/file_kind.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "files/archive.h"
#include "files/spreadsheet_text.h"
#include "files/text_fields.h"
#include "files/udisk_file.h"
#include "shared/qmx.h"

FileKind DetectFileKind(std::string_view bytes) {
    files::CByteReader archive(bytes);
    std::string tag;
    if (archive.String(&tag))
        for (int m : {kModelQM1, kModelQM2, kModelQMX})
            if (tag == ModelTag(m))
                return FileKind::kRecording;
    std::string_view header = bytes.substr(0, kUdiskHeaderBytes);
    header = header.substr(0, std::min(header.size(), header.find('\0')));
    std::size_t pos = 0, consumed = 0;
    if (NextToken(header, &pos, &consumed) == "QM-X")
        return FileKind::kUdisk;
    if (StartsWithTimeTitle(bytes))
        return FileKind::kSpreadsheet;
    std::size_t begin = 0;
    // std::strchr also matches the string's terminating NUL, so the bytes[begin] test keeps a NUL
    // byte from being skipped as whitespace.
    while (begin < bytes.size() && std::strchr(" \t\n\v\f\r", bytes[begin]) && bytes[begin])
        ++begin;
    std::size_t end = begin;
    while (end < bytes.size() && bytes[end] && !std::strchr(" \t\n\v\f\r", bytes[end]))
        ++end;
    const std::string_view word = bytes.substr(begin, end - begin);
    if (!word.empty() && IsTimeTitle(word))
        return FileKind::kSpreadsheet;
    return FileKind::kUnknown;
}

const char* FileKindName(FileKind kind) {
    switch (kind) {
    case FileKind::kRecording: return "qmx";
    case FileKind::kSpreadsheet: return "xls";
    case FileKind::kUdisk: return "udisk";
    default: return "unknown";
    }
}
