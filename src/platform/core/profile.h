// Private-profile (INI) files with the semantics the program relies on: section and key names
// compare without regard to case, a missing file, section or key gives the default, integers are
// the value's leading decimal digits, strings are cut to the caller's buffer, a key written again
// is updated in place and new keys keep the order in which they were first written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// A profile file read and decoded once, for a reader or writer of many keys. Reads answer as the
// functions below do on the file as it was read; writes change this copy, and Save replaces the
// file with it in one step.
class CProfile {
public:
    explicit CProfile(const std::string& path); // reads the file; a missing file is empty
    ~CProfile();
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue, std::size_t bufferSize) const;
    unsigned GetInt(const std::string& section, const std::string& key, int defaultValue) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Replaces the file with this copy; false when it cannot be written (the old file stays).
    bool Save() const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

// The value of [section] key, at most bufferSize - 1 bytes (never splitting a character), with
// white space around it removed; the default when the key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t bufferSize,
                                    const std::string& path);

// The value's leading decimal digits (0 when it starts with anything else); the default when
// the key is missing.
unsigned GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                              const std::string& path);

// Writes or updates one key; false when the file cannot be written. The file is replaced
// whole, so a failed write leaves the old file as it was.
// Each of these three reads the whole file: a caller of many keys uses a CProfile.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);

} // namespace platform
