/*
 * Turns stored tests into the archive window's rows and filters them by search words. ArchiveRows
 * parses each start time with IsoTimeSeconds, orders the tests newest first, fills the shown cells
 * from the stored fields and joins the lower-cased cells into one words string per row.
 * FilterArchive then only looks for each search word inside that string. ArchiveFileName builds a
 * file name from a row's stored start and its station cell.
 */
#include "store/archive_list.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "acquisition/reading_text.h"
#include "acquisition/store.h"

namespace {

// Only ASCII A to Z are lowered; bytes of other letters, such as UTF-8 sequences, stay as they
// are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "2026-12-13T10:00:00+01:00" as the station saw it: "2026-12-13 10:00".
std::string ShownDate(const std::string& iso) {
    // Text shorter than 16 characters or without 'T' at index 10 comes back unchanged; the zone
    // offset is dropped, so the time shown is the station's own clock.
    if (iso.size() < 16 || iso[10] != 'T')
        return iso;
    return iso.substr(0, 10) + " " + iso.substr(11, 5);
}

} // namespace

bool IsoTimeSeconds(const std::string& text, std::int64_t* unixSeconds) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, oh = 0, om = 0;
    char sign = 0;
    // All nine fields must be read: "2026-12-13T10:00:00Z" fails, since 'Z' lands in sign and no
    // offset follows. Days are only checked against 1..31, so 31 February is accepted and runs
    // into March.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &y, &mo, &d, &h, &mi, &s,
                    &sign, &oh, &om) != 9 ||
        (sign != '+' && sign != '-') || mo < 1 || mo > 12 || d < 1 || d > 31)
        return false;
    // Days from the civil date (proleptic Gregorian).
    const int yy = y - (mo <= 2 ? 1 : 0);
    // Rounds toward minus infinity for negative years, so yoe stays within 0..399.
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    // Day of the year counted from 1 March, so a leap day comes last: March 1 gives 0, January 1
    // gives (153*10+2)/5 = 306.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01: for 1970-01-01, yy 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0.
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    // The offset is taken away to reach UTC: 10:00 at "+01:00" gives 09:00 UTC.
    const std::int64_t offset = (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    *unixSeconds = days * 86400 + h * 3600 + mi * 60 + s - offset;
    return true;
}

// Joins runs of numbers that rise by one: {1,2,3,5} gives "1-3, 5". Numbers out of order or
// repeated start new runs ({3,3} gives "3, 3"); an empty list gives "".
std::string ChannelRanges(const std::vector<int>& channels) {
    std::string text;
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t j = i;
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += std::to_string(channels[i]);
        if (j > i)
            text += "-" + std::to_string(channels[j]);
        i = j + 1;
    }
    return text;
}

std::vector<CArchiveRow> ArchiveRows(const std::vector<CStoredTest>& tests,
                                     const CArchiveTexts& texts) {
    // A start that does not parse stays 0 and so sorts after every start parsed at or after 1970.
    std::vector<std::int64_t> started(tests.size(), 0);
    for (std::size_t i = 0; i < tests.size(); ++i)
        IsoTimeSeconds(tests[i].started, &started[i]);
    std::vector<std::size_t> order(tests.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Newest first; tests of one second in the order they were stored, the later first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Equal seconds fall back to the stored position, higher index first.
        return started[a] != started[b] ? started[a] > started[b] : a > b;
    });
    std::vector<CArchiveRow> rows;
    rows.reserve(tests.size());
    for (std::size_t i : order) {
        const CStoredTest& t = tests[i];
        CArchiveRow row;
        row.id = t.id;
        row.started = t.started;
        auto& c = row.cells;
        c[kArchiveDate] = ShownDate(t.started);
        c[kArchiveStation] = t.station;
        // Header slots 1 to 4 fill the type, number, manufacturer and operator columns; slots 0
        // and 5 are not shown.
        c[kArchiveType] = t.header[4];
        c[kArchiveNumber] = t.header[2];
        c[kArchiveManufacturer] = t.header[1];
        c[kArchiveOperator] = t.header[3];
        c[kArchiveChannels] = ChannelRanges(t.channels);
        c[kArchiveSamples] = std::to_string(t.samples);
        std::int64_t ended = 0;
        // The duration stays empty when the end does not parse or lies before the start; longer
        // spans are capped at INT32_MAX seconds before formatting.
        if (t.running)
            c[kArchiveDuration] = texts.running;
        else if (IsoTimeSeconds(t.ended, &ended) && ended >= started[i])
            c[kArchiveDuration] = FormatElapsed(
                static_cast<std::int32_t>(std::min<std::int64_t>(ended - started[i], INT32_MAX)));
        // Any other verdict text leaves the cell empty.
        if (t.verdict == "pass")
            c[kArchiveVerdict] = texts.pass;
        else if (t.verdict == "fail")
            c[kArchiveVerdict] = texts.fail;
        // A newline after each cell keeps a search word, which never holds a space or tab, from
        // matching across two cells.
        for (const std::string& cell : c)
            row.words += Lower(cell) + '\n';
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<int> FilterArchive(const std::vector<CArchiveRow>& rows, const std::string& search) {
    std::vector<std::string> words;
    const std::string lower = Lower(search);
    // Splits on spaces and tabs; empty pieces from repeated separators are skipped, and substr
    // with npos takes the rest of the text.
    for (std::size_t i = 0; i < lower.size();) {
        const std::size_t end = lower.find_first_of(" \t", i);
        const std::string word = lower.substr(i, end == std::string::npos ? end : end - i);
        if (!word.empty())
            words.push_back(word);
        i = end == std::string::npos ? lower.size() : end + 1;
    }
    std::vector<int> shown;
    // With no words, all_of is true, so an empty search shows every row; the result holds row
    // indices in rising order.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (std::all_of(words.begin(), words.end(), [&](const std::string& w) {
                return rows[r].words.find(w) != std::string::npos;
            }))
            shown.push_back(static_cast<int>(r));
    return shown;
}

std::string ArchiveFileName(const CArchiveRow& row) {
    // "2026-12-13T10:00:00+01:00" becomes "2026-12-13 10:00:00" and then, with ':' replaced,
    // "2026-12-13 10-00-00"; a shorter start is used whole.
    std::string name = row.started.size() >= 19
                           ? row.started.substr(0, 10) + " " + row.started.substr(11, 8)
                           : row.started;
    std::replace(name.begin(), name.end(), ':', '-');
    if (!row.cells[kArchiveStation].empty())
        name += " " + row.cells[kArchiveStation];
    // Slashes and control bytes become '_'; other characters are left as they are.
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return name + ".qmx";
}
