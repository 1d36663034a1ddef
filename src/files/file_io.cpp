#include "files/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
    // Several error numbers share one reason; an unlisted number, 0 included, keeps
    // IDS_REASON_OTHER.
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
    // The steps stop at the first that fails, whose words are left in error.
    if (!file.Open(path, &error) || !file.Write(bytes, &error) || !file.Commit(&error)) {
        FileResult result = FileFailure(FileStatus::kCannotWrite, path, error);
        result.systemError = file.ErrorCode();
        return result;
    }
    return {};
}
