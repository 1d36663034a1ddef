/*
 * Checks the optional test block that a recording carries after its samples: where it sits, how
 * saves write it, and how a damaged one is refused while the samples still open. Each test encodes
 * the fixture's store with and without SampleTest's test. ReadBothWays then decodes the bytes
 * twice, once from memory and once from a file on disk, each into a fresh store. The plain
 * encoding, decoded on its own, is the expected store, so every case can check that the samples
 * read the same whatever happens to the block. Locate and WithCrcRedone work on the block's byte
 * offsets to damage it in chosen places.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "files/background_save.h"
#include "files/recording_file.h"
#include "files/test_block.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"
#include "support/store_helpers.h"

namespace {

// Fills masks, limits at two indices, a steady rule, both stop settings and two events. One event
// is a limit crossing with its channel, value and limit; the other is a note whose text mixes
// multi-byte and ASCII characters.
CRecordedTest SampleTest() {
    CRecordedTest t;
    t.setup.ambient = 0b1;
    t.setup.watched = 0b100;
    t.setup.maxTemp[2] = 85.3;
    t.setup.maxRise[2] = 60.0;
    t.setup.maxRise[5] = 45.5;
    t.setup.rule = {CSteadyRule::kReadings, kNoChangeBound, 0, 3, 900, true};
    t.setup.stopWhenSteady = true;
    t.setup.stopAfterSeconds = 600;
    CRiseEvent crossed;
    crossed.time = 3600;
    crossed.kind = RiseEventKind::kLimitCrossed;
    crossed.channel = 2;
    crossed.value = 85.4;
    crossed.limit = 85.3;
    CRiseEvent note;
    note.time = 4000;
    note.text = "门打开了 — door opened";
    t.events = {crossed, note};
    return t;
}

// What the block's body starts at, and the offset of the check sum, in a file's bytes.
struct BlockAt {
    std::size_t start, body, crc;
};

// The block starts where the recording without it ends, and a 16-byte header holding the magic,
// version and body length comes before the body. The last 4 bytes of the file hold the check sum.
BlockAt Locate(const std::string& file, const std::string& plain) {
    const std::size_t start = plain.size();
    return {start, start + 16, file.size() - 4};
}

// Recomputes the check sum over the bytes from at.body to at.crc and writes it low byte first, so
// a changed body passes the sum and reaches the decoder's later checks. For example, a sum of
// 0x12345678 becomes 78 56 34 12. The header lies outside that range, so damage there needs no new
// sum.
std::string WithCrcRedone(std::string file, const BlockAt& at) {
    const std::string body = file.substr(at.body, at.crc - at.body);
    const std::uint32_t crc = Crc32(body);
    for (int i = 0; i < 4; ++i)
        file[at.crc + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
    return file;
}

class TestBlockFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir);
        m_store = SampleStore({0, 2, 5}, 3000); // two readers on the file
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The bytes read both ways a recording is opened: from memory and from a file.
    void ReadBothWays(const std::string& bytes,
                      const std::function<void(const CRecordingStore&, const FileResult&,
                                               const CRecordingFileInfo&)>& check) {
        // A fresh store for each path, so values left by the memory decode cannot make the file
        // read look right.
        auto fromMemory = NewStore();
        CRecordingFileInfo info;
        const FileResult r = DecodeRecording(bytes, "t.qmx", *fromMemory, &info);
        check(*fromMemory, r, info);
        const std::string path = m_dir + "/t.qmx";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // ReadRecordingFile opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        auto fromFile = NewStore();
        CRecordingFileInfo fileInfo;
        const FileResult fr = ReadRecordingFile(path, *fromFile, &fileInfo);
        check(*fromFile, fr, fileInfo);
    }

    // The process id keeps concurrent runs from sharing or removing each other's directory.
    std::string m_dir = ::testing::TempDir() + "qmx-block-" + std::to_string(getpid());
    std::unique_ptr<CRecordingStore> m_store;
};

TEST_F(TestBlockFile, TheTestTravelsAfterTheSamplesOfAnUnchangedLayout) {
    const CRecordedTest test = SampleTest();
    const std::string plain = EncodeRecording(*m_store, kModelQMX);
    const std::string with = EncodeRecording(*m_store, kModelQMX, &test);
    // The samples' layout is untouched: the block only follows it.
    ASSERT_EQ(with.substr(0, plain.size()), plain);
    EXPECT_EQ(with.substr(plain.size(), 8), "QMX-TEST");
    auto expected = NewStore();
    ASSERT_TRUE(DecodeRecording(plain, "plain.qmx", *expected).Ok());
    ReadBothWays(
        with, [&](const CRecordingStore& s, const FileResult& r, const CRecordingFileInfo& info) {
            ASSERT_TRUE(r.Ok()) << r.message;
            EXPECT_TRUE(SameStore(s, *expected));
            ASSERT_TRUE(info.test.has_value()) << info.testProblem;
            EXPECT_EQ(*info.test, test);
            EXPECT_EQ(info.testProblem, "");
        });
    // A recording with no block opens with no test and an empty problem text, so a missing block
    // is not reported as a problem.
    ReadBothWays(
        plain, [&](const CRecordingStore& s, const FileResult& r, const CRecordingFileInfo& info) {
            ASSERT_TRUE(r.Ok());
            EXPECT_TRUE(SameStore(s, *expected));
            EXPECT_FALSE(info.test.has_value());
            EXPECT_EQ(info.testProblem, "");
        });
    // Written to disk as encoded, by a save and by auto-save's worker alike.
    const auto onDisk = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(WriteRecordingFile(m_dir + "/w.qmx", *m_store, kModelQMX, &test).Ok());
    EXPECT_EQ(onDisk(m_dir + "/w.qmx"), with);
    CBackgroundSave saver;
    ASSERT_TRUE(saver.Start(m_dir + "/auto.qmx", *m_store, kModelQMX, &test));
    saver.Wait();
    ASSERT_TRUE(saver.TakeResult()->Ok());
    EXPECT_EQ(onDisk(m_dir + "/auto.qmx"), with);
    // Saving again without a test rewrites the file as the plain encoding, so the block from the
    // previous save does not survive.
    ASSERT_TRUE(saver.Start(m_dir + "/auto.qmx", *m_store, kModelQMX));
    saver.Wait();
    EXPECT_EQ(onDisk(m_dir + "/auto.qmx"), plain);
}

TEST_F(TestBlockFile, ANoteLongerThanTheBlockKeepsIsCutAtACharacter) {
    CRecordedTest test;
    CRiseEvent note;
    for (int i = 0; i < 400; ++i)
        note.text += "温"; // three bytes each: 1000 falls inside the 334th
    test.events = {note};
    CRecordedTest back;
    CTestBlockProblem problem;
    ASSERT_TRUE(DecodeTestBlock(EncodeTestBlock(test), &back, &problem)) << problem.text;
    // 400 characters of 3 bytes make 1200. The cut falls at 1000, inside the 334th character, so
    // the text ends after 333 whole characters, at 999 bytes, rather than splitting one.
    EXPECT_EQ(back.events[0].text.size(), 999u);
    EXPECT_EQ(back.events[0].text, note.text.substr(0, 999));
}

TEST_F(TestBlockFile, ADamagedBlockIsRefusedWhileTheRecordingOpens) {
    const CRecordedTest test = SampleTest();
    const std::string plain = EncodeRecording(*m_store, kModelQMX);
    const std::string with = EncodeRecording(*m_store, kModelQMX, &test);
    const BlockAt at = Locate(with, plain);
    auto expected = NewStore();
    ASSERT_TRUE(DecodeRecording(plain, "plain.qmx", *expected).Ok());
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
        unsigned id;       // the reason in the window's language
        const char* value; // the number it names
    };
    std::string flipped = with;
    flipped[at.body + 3] ^= 0x40;
    std::string newer = with;
    // Byte 8, right after the magic, holds the version.
    newer[at.start + 8] = 2;
    // Kind 42 is past the defined kinds, and the sum is redone so that only the event check can
    // refuse it.
    std::string badKind = with;
    // The note's kind: after its time, before channel, value, limit, length and text.
    badKind[at.crc - test.events[1].text.size() - 20] = 42;
    // With the sum redone, the decoder must notice that the count asks for far more events than
    // bytes remain and report an early end instead of reading on.
    std::string many = with;
    // The event count, after masks (16), two limits (1 + 36) and the rule and stop (27).
    many[at.body + 80 + 2] = 0x0F; // about a million events in a few bytes
    // Byte 15 lies in the header's length field, outside the summed range, so only the length is
    // wrong here.
    std::string longer = with;
    longer[at.start + 15] = 0x7F; // a body length past the end
    const char* none = "";
    // "cut in the magic" and "other bytes" each leave five bytes after the recording that are not
    // a block, and 5 is the value their message names.
    const Case cases[] = {
        {"cut in the body", with.substr(0, at.body + 20), "ends early", IDS_TEST_BLOCK_ENDS_EARLY,
         none},
        {"cut in the check sum", with.substr(0, with.size() - 1), "ends early",
         IDS_TEST_BLOCK_ENDS_EARLY, none},
        {"cut in the magic", with.substr(0, at.start + 5), "no test block", IDS_TEST_BLOCK_MISSING,
         "5"},
        {"body changed", flipped, "check sum", IDS_TEST_BLOCK_CHECK_SUM, none},
        {"newer version", newer, "version 2", IDS_TEST_BLOCK_VERSION, "2"},
        {"kind out of range", WithCrcRedone(badKind, at), "event out of range",
         IDS_TEST_BLOCK_BAD_EVENT, none},
        {"length past the end", longer, "ends early", IDS_TEST_BLOCK_ENDS_EARLY, none},
        {"more events than bytes", WithCrcRedone(many, at), "ends early", IDS_TEST_BLOCK_ENDS_EARLY,
         none},
        {"bytes after it", with + "x", "followed by other bytes", IDS_TEST_BLOCK_TRAILING, none},
        {"other bytes", plain + "hello", "no test block", IDS_TEST_BLOCK_MISSING, "5"},
    };
    const auto chinese = platform::CResourceLibrary::Load(
        std::string(std::getenv("QMX_BIN_DIR")) + "/QMXCsRes.so", nullptr);
    ASSERT_NE(chinese, nullptr);
    for (const Case& c : cases) {
        // Every case runs the same checks twice, so the case name is attached to any failure.
        SCOPED_TRACE(c.name);
        ReadBothWays(c.bytes, [&](const CRecordingStore& s, const FileResult& r,
                                  const CRecordingFileInfo& info) {
            ASSERT_TRUE(r.Ok()) << r.message;
            EXPECT_TRUE(SameStore(s, *expected));
            EXPECT_FALSE(info.test.has_value());
            EXPECT_NE(info.testProblem.find(c.problem), std::string::npos) << info.testProblem;
            EXPECT_NE(info.testProblem.find("opens without its test"), std::string::npos);
            EXPECT_EQ(info.testProblemId, c.id);
            EXPECT_EQ(info.testProblemValue, c.value);
            // In Chinese the window names the reason in Chinese, with no English words left.
            platform::AfxSetResourceHandle(chinese.get());
            const std::string words = TestProblemText(info);
            // The handle is reset before any check, so a failed check does not leave later cases
            // reading Chinese resources.
            platform::AfxSetResourceHandle(nullptr);
            EXPECT_EQ(words, FillIn(chinese->String(c.id), {c.value}));
            EXPECT_EQ(words.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
                << words;
        });
    }
}

} // namespace
