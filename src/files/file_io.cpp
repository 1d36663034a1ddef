#include "files/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/archive.h"
#include "files/spreadsheet_text.h"
#include "files/text_fields.h"
#include "files/udisk_file.h"
#include "platform/core/atomic_file.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "platform/core/text.h"
#include "resources/resource.h"

FileResult FileFailure(FileStatus status, const std::string& file, const std::string& reason,
                       unsigned stringId) {
    FileResult r;
    r.status = status;
    r.message = file + ": " + reason;
    r.file = file;
    r.stringId = stringId;
    return r;
}

std::string WriteFailureReason(const FileResult& result) {
    unsigned id = IDS_REASON_OTHER;
    switch (result.systemError) {
    case ENOENT:
    case ENOTDIR: id = IDS_REASON_NO_FOLDER; break;
    case EACCES:
    case EPERM: id = IDS_REASON_NO_PERMISSION; break;
    case ENOSPC:
    case EDQUOT: id = IDS_REASON_DISK_FULL; break;
    case EROFS: id = IDS_REASON_READ_ONLY; break;
    case ENAMETOOLONG: id = IDS_REASON_NAME_TOO_LONG; break;
    default: break;
    }
    std::string reason = LoadResString(id);
    // Without a library's words, or for another cause, the system's own words stay.
    const std::string system =
        result.systemError != 0
            ? std::strerror(result.systemError)
            : result.message.substr(std::min(result.message.size(), result.file.size() + 2));
    if (reason.empty())
        reason = system;
    else if (const std::size_t at = reason.find("%s"); at != std::string::npos)
        reason.replace(at, 2, system);
    return reason;
}

std::string WriteFailureText(const FileResult& result) {
    return result.file.empty() ? result.message : result.file + ": " + WriteFailureReason(result);
}

FileResult ReadFileBytes(const std::string& path, platform::CFileContents* contents,
                         std::size_t maxBytes) {
    std::string error;
    if (!contents->Read(path, maxBytes, &error))
        return FileFailure(FileStatus::kCannotOpen, path, error);
    return {};
}

FileResult TooLargeFailure(const std::string& path) {
    return FileFailure(FileStatus::kCannotOpen, path,
                       "cannot read: " + std::string(std::strerror(EFBIG)));
}

FileResult WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::string error;
    platform::CFileReplacement file;
    if (!file.Open(path, &error) || !file.Write(bytes, &error) || !file.Commit(&error)) {
        FileResult result = FileFailure(FileStatus::kCannotWrite, path, error);
        result.systemError = file.ErrorCode();
        return result;
    }
    return {};
}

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
