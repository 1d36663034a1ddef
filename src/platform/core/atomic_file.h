// Replacing a file without ever losing the old one: the new contents go to a temporary file in
// the same folder, which is flushed, synced and renamed over the target. A crash, a kill or a
// full disk at any point leaves either the old file or the new one, never a mix.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes bytes as the whole new contents of path (a backslash counts as a separator). False,
// with the reason in *error, when the file cannot be written; the old file is then untouched and
// no temporary file is left behind. A new file gets the usual mode (0666 less the umask), an
// existing one keeps its mode.
bool ReplaceFileContents(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

} // namespace platform
