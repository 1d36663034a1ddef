// The block of a rise test at the end of a recording file: its setup and events, after the
// last sample record, where a reader of the sample layout never looks. The layout is in
// docs/test-block.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rise/rise_setup.h"

constexpr char kTestBlockMagic[8] = {'Q', 'M', 'X', '-', 'T', 'E', 'S', 'T'};
constexpr std::uint32_t kTestBlockVersion = 1;
// A block's bytes around its body: magic, version, body length, and the CRC-32 after it.
constexpr std::size_t kTestBlockFrame = 8 + 4 + 4 + 4;
// The most a block's body holds; a longer block is refused unread. A recording's limit events
// could outgrow it (a reading flickering about its limit at every sample): the writer leaves out
// the events past it, and a summary makes limit and steady events again from the samples. A full
// recording with the largest block stays within what the readers take of a recording file.
constexpr std::size_t kMaxTestBlockBytes = std::size_t(8) << 20;
constexpr std::size_t kMaxTestEvents = 1000000;
constexpr std::size_t kMaxEventText = 1000; // bytes of a note

// The block for test.
std::string EncodeTestBlock(const CRecordedTest& test);

// Why a block cannot be read: in English for logs and the command line, and as the number of
// the string the window shows in its own language, with the one value that string names.
struct CTestBlockProblem {
    std::string text;
    unsigned stringId = 0;
    std::string value;
};

// The bytes after the samples as a block into *test. False with the reason in *problem when
// they are not a whole block of a version this program reads, or hold values out of range;
// *test is then untouched.
bool DecodeTestBlock(std::string_view bytes, CRecordedTest* test, CTestBlockProblem* problem);

// CRC-32 (the polynomial of zlib and PNG).
std::uint32_t Crc32(std::string_view bytes);
