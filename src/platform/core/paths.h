// The program file, its directory, the locale and per-user folders, and file names that the
// program joins with a backslash.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Full path of the running program file.
std::string GetModuleFileName();

// Lets tests and tools act as if the program lived elsewhere (config.ini, language libraries).
// An empty path restores the real one.
void SetModuleFileNameOverride(const std::string& path);

// The directory of the program file, without a trailing separator.
std::string ProgramDirectory();

// "Chinese" when LC_ALL, LC_MESSAGES or LANG (the first one set) begins with "zh", else
// "English".
std::string LocaleLanguageName();

// $XDG_CONFIG_HOME, or ~/.config.
std::string UserConfigDirectory();

// A path with every backslash read as a separator.
std::string NativePath(const std::string& path);

// fopen with NativePath. A path that exists but is no regular file (a pipe, a device, a
// folder) is refused with errno set, without an open that could block.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The path names something that is not a regular file (a pipe, a device, a socket, a folder).
bool ExistsButNotRegular(const std::string& path);

} // namespace platform
