// Private-profile (INI) files with the semantics the program relies on: section and key names
// compare without regard to case, a missing file, section or key gives the default, integers are
// the value's leading decimal digits, strings are cut to the caller's buffer, a key written again
// is updated in place and new keys keep the order in which they were first written.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The value of [section] key, at most bufferSize - 1 bytes (never splitting a character), with
// white space around it removed; the default when the key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t bufferSize,
                                    const std::string& path);

// The value's leading decimal digits (0 when it starts with anything else); the default when
// the key is missing.
unsigned GetPrivateProfileInt(const std::string& section, const std::string& key,
                              int defaultValue, const std::string& path);

// Writes or updates one key; false when the file cannot be written. The file is replaced
// whole, so a failed write leaves the old file as it was.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);

} // namespace platform
