// Replacing a file without ever losing the old one: the new contents go to a temporary file in
// the same folder, which is flushed, synced and renamed over the target. A crash, a kill or a
// full disk at any point leaves either the old file or the new one, never a mix. And reading a
// whole file in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A replacement in progress: Open, Write as often as needed, Commit. Until Commit succeeds the
// target is untouched; a replacement that is dropped or fails removes its temporary file. A new
// file gets the usual mode (0666 less the umask), an existing one keeps its mode.
class CFileReplacement {
public:
    CFileReplacement() = default;
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;
    ~CFileReplacement();

    // path may use a backslash as separator. False, with the reason in *error, on failure.
    bool Open(const std::string& path, std::string* error = nullptr);
    bool Write(std::string_view bytes, std::string* error = nullptr);
    bool Commit(std::string* error = nullptr);
    // The system's error number of the last failure (ENOSPC, EACCES...), 0 after none.
    int ErrorCode() const { return m_errorCode; }

private:
    void Drop();
    bool Failed(std::string* error, const std::string& what, int code);
    int m_errorCode = 0;
    std::string m_target, m_temp;
    int m_fd = -1;
};

// The whole new contents of path at once.
bool ReplaceFileContents(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

class CFileReader;

// A file's bytes, read whole (into memory that is not cleared first: the read fills it).
class CFileContents {
public:
    // False, with the reason in *error, when the file cannot be opened or read, or is larger
    // than maxBytes.
    bool Read(const std::string& path, std::size_t maxBytes, std::string* error = nullptr);
    // An open file read from its current position (ReadAt does not move it) to its end.
    bool Read(CFileReader& file, std::size_t maxBytes, std::string* error = nullptr);
    std::string_view Bytes() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

// A file read piece by piece at chosen offsets.
class CFileReader {
public:
    CFileReader() = default;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;
    ~CFileReader();

    // False, with the reason in *error, when the file cannot be opened, is a folder, or is
    // larger than maxBytes.
    bool Open(const std::string& path, std::size_t maxBytes, std::string* error = nullptr);
    // A pipe or device has no size to trust, nor offsets: read those whole with CFileContents.
    bool IsRegular() const { return m_regular; }
    std::uint64_t Size() const { return m_size; }
    // The bytes read into `to`: count, fewer only at the end of the file, or -1 with the reason
    // in *error.
    std::int64_t ReadAt(std::uint64_t offset, char* to, std::size_t count,
                        std::string* error = nullptr);

private:
    friend class CFileContents;
    int m_fd = -1;
    bool m_regular = false;
    std::uint64_t m_size = 0;
};

} // namespace platform
