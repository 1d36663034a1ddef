/*
 * Reads an INI file into memory as a preamble and a list of sections, each keeping its raw lines
 * so comments, blank lines and unknown text survive a rewrite. Lookups go through a lower-cased
 * section index and a per-section key index that is built lazily and dropped after each change.
 * Writes edit the lines in memory; Save joins them with the line ending the file used and replaces
 * the file whole. The free functions open a fresh CProfile on each call, and the writer does so
 * under a second mutex.
 */
#include "platform/core/profile.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"

namespace platform {
namespace {

std::mutex g_lock;      // a read or a replacement of a file
std::mutex g_writeLock; // a read-modify-write of one key

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    std::size_t e = s.find_last_not_of(" \t\r\n");
    // "  a=b \r" gives "a=b"; all-blank input gives an empty string.
    return s.substr(b, e - b + 1);
}

// Only ASCII letters are folded, so names differing in case beyond ASCII stay distinct.
std::string Folded(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The name of a section header line, or false.
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    // Text after the first ']' is ignored: "[Main] ; note" names Main.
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
    // Only the first '=' splits, so "a=b=c" gives key a and value "b=c".
    std::size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

// A section: its header line and the lines up to the next header, with the keys indexed on the
// first lookup (first line of a name wins, as a scan from the top finds it).
struct Section {
    std::string header;
    std::vector<std::string> lines;
    // Mutable so the const Keys can build the index on demand; a writer sets indexed to false
    // after changing lines.
    mutable bool indexed = false;
    mutable std::unordered_map<std::string, std::size_t> keys; // folded name -> line

    const std::unordered_map<std::string, std::size_t>& Keys() const {
        if (!indexed) {
            keys.clear();
            std::string k, v;
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (KeyLine(lines[i], k, v))
                    keys.emplace(Folded(k), i);
            indexed = true;
        }
        return keys;
    }
};

} // namespace

struct CProfile::Data {
    std::string path;
    std::vector<std::string> preamble; // lines before the first header
    std::vector<Section> sections;
    // emplace keeps the first entry, so of two sections with one name only the first is ever read
    // or written.
    std::unordered_map<std::string, std::size_t> index; // folded name -> first such section
    bool crlf = false;

    const Section* Find(const std::string& name) const {
        auto it = index.find(Folded(name));
        return it == index.end() ? nullptr : &sections[it->second];
    }

    void Add(const std::string& line) {
        std::string name;
        if (SectionName(line, name)) {
            // The index is recorded before the push, so sections.size() is the new section's
            // position.
            index.emplace(Folded(name), sections.size());
            sections.emplace_back();
            sections.back().header = line;
        } else if (sections.empty()) {
            preamble.push_back(line);
        } else {
            sections.back().lines.push_back(line);
        }
    }

    bool Lookup(const std::string& section, const std::string& key, std::string& value) const {
        const Section* s = Find(section);
        if (!s)
            return false;
        auto it = s->Keys().find(Folded(key));
        if (it == s->Keys().end())
            return false;
        std::string k;
        // The line is split again to get the value; the key found there is discarded.
        KeyLine(s->lines[it->second], k, value);
        return true;
    }
};

CProfile::CProfile(const std::string& path) : m_data(std::make_unique<Data>()) {
    m_data->path = path;
    std::string bytes;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Held only for the read, so decoding and parsing run without the lock.
        std::ifstream in(NativePath(path), std::ios::binary);
        if (!in)
            return;
        std::stringstream buffer;
        buffer << in.rdbuf();
        bytes = buffer.str();
    }
    std::string text = ToUtf8(bytes);
    // A UTF-8 byte-order mark is dropped so it does not become part of the first header or key.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::size_t start = 0;
    // "a\r\nb\n" gives lines "a" and "b" with crlf set; a final newline ends the loop with no
    // extra empty line, and Save writes it back.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            // One CR-ended line is enough for Save to end every line with "\r\n".
            m_data->crlf = true;
        }
        m_data->Add(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

CProfile::~CProfile() = default;

std::string CProfile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue, std::size_t bufferSize) const {
    std::string value;
    if (!m_data->Lookup(section, key, value))
        value = defaultValue;
    // bufferSize 4 with value "hello" gives "hel"; 0 leaves no room even for the terminator, so
    // nothing is returned.
    if (bufferSize == 0)
        return std::string();
    return std::string(CutUtf8(value, bufferSize - 1));
}

unsigned CProfile::GetInt(const std::string& section, const std::string& key,
                          int defaultValue) const {
    std::string value;
    if (!m_data->Lookup(section, key, value))
        return static_cast<unsigned>(defaultValue);
    unsigned result = 0;
    // "42px" gives 42; "-5" and "" give 0.
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        result = result * 10u + static_cast<unsigned>(c - '0');
    }
    return result;
}

void CProfile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // A value is one line of the file: line breaks in it would make keys of their own.
    std::string clean;
    for (char c : value)
        clean += (c == '\r' || c == '\n') ? ' ' : c;
    std::string line = key + "=" + clean;

    Data& d = *m_data;
    auto found = d.index.find(Folded(section));
    if (found == d.index.end()) {
        // A new section goes at the end of the file, after one blank line unless the last line is
        // already blank or there is no line at all.
        std::vector<std::string>& last = d.sections.empty() ? d.preamble : d.sections.back().lines;
        const std::string* lastLine = !last.empty()        ? &last.back()
                                      : d.sections.empty() ? nullptr
                                                           : &d.sections.back().header;
        if (lastLine && !Trim(*lastLine).empty())
            last.push_back(std::string());
        d.Add("[" + section + "]");
        d.sections.back().lines.push_back(line);
        return;
    }
    Section& s = d.sections[found->second];
    auto it = s.Keys().find(Folded(key));
    if (it != s.Keys().end()) {
        s.lines[it->second] = line;
        s.indexed = false; // the key may now be spelt otherwise
        return;
    }
    // After the last line of the section that is not blank.
    std::size_t insertAt = s.lines.size();
    // Trailing blank lines stay after the new key: lines ["x=1", ""] put y at position 1, giving
    // ["x=1", "y=2", ""].
    while (insertAt > 0 && Trim(s.lines[insertAt - 1]).empty())
        --insertAt;
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    s.indexed = false;
}

bool CProfile::Save() const {
    const Data& d = *m_data;
    const char* eol = d.crlf ? "\r\n" : "\n";
    std::string text;
    for (const std::string& l : d.preamble)
        text += l + eol;
    for (const Section& s : d.sections) {
        text += s.header + eol;
        for (const std::string& l : s.lines)
            text += l + eol;
    }
    // Only the replacement is under g_lock; the text was built without it.
    std::lock_guard<std::mutex> hold(g_lock);
    return ReplaceFileContents(d.path, text);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t bufferSize,
                                    const std::string& path) {
    return CProfile(path).GetString(section, key, defaultValue, bufferSize);
}

unsigned GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                              const std::string& path) {
    return CProfile(path).GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
    // Held across read, change and save so two writers in this process cannot each read the old
    // file and drop the other's key.
    std::lock_guard<std::mutex> hold(g_writeLock);
    CProfile profile(path);
    profile.WriteString(section, key, value);
    return profile.Save();
}

} // namespace platform
