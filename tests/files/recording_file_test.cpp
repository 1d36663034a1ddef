/*
 * Tests the recording file format from both ends. The writer's bytes are checked word by word.
 * Reading is checked on built bytes, on sources that fail partway, and on real files, pipes and a
 * full disk. Expected bytes are built with the same CByteWriter calls the encoder uses, so each
 * test states a layout rather than a byte order. Most reading tests run once per entry of
 * kLoaders, holding the in-memory decoder and the piecewise reader to the same results, and
 * refusals are checked by copying the store first and comparing it with SameStore afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "files/archive.h"
#include "files/recording_file.h"
#include "resources/resource.h"
#include "support/store_helpers.h"

namespace {

// One unsigned 32-bit field in the file's byte order. It is taken from the writer itself, so tests
// compare against what the encoder would emit.
std::string U32(std::uint32_t v) {
    files::CByteWriter w;
    w.U32(v);
    return w.Bytes();
}

// A float's bit pattern written as its 32-bit field; bit_cast keeps NaN payloads exact, which the
// word-by-word test relies on.
std::string F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
// The file's signed fields (times, counts) in the same four bytes.
std::string I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }

// A string in the file's length-prefixed form, the form in which header strings, tags and channel
// names are stored.
std::string Str(const std::string& s) {
    files::CByteWriter w;
    w.String(s);
    return w.Bytes();
}

// Bytes in memory that stop being readable: from read number failAt on, a read fails
// (shortBy < 0) or returns shortBy bytes fewer than asked, as a file that shrank would. Reads
// are counted across threads, as a large file is read by two.
class CFailingSource : public CMemorySource {
public:
    CFailingSource(std::string_view bytes, int failAt, int shortBy)
        : CMemorySource(bytes), m_failAt(failAt), m_shortBy(shortBy) {}
    std::int64_t ReadAt(std::uint64_t offset, char* to, std::size_t count,
                        std::string* error) override {
        // The counter goes up on every call, passing or failing, so with failAt 3 the fourth read
        // and every read after it go wrong. It is atomic because two reader threads can share the
        // source.
        if (m_reads++ < m_failAt)
            return CMemorySource::ReadAt(offset, to, count, error);
        if (m_shortBy < 0) {
            *error = "cannot read: Input/output error";
            return -1;
        }
        const std::size_t less = static_cast<std::size_t>(m_shortBy);
        // A short read asks the memory source for shortBy bytes fewer, clamped to zero: a 10-byte
        // read with shortBy 4 returns 6, and with shortBy 12 it returns 0.
        return CMemorySource::ReadAt(offset, to, count > less ? count - less : 0, error);
    }

private:
    int m_failAt, m_shortBy;
    std::atomic<int> m_reads{0};
};

// Bytes in memory with unreadable spots: a read that covers one fails, naming the spot.
class CBadSpotSource : public CMemorySource {
public:
    CBadSpotSource(std::string_view bytes, std::vector<std::uint64_t> spots, bool concurrent = true)
        : CMemorySource(bytes), m_spots(std::move(spots)), m_concurrent(concurrent) {}
    // Returning false makes the reader use one thread, which the test uses to get the
    // single-reader message for the same bad spots.
    bool ConcurrentReads() const override { return m_concurrent; }
    std::int64_t ReadAt(std::uint64_t offset, char* to, std::size_t count,
                        std::string* error) override {
        // A spot counts when it lies in the half-open range from offset to offset + count, so a
        // read ending just before the spot passes.
        for (std::uint64_t spot : m_spots)
            if (offset <= spot && spot < offset + count) {
                *error = "cannot read at byte " + std::to_string(spot);
                return -1;
            }
        return CMemorySource::ReadAt(offset, to, count, error);
    }

private:
    std::vector<std::uint64_t> m_spots;
    bool m_concurrent;
};

// The two ways a recording is read: from bytes in memory, and from a source piece by piece.
using Loader = FileResult (*)(const std::string&, const std::string&, CRecordingStore&);
// Reads from one whole buffer in memory.
FileResult Decode(const std::string& bytes, const std::string& name, CRecordingStore& store) {
    return DecodeRecording(bytes, name, store);
}
// Reads through a source as a file would be read, in pieces and possibly by two threads.
FileResult Stream(const std::string& bytes, const std::string& name, CRecordingStore& store) {
    CMemorySource source(bytes);
    return ReadRecording(source, name, store);
}
// Tests loop over this table so that both loaders must give the same results and the same
// refusals.
const struct {
    const char* name;
    Loader load;
} kLoaders[] = {{"decode", Decode}, {"stream", Stream}};

// Bytes of all strings of a version-2000 file of store s written as tag.
std::size_t StringBytes(const CRecordingStore& s, const std::string& tag) {
    // Starts with the tag's own prefixed size: a four-character tag costs five bytes with its
    // one-byte length.
    std::size_t n = Str(tag).size();
    for (const std::string* h : {&s.m_humidity, &s.m_manufacturer, &s.m_instrumentNumber,
                                 &s.m_operatorName, &s.m_instrumentType, &s.m_testDate})
        n += Str(*h).size();
    // Every one of the store's names counts, used channel or not, because the version-2000 file
    // holds a name for each channel.
    for (const std::string& name : s.m_channelName)
        n += Str(name).size();
    return n;
}

// A record is four bytes of time, one float for channel 0, and one float per used channel, whether
// or not channel 0 is among them. So {0, 3} gives 4 + 4 + 4 + 4 = 16 bytes, and {} gives 8.
TEST(RecordingFile, RecordsCarryTimeChannelZeroAndTheUsedChannels) {
    const struct {
        std::initializer_list<int> used;
        int samples;
        std::size_t recordBytes;
    } cases[] = {
        {{0, 3}, 2, 16}, // time, channel 0, channel 0 again, channel 3
        {{3}, 2, 12},    // channel 0 unused still carries its float
        {{}, 1, 8},
        {{0, 1, 2, 63}, 3, 24},
    };
    for (const auto& c : cases) {
        auto s = SampleStore(c.used, c.samples);
        const std::string bytes = EncodeRecording(*s, kModelQM2);
        // After the strings come the version word, 64 four-byte flags and the last index: 4 + 256
        // + 4 = 264 bytes.
        const std::size_t fixed = 4 + 64 * 4 + 4;
        ASSERT_EQ(bytes.size(), StringBytes(*s, "QM-2") + fixed +
                                    static_cast<std::size_t>(c.samples) * c.recordBytes);
        // The tag comes first, as a length byte of 4 followed by its text.
        EXPECT_EQ(bytes.substr(0, 5), std::string("\x04QM-2", 5));
        // This is the offset where records begin; the four bytes just before it hold the last
        // index, samples − 1.
        const std::size_t records =
            bytes.size() - static_cast<std::size_t>(c.samples) * c.recordBytes;
        EXPECT_EQ(bytes.substr(records - 4, 4), I32(c.samples - 1));
        // The last record, field by field.
        const int k = c.samples - 1;
        // Channel 0's float follows the time even when channel 0 is also listed as used, which is
        // why it appears twice for {0, 3}.
        std::string expected = I32(s->m_sampleTime[k]) + F32(s->Reading(0, k));
        for (int ch : c.used)
            expected += F32(s->Reading(ch, k));
        EXPECT_EQ(bytes.substr(bytes.size() - c.recordBytes), expected);
    }
}

// Lengths below 255 take one byte. From 255 on, a 0xFF marker precedes a 16-bit count, low byte
// first, so 300 becomes 0x2C 0x01. From 65534 on, the 16-bit count is 0xFFFF and a 32-bit count
// follows it.
TEST(RecordingFile, StringLengthForms) {
    const struct {
        std::size_t length;
        std::string prefix;
    } cases[] = {
        {0, std::string("\x00", 1)},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {300, std::string("\xFF\x2C\x01", 3)},
        {65533, "\xFF\xFD\xFF"},
        {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    for (const auto& c : cases) {
        const std::string text(c.length, 'n');
        const std::string bytes = Str(text);
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(bytes.size(), c.prefix.size() + c.length);
        // Reading back must consume exactly the prefix and the text, which Left() == 0 confirms.
        files::CByteReader in(bytes);
        std::string back;
        ASSERT_TRUE(in.String(&back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(in.Left(), 0u);
    }
}

// A 16-bit count of 0xFFFE after the 0xFF marker switches to UTF-16LE text whose count is in
// characters, and the reader returns UTF-8. A 32-bit count of 0xFFFFFFFF is followed by a 64-bit
// one.
TEST(RecordingFile, ReadsTheWideAndLongStringForms) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        // 0xFF 0xFFFE, two characters, UTF-16LE "温度"
        {std::string("\xFF\xFE\xFF\x02\x29\x6E\xA6\x5E", 8), "温度"},
        // wide with a 16-bit count
        {std::string("\xFF\xFE\xFF\xFF\x01\x00", 6) + std::string("A\0", 2), "A"},
        // a surrogate pair, and an unpaired one
        {std::string("\xFF\xFE\xFF\x03\x3D\xD8\x00\xDE\x00\xD8", 10),
         "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        // 64-bit length after 0xFFFFFFFF
        {std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02\x00\x00\x00\x00\x00\x00\x00", 15) + "ab",
         "ab"},
    };
    for (const auto& c : cases) {
        files::CByteReader in(c.bytes);
        std::string text;
        // Each form, including the nested counts, must end exactly at the buffer's end.
        ASSERT_TRUE(in.String(&text));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(in.Left(), 0u);
    }
}

TEST(RecordingFile, StringsClaimingMoreThanTheBufferFail) {
    // Each buffer either promises more bytes or characters than follow, or stops before its count
    // is whole, as the lone 0xFF does. String must report failure in both cases.
    for (const std::string& bytes :
         {std::string("\x05"
                      "abcd"),
          std::string("\xFF\x2C\x01"
                      "x"),
          std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7), std::string("\xFF\xFE\xFF\x02\x41", 5),
          std::string("\xFF\xFE\xFF\xFF\xFE\xFF\x01", 7), std::string("\xFF", 1)}) {
        files::CByteReader in(bytes);
        std::string text;
        EXPECT_FALSE(in.String(&text)) << bytes.size();
    }
}

TEST(RecordingFile, WriteThenReadKeepsTheRecording) {
    auto s = SampleStore({0, 5, 17, 63}, 100);
    // Channel 17's 300-character name needs the 16-bit length form, and channel 5's name carries
    // non-ASCII text, so both string paths are exercised.
    s->m_channelName[5] = "炉温 5";
    s->m_channelName[17] = std::string(300, 'x');
    s->Reading(5, 3) = kReadingOver;
    auto loaded = SampleStore({}, 1);
    // Every reading of the target is first set to −1, so a channel the file leaves out can be told
    // apart from one it wrote.
    for (int c = 0; c < kMaxChannels; ++c)
        for (int k = 0; k < 100; ++k)
            loaded->Reading(c, k) = -1.0f;
    CRecordingFileInfo info;
    // The info out-parameter reports the tag and the version the file declared.
    ASSERT_TRUE(DecodeRecording(EncodeRecording(*s, kModelQMX), "x.qmx", *loaded, &info).Ok());
    EXPECT_EQ(info.tag, "QM-X");
    EXPECT_EQ(info.version, 2000u);
    EXPECT_EQ(loaded->m_fileLoaded, 1);
    EXPECT_EQ(loaded->m_lastIndex, 99);
    for (int c : {0, 5, 17, 63}) {
        EXPECT_EQ(loaded->m_channelUsed[c], 1);
        EXPECT_EQ(loaded->m_channelShown[c], 1);
        for (int k = 0; k < 100; ++k)
            ASSERT_EQ(loaded->Reading(c, k), s->Reading(c, k)) << c << " " << k;
    }
    EXPECT_EQ(loaded->m_channelUsed[1], 0);
    EXPECT_EQ(loaded->Reading(1, 4), -1.0f); // unused channels keep what they held
    EXPECT_EQ(loaded->m_channelName[5], "炉温 5");
    EXPECT_EQ(loaded->m_channelName[17], std::string(300, 'x'));
    EXPECT_EQ(loaded->m_sampleTime[99], 990);
    EXPECT_EQ(loaded->m_testDate, "2026-12-12");
}

// Opening turns records into rows in tiles of four words and pieces of 512 records: counts of
// records and of used channels on both sides of those edges must land every word in its place.
// One store takes every file in turn, so what a file does not carry must stay as the file before
// left it.
TEST(RecordingFile, EveryWordOfEveryRecordLandsInItsRow) {
    const std::vector<int> allChannels = [] {
        std::vector<int> v;
        for (int c = 0; c < kMaxChannels; ++c)
            v.push_back(c);
        return v;
    }();
    const struct {
        std::vector<int> channels;
        int samples;
    } cases[] = {
        {allChannels, 2051},
        {{}, 1},
        {{0}, 3},
        {{2, 9}, 4},
        {{1, 3, 40}, 5},
        {{5, 6, 7, 8}, 511},
        {{0, 63}, 512},
        {allChannels, 513},
        {{5, 6, 7, 8}, 1023},
        {{0, 63}, 1024},
        {allChannels, 1025},
    };
    for (const auto& loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        // Filling times and readings with fixed byte patterns makes any word the loader puts in a
        // wrong place, or fails to write, show up in the byte comparison.
        auto loaded = NewStore();
        std::memset(loaded->m_sampleTime.data(), 0xAB, loaded->m_sampleTime.Bytes());
        std::memset(loaded->m_reading.data(), 0xCD, loaded->m_reading.Bytes());
        // Numbering the files keeps each file's values distinct from the previous file's, so stale
        // words cannot match by chance.
        int file = 0;
        for (const auto& tc : cases) {
            auto s = SampleStore({}, tc.samples);
            for (int c : tc.channels)
                s->m_channelUsed[c] = s->m_channelShown[c] = 1;
            ++file;
            for (int k = 0; k < tc.samples; ++k) {
                // The file number sits in the high byte and the sample in the low ones: file 2,
                // sample 5 gives 0x02000005.
                s->m_sampleTime[k] = 0x01000000 * file + k;
                for (int c = 0; c < kMaxChannels; ++c) // distinct bit patterns, NaNs included
                    s->Reading(c, k) = std::bit_cast<float>(
                        0x7F800001u + static_cast<std::uint32_t>((c << 16) + k + file));
            }
            // The expected store starts as the loaded store stood before this file. It then takes
            // only what the file carries: n times, and n readings of channel 0 and of each used
            // channel.
            auto expected = Copy(*loaded);
            ASSERT_TRUE(loader.load(EncodeRecording(*s, kModelQMX), "x.qmx", *loaded).Ok());
            const auto n = static_cast<std::size_t>(tc.samples);
            // Each time is four bytes.
            std::memcpy(expected->m_sampleTime.data(), s->m_sampleTime.data(), 4 * n);
            for (int c = 0; c < kMaxChannels; ++c)
                if (c == 0 || s->m_channelUsed[c])
                    std::memcpy(&expected->Reading(c, 0), &s->Reading(c, 0), 4 * n);
            EXPECT_EQ(std::memcmp(loaded->m_sampleTime.data(), expected->m_sampleTime.data(),
                                  loaded->m_sampleTime.Bytes()),
                      0)
                << tc.channels.size() << " channels, " << n << " samples";
            EXPECT_EQ(std::memcmp(loaded->m_reading.data(), expected->m_reading.data(),
                                  loaded->m_reading.Bytes()),
                      0)
                << tc.channels.size() << " channels, " << n << " samples";
        }
    }
}

TEST(RecordingFile, FreshStoreGivesOneRecord) {
    auto s = NewStore();
    const std::string bytes = EncodeRecording(*s, kModelQM1);
    // A new store writes one record. The bytes are a 5-byte tag, six empty header strings and 64
    // empty names at one byte each, the 4-byte version, 256 bytes of flags, a 4-byte last index,
    // and one 8-byte record of time and channel 0.
    EXPECT_EQ(bytes.size(), 5 + 6 + 64 + 4 + 64 * 4 + 4 + 8u);
    // The last 12 bytes are the last index 0 followed by that record's zero time and zero reading.
    EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string(12, '\0'));
}

TEST(RecordingFile, ChineseNamesAreReadFromGb18030) {
    auto s = SampleStore({0}, 1);
    s->m_channelName[0] = "\xCE\xC2\xB6\xC8"; // "温度" in the Chinese code page
    s->m_operatorName = "\xD5\xC5\xC8\xFD";   // "张三"
    auto loaded = NewStore();
    // Names the store holds in the Chinese code page are written by the encoder and come back from
    // the decoder as UTF-8.
    ASSERT_TRUE(DecodeRecording(EncodeRecording(*s, kModelQM1), "x", *loaded).Ok());
    EXPECT_EQ(loaded->m_channelName[0], "温度");
    EXPECT_EQ(loaded->m_operatorName, "张三");
}

// A version-1000 file: tag, 1000, six strings, N names, 16 flags, L, records.
std::string Version1000(const std::string& tag, int names, std::uint32_t usedMask, int samples) {
    // The version word 1000 follows the tag, and only 16 flags follow the names, against version
    // 2000's 64.
    std::string b = Str(tag) + U32(1000);
    for (const char* h : {"70", "m", "n", "o", "t", "1999-01-01"})
        b += Str(h);
    for (int c = 0; c < names; ++c)
        b += Str("old" + std::to_string(c));
    for (int c = 0; c < 16; ++c)
        b += U32((usedMask >> c) & 1);
    b += I32(samples - 1);
    for (int k = 0; k < samples; ++k) {
        // Each record holds the time 5k, then channel 0's float 100 + k, then c + 0.5k for each
        // flagged channel below names. At k = 2, channel 3 holds 4.0.
        b += I32(5 * k) + F32(100.0f + static_cast<float>(k));
        // A flag at or beyond names adds no float, so QM-1's mask 0xF301 flags channels 8 to 15
        // without data for them.
        for (int c = 0; c < names; ++c)
            if ((usedMask >> c) & 1)
                b += F32(static_cast<float>(c) + 0.5f * static_cast<float>(k));
    }
    return b;
}

// Each file is read twice into one store, with marks put in every row between the reads: rows
// the records do not carry keep their marks, even where a QM-1 file flags channels 8 to 15.
TEST(RecordingFile, ReadsVersion1000OfQm1AndQm2) {
    const struct {
        std::string tag;
        int names;
        std::uint32_t mask;
    } cases[] = {
        {"QM-1", 8, 0x86}, {"QM-1", 8, 0xF301}, {"QM-2", 16, 0x8005}, {"QM-2", 16, 0x0001}};
    for (const auto& loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        for (const auto& c : cases) {
            // The store starts with channels 20 and 40 used, so loading must clear flags that the
            // old file cannot hold.
            auto s = SampleStore({20, 40}, 1);
            const std::string bytes = Version1000(c.tag, c.names, c.mask, 3);
            ASSERT_TRUE(loader.load(bytes, "old.qmx", *s).Ok()) << c.tag;
            // Puts the mark 1000 + ch in sample 2 of every channel; the second read must overwrite
            // only the rows its records carry.
            for (int ch = 0; ch < kMaxChannels; ++ch)
                s->Reading(ch, 2) = 1000.0f + static_cast<float>(ch);
            ASSERT_TRUE(loader.load(bytes, "old.qmx", *s).Ok()) << c.tag;
            EXPECT_EQ(s->m_humidity, "70");
            EXPECT_EQ(s->m_lastIndex, 2);
            EXPECT_EQ(s->m_sampleTime[2], 10);
            EXPECT_EQ(s->m_channelName[c.names - 1], "old" + std::to_string(c.names - 1));
            // Names past the file's count get "CH" plus the one-based channel number: with 8
            // names, channel 8 becomes "CH9".
            EXPECT_EQ(s->m_channelName[c.names], "CH" + std::to_string(c.names + 1));
            EXPECT_EQ(s->m_channelUsed[20], 0);
            for (int ch = 0; ch < kMaxChannels; ++ch) {
                const bool flagged = ch < 16 && ((c.mask >> ch) & 1);
                EXPECT_EQ(s->m_channelUsed[ch], flagged ? 1 : 0) << ch;
                const bool carried = ch == 0 || (ch < c.names && flagged);
                // For mask 0x86, channel 0 is unflagged, so it takes 100 + 2 = 102 from after the
                // time. For 0x8005, channel 0 is flagged, and its listed float 0 + 0.5·2 = 1.0
                // replaces that value. Channel 9 of QM-1 with 0xF301 is flagged but past 8 names,
                // so it keeps 1009.
                const float expected = !carried              ? 1000.0f + static_cast<float>(ch)
                                       : ch == 0 && !flagged ? 102.0f // the float after the time
                                                             : static_cast<float>(ch) + 1.0f;
                EXPECT_EQ(s->Reading(ch, 2), expected) << c.tag << " channel " << ch;
            }
        }
    }
}

TEST(RecordingFile, RefusedFilesLeaveTheStoreAsItWas) {
    const std::string good = EncodeRecording(*SampleStore({0, 7}, 3), kModelQM1);
    std::string bigIndex = EncodeRecording(*SampleStore({}, 1), kModelQM1);
    std::string negIndex = bigIndex;
    std::string hugeIndex = bigIndex;
    // In a one-record QM-1 file, the last index sits 12 bytes from the end, before the 8-byte
    // record. 65530, −1 and 0x7FFFFFFF each replace the 0 there with an index the file does not
    // bear out.
    bigIndex.replace(bigIndex.size() - 12, 4, U32(65530));
    negIndex.replace(negIndex.size() - 12, 4, U32(0xFFFFFFFF));
    hugeIndex.replace(hugeIndex.size() - 12, 4, U32(0x7FFFFFFF));
    std::string version = good;
    // Offset 5 is the version word, right after the five-byte tag; 3000 is not a version the
    // reader takes.
    version.replace(5, 4, U32(3000));
    std::string longName = good;
    // the first header string claims 200 bytes
    longName[9] = static_cast<char>(200);
    const struct {
        std::string bytes;
        FileStatus status;
        unsigned stringId;
    } cases[] = {
        {Str("QM-3") + good.substr(5), FileStatus::kWrongFormat, IDS_UNKNOWN_MODEL},
        {"", FileStatus::kWrongFormat, IDS_UNKNOWN_MODEL},
        {bigIndex, FileStatus::kDamaged, 0},
        {negIndex, FileStatus::kDamaged, 0},
        {hugeIndex, FileStatus::kDamaged, 0},
        {version, FileStatus::kDamaged, 0},
        {longName, FileStatus::kDamaged, 0},
        {Version1000("QM-X", 0, 1, 1), FileStatus::kDamaged, 0},
    };
    auto s = SampleStore({1, 2}, 5);
    auto before = Copy(*s);
    for (const auto& loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        for (const auto& c : cases) {
            const FileResult r = loader.load(c.bytes, "bad.qmx", *s);
            EXPECT_EQ(r.status, c.status) << r.message;
            EXPECT_EQ(r.stringId, c.stringId);
            // Each message must start with the file's name and ": ", which rfind at position 0
            // checks.
            EXPECT_EQ(r.message.rfind("bad.qmx: ", 0), 0u) << r.message;
            EXPECT_TRUE(SameStore(*s, *before));
        }
        // Every cut of a good file.
        for (std::size_t n = 0; n < good.size(); ++n) {
            ASSERT_FALSE(loader.load(good.substr(0, n), "cut.qmx", *s).Ok()) << n;
            ASSERT_TRUE(SameStore(*s, *before)) << n;
        }
    }
}

// A file that cannot be read to its end, or that shrinks while it is read, changes nothing:
// at the header, at the first piece of samples, and at the last.
TEST(RecordingFile, ReadFailingPartWayLeavesTheStoreAsItWas) {
    // failAt counts reads from zero, so 0 fails the very first read, at the header. An I/O error
    // gives kCannotOpen and a short read gives kDamaged.
    const struct {
        int failAt;
        int shortBy;
        FileStatus status;
    } cases[] = {
        {0, -1, FileStatus::kCannotOpen}, {1, -1, FileStatus::kCannotOpen},
        {3, -1, FileStatus::kCannotOpen}, {1, 1, FileStatus::kDamaged},
        {3, 4, FileStatus::kDamaged},
    };
    // 1500 samples are read by one thread, 5000 by two.
    for (int samples : {1500, 5000}) {
        // Records are 24 bytes here: time, channel 0 and four used channels.
        const std::string bytes = EncodeRecording(*SampleStore({0, 9, 33, 63}, samples), kModelQMX);
        auto s = SampleStore({1, 2}, 5);
        // Loading another file first makes the compared state a store that holds a loaded
        // recording, not a fresh sample.
        ASSERT_TRUE(Stream(EncodeRecording(*SampleStore({5}, 7), kModelQM2), "first.qmx", *s).Ok());
        auto before = Copy(*s);
        for (const auto& c : cases) {
            CFailingSource source(bytes, c.failAt, c.shortBy);
            const FileResult r = ReadRecording(source, "run.qmx", *s);
            EXPECT_EQ(r.status, c.status) << samples << " " << c.failAt << ": " << r.message;
            EXPECT_EQ(r.message.rfind("run.qmx: ", 0), 0u) << r.message;
            EXPECT_TRUE(SameStore(*s, *before)) << samples << " " << c.failAt;
        }
        // One bad spot in the first piece (the first reader's) or the last (the second's with
        // 5000 samples), or two, where the earlier decides the message as with one reader.
        const std::uint64_t first = bytes.size() - 24 * static_cast<std::uint64_t>(samples) + 1;
        const std::uint64_t last = bytes.size() - 30;
        for (const auto& spots :
             std::vector<std::vector<std::uint64_t>>{{first}, {last}, {last - 24 * 600, last}}) {
            CBadSpotSource bad(bytes, spots);
            const FileResult r = ReadRecording(bad, "run.qmx", *s);
            EXPECT_EQ(r.status, FileStatus::kCannotOpen) << spots.size();
            EXPECT_TRUE(SameStore(*s, *before)) << samples;
            CBadSpotSource oneReader(bytes, spots, false);
            // One thread reading the same bad spots must give the same message as two, so the
            // earlier spot names the failure whichever reader meets its spot first.
            EXPECT_EQ(ReadRecording(oneReader, "run.qmx", *s).message, r.message);
        }
        CMemorySource whole(bytes);
        // After all the failures the plain bytes still read through, so each failure came from its
        // source.
        ASSERT_TRUE(ReadRecording(whole, "run.qmx", *s).Ok());
        // The expected value is the channel number plus a tenth of the sample index: 63 + 4999/10
        // for the last of 5000.
        EXPECT_EQ(s->Reading(63, samples - 1), 63.0f + static_cast<float>(samples - 1) / 10.0f);
    }
}

// Strings far longer than the first read: the header is read again until it is whole.
TEST(RecordingFile, HeaderLongerThanTheFirstReadIsReadWhole) {
    auto s = SampleStore({0, 2}, 600);
    // 100000 and 300000 bytes both exceed 65533, so these strings take the 32-bit length form.
    s->m_channelName[2] = std::string(100000, 'n');
    s->m_testDate = std::string(300000, 'd');
    const std::string bytes = EncodeRecording(*s, kModelQMX);
    auto decoded = NewStore();
    auto streamed = NewStore();
    ASSERT_TRUE(Decode(bytes, "long.qmx", *decoded).Ok());
    ASSERT_TRUE(Stream(bytes, "long.qmx", *streamed).Ok());
    EXPECT_EQ(streamed->m_channelName[2].size(), 100000u);
    EXPECT_TRUE(SameStore(*streamed, *decoded));
    // Cut inside the samples, and inside the long string.
    for (std::size_t cut : {bytes.size() - 1, std::size_t{200000}}) {
        const FileResult r = Stream(bytes.substr(0, cut), "long.qmx", *streamed);
        // Both cuts must be refused as damaged, and the streamed store must still equal the
        // decoded one.
        EXPECT_EQ(r.status, FileStatus::kDamaged) << cut;
        EXPECT_TRUE(SameStore(*streamed, *decoded)) << cut;
    }
}

TEST(RecordingFile, FilesOnDisk) {
    // One directory per process id keeps parallel runs of this test apart.
    const std::string dir = ::testing::TempDir() + "qmx-recording-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    auto s = SampleStore({2}, 4);
    ASSERT_TRUE(WriteRecordingFile(dir + "/a.qmx", *s, kModelQM2).Ok());
    auto loaded = NewStore();
    ASSERT_TRUE(ReadRecordingFile(dir + "/a.qmx", *loaded).Ok());
    EXPECT_EQ(loaded->Reading(2, 3), s->Reading(2, 3));
    // Large enough for two readers on the file.
    auto big = SampleStore({0, 5, 63}, 5000);
    ASSERT_TRUE(WriteRecordingFile(dir + "/big.qmx", *big, kModelQMX).Ok());
    auto decoded = NewStore();
    ASSERT_TRUE(DecodeRecording(EncodeRecording(*big, kModelQMX), "big.qmx", *decoded).Ok());
    auto fromFile = NewStore();
    ASSERT_TRUE(ReadRecordingFile(dir + "/big.qmx", *fromFile).Ok());
    EXPECT_TRUE(SameStore(*fromFile, *decoded));
    // A missing file gives kCannotOpen, and the message names the file.
    const FileResult missing = ReadRecordingFile(dir + "/none.qmx", *loaded);
    EXPECT_EQ(missing.status, FileStatus::kCannotOpen);
    EXPECT_NE(missing.message.find("none.qmx"), std::string::npos);
    // A pipe, as `qmx-cli report <(...)` hands one over, is read whole in one pass.
    const std::string pipe = dir + "/pipe.qmx";
    // Opening a FIFO for reading blocks until a writer opens it, so the writer runs on its own
    // thread and is joined after the read.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
        const std::string bytes = EncodeRecording(*SampleStore({3}, 3000), kModelQM2);
        // The temporary ofstream closes at the end of the statement, which gives the reader end of
        // file.
        std::ofstream(pipe, std::ios::binary) << bytes;
    });
    const FileResult fromPipe = ReadRecordingFile(pipe, *loaded);
    writer.join();
    ASSERT_TRUE(fromPipe.Ok()) << fromPipe.message;
    EXPECT_EQ(loaded->m_lastIndex, 2999);
    EXPECT_EQ(loaded->Reading(3, 2999), 3.0f + 299.9f);
    // The directories do not exist, so the save fails with kCannotWrite and names the file.
    const FileResult unwritable = WriteRecordingFile(dir + "/no/such/dir/b.qmx", *s, kModelQM2);
    EXPECT_EQ(unwritable.status, FileStatus::kCannotWrite);
    EXPECT_NE(unwritable.message.find("b.qmx"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// A kill during a save leaves "<file>.<pid>-<n>.tmp" beside the file. The next write to that
// file removes those of processes that are gone, and nothing else: not another file's, not a
// running writer's, not a name that only looks alike.
TEST(RecordingFile, TheNextWriteRemovesTemporariesThatAKillLeft) {
    const std::string dir = ::testing::TempDir() + "qmx-left-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // The child exits at once and waitpid reaps it, so its pid names a process that is gone.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // The parent of the test process is running, so its pid stands for a live writer.
    const std::string dead = std::to_string(gone), live = std::to_string(getppid());
    const std::vector<std::string> removed = {"OUT.qmx." + dead + "-0.tmp",
                                              "OUT.qmx." + dead + "-17.tmp"};
    // Each kept name differs from the removed pattern in one part: a live process, another file's
    // name, an extra suffix, no -n, a letter before the pid, or a non-digit count.
    const std::vector<std::string> kept = {"OUT.qmx." + live + "-0.tmp",
                                           "OTHER.qmx." + dead + "-0.tmp",
                                           "OUT.qmx." + dead + "-0.tmp.bak",
                                           "OUT.qmx." + dead + ".tmp",
                                           "OUT.qmx.x" + dead + "-0.tmp",
                                           "OUT.qmx." + dead + "-0x.tmp",
                                           "notes.txt"};
    for (const auto& names : {removed, kept})
        for (const std::string& name : names)
            std::ofstream(dir + "/" + name) << "left";
    ASSERT_TRUE(WriteRecordingFile(dir + "/OUT.qmx", *SampleStore({1}, 10), kModelQMX).Ok());
    for (const std::string& name : removed)
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
    std::filesystem::remove_all(dir);
}

// A disk that fills up in the middle of a save, as the file-size limit makes it: the save
// fails naming the file, and the previous recording stays whole with no temporary file beside it.
TEST(RecordingFile, FullDiskKeepsThePreviousFile) {
    const std::string dir = ::testing::TempDir() + "qmx-full-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/run.qmx";
    ASSERT_TRUE(WriteRecordingFile(path, *SampleStore({1}, 10), kModelQMX).Ok());
    // These are the bytes the first save wrote, rebuilt to compare with the file after the failed
    // save.
    const std::string before = EncodeRecording(*SampleStore({1}, 10), kModelQMX);

    // The saved limit is put back right after the write, so the checks and later tests run without
    // the small limit.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 64 KiB is below the new file's size: records of 4 + 4 + 5·4 = 28 bytes times 5000 make
    // 140000 bytes.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileResult r = WriteRecordingFile(path, *SampleStore({0, 1, 2, 3, 40}, 5000), kModelQMX);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r.status, FileStatus::kCannotWrite);
    EXPECT_NE(r.message.find("run.qmx"), std::string::npos) << r.message;
    std::ifstream in(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(after, before);
    // Only run.qmx may remain in the directory.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left";
    std::filesystem::remove_all(dir);
}

TEST(RecordingFile, DocumentTitle) {
    const struct {
        std::string path, title;
    } cases[] = {
        {"/home/u/run1.qmx", "run1"},
        {"C:\\data\\run1.qmx", "run1"},
        {"run1.qmx", "run1"},
        {"/home/u/ab", "ab"},
        {"", "Untitled"},
    };
    // The title is the name after the last slash or backslash, without its extension. An empty
    // path gives the default passed in.
    for (const auto& c : cases)
        EXPECT_EQ(DocumentTitle(c.path, "Untitled"), c.title) << c.path;
}

TEST(RecordingFile, RecordingFileNameOfAnImportedFile) {
    const struct {
        std::string path, recording;
    } cases[] = {
        {"/home/u/run1.xls", "/home/u/run1.qmx"},   {"/home/u/run1.XLS", "/home/u/run1.qmx"},
        {"/home/u.d/data", "/home/u.d/data.qmx"},   {"/home/u/.hidden", "/home/u/.hidden.qmx"},
        {"C:\\data\\a.b.txt", "C:\\data\\a.b.qmx"},
    };
    // The last extension of the file name, in any case, becomes .qmx. A dot in a directory or a
    // leading dot does not count as an extension, so those names get .qmx added.
    for (const auto& c : cases)
        EXPECT_EQ(RecordingFileName(c.path), c.recording) << c.path;
}

} // namespace
