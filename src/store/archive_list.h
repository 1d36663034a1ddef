// The test archive's rows: each stored test as the window lists it, newest first, and the search
// over them. Made once when the window opens; a search only filters what is made.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store/test_store.h"

enum ArchiveColumn {
    kArchiveDate,
    kArchiveStation,
    kArchiveType,
    kArchiveNumber,
    kArchiveManufacturer,
    kArchiveOperator,
    kArchiveChannels,
    kArchiveSamples,
    kArchiveDuration,
    kArchiveVerdict,
    kArchiveColumns
};

struct CArchiveRow {
    std::string id;
    std::string started; // as stored, for the title of an opened test
    std::array<std::string, kArchiveColumns> cells;
    std::string words; // the cells in lower case, for the search
};

// The words the rows show in the language of the window.
struct CArchiveTexts {
    std::string running; // the duration of a test still recording
    std::string pass, fail;
};

std::vector<CArchiveRow> ArchiveRows(const std::vector<CStoredTest>& tests,
                                     const CArchiveTexts& texts);

// The rows holding every word of search (case does not count for Latin letters), in order.
std::vector<int> FilterArchive(const std::vector<CArchiveRow>& rows, const std::string& search);

// Channel numbers as ranges: 1-8, 10, 12-13.
std::string ChannelRanges(const std::vector<int>& channels);

// "2026-12-13T16:47:54+01:00" as seconds since 1970; false for anything else.
bool IsoTimeSeconds(const std::string& text, std::int64_t* unixSeconds);

// A file name for a stored test: its start and station, e.g. "2026-12-13 10-00-00 bench-3.qmx",
// with characters a file name cannot hold replaced.
std::string ArchiveFileName(const CArchiveRow& row);
