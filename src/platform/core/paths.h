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
// "English"; once kept, the answer of that moment.
std::string LocaleLanguageName();
// Keeps the present answer of LocaleLanguageName (true) before the program sets the toolkit's
// locale in the environment, so that it still names the system's language; false forgets it.
void KeepLocaleLanguageName(bool keep);

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config ($HOME, else the home of the
// user's password entry).
std::string UserConfigDirectory();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share: where a program keeps the
// user's data that is no setting (the copies of recordings without a file).
std::string UserDataDirectory();

// Where an installed tree keeps the language libraries, relative to the program's folder
// (<prefix>/bin beside <prefix>/lib/qmx).
constexpr const char* kInstalledLibraryDir = "../lib/qmx";

// The folder a language library of this name is loaded from: the program's folder when the file
// is there (a build folder, a portable copy), else the installed tree's library folder.
std::string LanguageLibraryDirectory(const std::string& fileName);

// Whether the current user may replace the file or create files in the folder. Root is held
// to the write bits as well: a folder or file made read-only stays so for every user.
bool CanWrite(const std::string& path);

// The one decision of where the program keeps its own files (config.ini, SysSet.cfg, the
// recent-file list) for a program living in programDir: programDir itself when config.ini
// there can be written (a build folder, a portable copy), or when there is none yet and the
// folder can be written and is no installed tree; otherwise $XDG_CONFIG_HOME/qmx
// (~/.config/qmx), created on first write.
std::string SettingsDirectory(const std::string& programDir);
std::string SettingsDirectory(); // of ProgramDirectory()

// Creates dir with its missing parents (mode 0700, as a per-user folder is); true when it is
// there afterwards.
bool CreateDirectories(const std::string& dir);

// A path with every backslash read as a separator.
std::string NativePath(const std::string& path);

// fopen with NativePath. A path that exists but is no regular file (a pipe, a device, a
// folder) is refused with errno set, without an open that could block.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The path names something that is not a regular file (a pipe, a device, a socket, a folder).
bool ExistsButNotRegular(const std::string& path);

} // namespace platform
