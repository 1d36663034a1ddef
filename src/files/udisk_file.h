// The text files a QM-X writes to its USB disk: a 512-byte header block (model tag, unit, test
// date, channel list) and data lines of a time of day and group blocks of readings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "acquisition/store.h"
#include "files/file_io.h"

constexpr std::size_t kUdiskHeaderBytes = 512;
constexpr std::size_t kUdiskMinBytes = 1024;

// The next token of block from *pos: a run of bytes above 0x20; bytes 0x01-0x20 separate, a NUL
// ends the text. *pos advances by the bytes consumed (separators before the token and the
// token), also given in *consumed. An empty token means the text has ended. *atEnd is set when
// the token reaches the end of the text (nothing follows it).
std::string_view NextToken(std::string_view block, std::size_t* pos, std::size_t* consumed,
                           bool* atEnd = nullptr);

// A USB-disk file into the store: used flags (m_channelShown alike), times from the first line,
// readings of the marked channels (Fahrenheit converted, "Error" and "Over" as status codes; a
// reading a line does not carry as kReadingError),
// m_testDate, m_lastIndex = the last complete line, m_fileLoaded. Names, colours and the other
// channels' readings stay. A file under 1024 bytes, without the QM-X tag, or without one complete
// data line is refused with string 62481 and leaves the store as it was. More lines than the
// store holds are read up to its capacity.
FileResult DecodeUdiskFile(std::string_view bytes, const std::string& fileName,
                           CRecordingStore& store);

FileResult ImportUdiskFile(const std::string& path, CRecordingStore& store);
