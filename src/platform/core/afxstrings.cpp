/*
 * Looks up a numbered text in the installed resource library, then in the framework's English
 * table, then through LoadResString, and fills the %1..%9 placeholders of such a text with
 * arguments.
 */
#include "platform/core/afxstrings.h"

#include <algorithm>
#include <iterator>

#include "platform/core/reslib.h"

namespace platform {

std::span<const FrameworkString> FrameworkStrings() { return kFrameworkEnglish; }

} // namespace platform

std::string AfxLoadString(unsigned id) {
    const platform::CResourceLibrary* lib = platform::AfxGetResourceHandle();
    if (lib && lib->HasString(id))
        return lib->String(id);
    const auto strings = platform::FrameworkStrings();
    auto it = std::find_if(strings.begin(), strings.end(),
                           [id](const platform::FrameworkString& s) { return s.id == id; });
    return it != strings.end() ? it->english : LoadResString(id);
}

// Each %d takes the argument of that single digit: "Page %1 of %2" with {"3", "5"} gives "Page 3
// of 5"; "%12" gives the first argument then '2', and a % with no matching argument is copied as
// it stands.
std::string AfxFormatStrings(unsigned id, std::initializer_list<std::string> args) {
    const std::string format = AfxLoadString(id);
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (c == '%' && next == '%') {
            out += '%';
            ++i;
        } else if (c == '%' && next >= '1' && next <= '9' &&
                   static_cast<std::size_t>(next - '1') < args.size()) {
            out += *std::next(args.begin(), next - '1');
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
