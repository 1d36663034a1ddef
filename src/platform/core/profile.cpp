#include "platform/core/profile.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/text.h"

namespace platform {
namespace {

std::mutex g_lock;

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

struct IniFile {
    std::vector<std::string> lines; // without line ends
    bool crlf = false;
    bool exists = false;
};

IniFile Load(const std::string& path) {
    IniFile ini;
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in)
        return ini;
    ini.exists = true;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = ToUtf8(buffer.str());
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            ini.crlf = true;
        }
        ini.lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return ini;
}

// The name of a section header line, or false.
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    std::size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// Splits a key line; false for comments, blanks and lines without '='.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';')
        return false;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

// Index range [first, last) of the lines after the header of the section; first = npos if the
// section is missing.
void FindSection(const IniFile& ini, const std::string& section, std::size_t& first,
                 std::size_t& last) {
    first = std::string::npos;
    last = ini.lines.size();
    std::string name;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        if (!SectionName(ini.lines[i], name))
            continue;
        if (first != std::string::npos) {
            last = i;
            return;
        }
        if (SameName(name, section))
            first = i + 1;
    }
}

bool Lookup(const std::string& section, const std::string& key, const std::string& path,
            std::string& value) {
    IniFile ini = Load(path);
    std::size_t first, last;
    FindSection(ini, section, first, last);
    if (first == std::string::npos)
        return false;
    std::string k, v;
    for (std::size_t i = first; i < last; ++i)
        if (KeyLine(ini.lines[i], k, v) && SameName(k, key)) {
            value = v;
            return true;
        }
    return false;
}

} // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t bufferSize,
                                    const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::string value;
    if (!Lookup(section, key, path, value))
        value = defaultValue;
    if (bufferSize == 0)
        return std::string();
    return std::string(CutUtf8(value, bufferSize - 1));
}

unsigned GetPrivateProfileInt(const std::string& section, const std::string& key,
                              int defaultValue, const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::string value;
    if (!Lookup(section, key, path, value))
        return static_cast<unsigned>(defaultValue);
    unsigned result = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        result = result * 10u + static_cast<unsigned>(c - '0');
    }
    return result;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    IniFile ini = Load(path);
    // A value is one line of the file: line breaks in it would make keys of their own.
    std::string clean;
    for (char c : value)
        clean += (c == '\r' || c == '\n') ? ' ' : c;
    std::string line = key + "=" + clean;

    std::size_t first, last;
    FindSection(ini, section, first, last);
    if (first == std::string::npos) {
        if (!ini.lines.empty() && !Trim(ini.lines.back()).empty())
            ini.lines.push_back(std::string());
        ini.lines.push_back("[" + section + "]");
        ini.lines.push_back(line);
    } else {
        std::string k, v;
        std::size_t insertAt = first;
        bool done = false;
        for (std::size_t i = first; i < last; ++i) {
            if (KeyLine(ini.lines[i], k, v)) {
                if (SameName(k, key)) {
                    ini.lines[i] = line;
                    done = true;
                    break;
                }
                insertAt = i + 1;
            } else if (!Trim(ini.lines[i]).empty()) {
                insertAt = i + 1;
            }
        }
        if (!done)
            ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    }

    const char* eol = ini.crlf ? "\r\n" : "\n";
    std::string text;
    for (const std::string& l : ini.lines)
        text += l + eol;
    std::string native = NativePath(path);
    std::string temp = native + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), native.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace platform
