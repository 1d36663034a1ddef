/*
 * Serialises a rise test's setup and events into a framed binary block and reads one back with
 * range checks. CWriter and CReader append and consume little-endian integers, doubles as their
 * bit patterns, and raw bytes. Body lays out the limits, the rule and the events, and
 * EncodeTestBlock wraps that body in magic, version, length and a CRC-32 of the body.
 * DecodeTestBlock checks the frame in order (size, magic, version, length, trailing bytes, check
 * sum) before ReadBody parses the body into a local test. That local test replaces *test only when
 * every check passes, and each failure goes through Fail, which fills the problem and returns
 * false.
 */
#include "files/test_block.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "files/file_io.h"
#include "resources/resource.h"
#include "shared/qmx.h"

// A full recording's sample records (a time and 64 readings each), its names and header texts
// (far below 1 MiB) and the largest block fit what the readers take of a recording file.
static_assert(std::size_t(kMaxSamples) * (4 + 4 * kMaxChannels) + (std::size_t(1) << 20) +
                      kMaxTestBlockBytes + kTestBlockFrame <=
                  kMaxRecordingFileBytes,
              "a full recording with its test must stay readable");

namespace {

// Appends to one growing string; Out hands out that string so the caller can move it out once
// writing is done.
class CWriter {
public:
    void U8(std::uint8_t v) { m_bytes.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v) { Le(v, 2); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void U64(std::uint64_t v) { Le(v, 8); }
    void F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }
    void Bytes(std::string_view b) { m_bytes.append(b); }
    std::string& Out() { return m_bytes; }

private:
    // Writes the low n bytes of v, lowest first: U16(0x1234) appends 0x34 then 0x12.
    void Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            m_bytes.push_back(static_cast<char>(v >> (8 * i)));
    }
    std::string m_bytes;
};

// Reads from a view it does not own, so the bytes must outlive the reader; each read either takes
// all its bytes and advances, or fails and leaves the position unchanged.
class CReader {
public:
    explicit CReader(std::string_view bytes) : m_bytes(bytes) {}
    bool U8(std::uint8_t* v) {
        std::uint64_t w;
        return Le(1, &w) && (*v = static_cast<std::uint8_t>(w), true);
    }
    bool U16(std::uint16_t* v) {
        std::uint64_t w;
        return Le(2, &w) && (*v = static_cast<std::uint16_t>(w), true);
    }
    bool U32(std::uint32_t* v) {
        std::uint64_t w;
        return Le(4, &w) && (*v = static_cast<std::uint32_t>(w), true);
    }
    bool U64(std::uint64_t* v) { return Le(8, v); }
    bool F64(double* v) {
        std::uint64_t w;
        return Le(8, &w) && (*v = std::bit_cast<double>(w), true);
    }
    // m_pos never passes the view's end, so the subtraction cannot wrap; the view handed back
    // points into the same bytes.
    bool Take(std::size_t n, std::string_view* out) {
        if (m_bytes.size() - m_pos < n)
            return false;
        *out = m_bytes.substr(m_pos, n);
        m_pos += n;
        return true;
    }
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    std::size_t Left() const { return m_bytes.size() - m_pos; }
    std::size_t Position() const { return m_pos; }

private:
    // Assembles the value lowest byte first; the unsigned char cast keeps bytes above 0x7F from
    // sign-extending into the higher bits.
    bool Le(int n, std::uint64_t* v) {
        if (m_bytes.size() - m_pos < static_cast<std::size_t>(n))
            return false;
        *v = 0;
        for (int i = 0; i < n; ++i)
            *v |= std::uint64_t{static_cast<unsigned char>(
                      m_bytes[m_pos + static_cast<std::size_t>(i)])}
                  << (8 * i);
        m_pos += static_cast<std::size_t>(n);
        return true;
    }
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// Flag bits of a limited channel's record; on reading, a record with neither bit, or with any
// higher bit, is refused.
constexpr std::uint8_t kHasMaxTemp = 1;
constexpr std::uint8_t kHasMaxRise = 2;

// Lays out, in order: the ambient and watched words, the count of limited channels, one 18-byte
// record per limited channel (index, flags, both limits with 0.0 for an absent one), the rule, the
// stop settings, then the event count and the events. Events go to a separate writer because their
// count precedes them but is known only after the size cap has decided how many fit.
std::string Body(const CRecordedTest& test) {
    const CRiseSetup& s = test.setup;
    CWriter out;
    out.U64(s.ambient);
    out.U64(s.watched);
    std::uint8_t limited = 0;
    // Counts channels with either limit; the loop below uses the same test to decide which records
    // follow, so the count matches the records written.
    for (int c = 0; c < kMaxChannels; ++c)
        limited = static_cast<std::uint8_t>(limited + (s.maxTemp[c] || s.maxRise[c]));
    out.U8(limited);
    for (int c = 0; c < kMaxChannels; ++c) {
        if (!s.maxTemp[c] && !s.maxRise[c])
            continue;
        out.U8(static_cast<std::uint8_t>(c));
        out.U8(static_cast<std::uint8_t>((s.maxTemp[c] ? kHasMaxTemp : 0) |
                                         (s.maxRise[c] ? kHasMaxRise : 0)));
        out.F64(s.maxTemp[c].value_or(0.0));
        out.F64(s.maxRise[c].value_or(0.0));
    }
    out.U8(s.rule.form);
    out.F64(s.rule.maxChange);
    out.U32(static_cast<std::uint32_t>(s.rule.windowSeconds));
    out.U32(static_cast<std::uint32_t>(s.rule.readings));
    out.U32(static_cast<std::uint32_t>(s.rule.spacingSeconds));
    out.U8(s.rule.notRising ? 1 : 0);
    out.U8(s.stopWhenSteady ? 1 : 0);
    out.U32(static_cast<std::uint32_t>(s.stopAfterSeconds));
    CWriter events;
    std::uint32_t count = 0;
    for (const CRiseEvent& e : test.events) {
        // Each event takes at most 24 + 1000 bytes: stop before the body could outgrow a block.
        if (count == kMaxTestEvents ||
            out.Out().size() + 4 + events.Out().size() + 24 + kMaxEventText > kMaxTestBlockBytes)
            break;
        ++count;
        // Each event record (time, kind, channel, value, limit and text length) takes 4+1+1+8+8+2
        // = 24 bytes before its text.
        events.U32(static_cast<std::uint32_t>(e.time));
        events.U8(static_cast<std::uint8_t>(e.kind));
        // The channel passes through int8 first, so -1 is stored as the byte 0xFF and reads back
        // as -1.
        events.U8(static_cast<std::uint8_t>(static_cast<std::int8_t>(e.channel)));
        events.F64(e.value);
        events.F64(e.limit);
        // A note longer than the block keeps is cut at a character's start.
        std::size_t n = std::min(e.text.size(), kMaxEventText);
        // Backs off while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). For
        // example, with a 3-byte character at bytes 999 to 1001 and n = 1000, n drops to 999 and
        // the note keeps 999 bytes.
        while (n < e.text.size() && n > 0 && (static_cast<unsigned char>(e.text[n]) & 0xC0) == 0x80)
            --n;
        events.U16(static_cast<std::uint16_t>(n));
        events.Bytes(std::string_view(e.text).substr(0, n));
    }
    out.U32(count);
    out.Bytes(events.Out());
    return std::move(out.Out());
}

// Always returns false, so a reader can report and stop in one return; value carries the one
// number the shown string names, and stays empty when it names none.
bool Fail(CTestBlockProblem* problem, unsigned stringId, const std::string& why,
          std::string value = {}) {
    problem->text = "the test block " + why + "; the recording opens without its test";
    problem->stringId = stringId;
    problem->value = std::move(value);
    return false;
}

// The ambient and watched channels, then each limited channel's limits.
bool ReadLimits(CReader& in, CRiseSetup& s, CTestBlockProblem* problem) {
    std::uint8_t limited = 0;
    if (!in.U64(&s.ambient) || !in.U64(&s.watched) || !in.U8(&limited))
        return Fail(problem, IDS_TEST_BLOCK_ENDS_EARLY, "ends early");
    // Each of the limited records is 18 bytes, so a body cut short inside them fails as ends
    // early.
    for (int i = 0; i < limited; ++i) {
        std::uint8_t c = 0, flags = 0;
        double temp = 0.0, rise = 0.0;
        if (!in.U8(&c) || !in.U8(&flags) || !in.F64(&temp) || !in.F64(&rise))
            return Fail(problem, IDS_TEST_BLOCK_ENDS_EARLY, "ends early");
        // Refuses a channel index of kMaxChannels or more, a channel given twice, flags of 0 or
        // above 3, and any non-finite limit; a limit whose bit is clear must still be finite,
        // though it is not kept.
        if (c >= kMaxChannels || s.maxTemp[c] || s.maxRise[c] || !flags || flags > 3 ||
            !std::isfinite(temp) || !std::isfinite(rise))
            return Fail(problem, IDS_TEST_BLOCK_BAD_LIMIT, "holds a limit out of range");
        if (flags & kHasMaxTemp)
            s.maxTemp[c] = temp;
        if (flags & kHasMaxRise)
            s.maxRise[c] = rise;
    }
    return true;
}

// The steady-state rule and the stop when steady.
bool ReadRule(CReader& in, CRiseSetup& s, CTestBlockProblem* problem) {
    std::uint8_t form = 0, notRising = 0, stop = 0;
    std::uint32_t window = 0, readings = 0, spacing = 0, after = 0;
    if (!in.U8(&form) || !in.F64(&s.rule.maxChange) || !in.U32(&window) || !in.U32(&readings) ||
        !in.U32(&spacing) || !in.U8(&notRising) || !in.U8(&stop) || !in.U32(&after))
        return Fail(problem, IDS_TEST_BLOCK_ENDS_EARLY, "ends early");
    // The values are stored before they are checked so that ValidSteadyRule can judge the whole
    // rule; on failure they remain only in ReadBody's local test, which is discarded.
    s.rule.form = static_cast<CSteadyRule::Form>(form);
    s.rule.windowSeconds = static_cast<std::int32_t>(window);
    s.rule.readings = static_cast<std::int32_t>(readings);
    s.rule.spacingSeconds = static_cast<std::int32_t>(spacing);
    // Only 0 and 1 pass the check below, so any other byte fails instead of reading as true.
    s.rule.notRising = notRising == 1;
    s.stopWhenSteady = stop == 1;
    s.stopAfterSeconds = static_cast<std::int32_t>(after);
    if (form > CSteadyRule::kReadings || notRising > 1 || stop > 1 || window > kMaxRuleSeconds ||
        readings > kMaxRuleReadings || spacing > kMaxRuleSeconds || after > kMaxRuleSeconds ||
        !ValidSteadyRule(s.rule))
        return Fail(problem, IDS_TEST_BLOCK_BAD_RULE, "holds a steady-state rule out of range");
    return true;
}

bool ReadEvents(CReader& in, std::vector<CRiseEvent>* events, CTestBlockProblem* problem) {
    std::uint32_t count = 0;
    if (!in.U32(&count))
        return Fail(problem, IDS_TEST_BLOCK_ENDS_EARLY, "ends early");
    if (count > kMaxTestEvents)
        return Fail(problem, IDS_TEST_BLOCK_TOO_MANY_EVENTS, "holds more events than a test has");
    // Rejecting the count here, before resize, keeps a damaged count from allocating a huge
    // vector: with 100 bytes left at most 4 events fit, so a count of 5 ends early.
    if (count > in.Left() / 24) // each event takes 24 bytes and its text
        return Fail(problem, IDS_TEST_BLOCK_ENDS_EARLY, "ends early");
    events->resize(count);
    for (CRiseEvent& e : *events) {
        std::uint32_t time = 0;
        std::uint8_t kind = 0, channel = 0;
        std::uint16_t length = 0;
        std::string_view text;
        if (!in.U32(&time) || !in.U8(&kind) || !in.U8(&channel) || !in.F64(&e.value) ||
            !in.F64(&e.limit) || !in.U16(&length) || !in.Take(length, &text))
            return Fail(problem, IDS_TEST_BLOCK_ENDS_EARLY, "ends early");
        // Raw values are assigned first and checked afterwards; a time of 2^31 or more becomes
        // negative and is refused.
        e.time = static_cast<std::int32_t>(time);
        e.kind = static_cast<RiseEventKind>(kind);
        e.channel = static_cast<std::int8_t>(channel);
        e.text.assign(text);
        // length is checked after Take, so a note longer than the writer ever writes is refused
        // even when its bytes are present.
        if (e.time < 0 || kind < 1 || kind > kLastRiseEventKind || e.channel < -1 ||
            e.channel >= kMaxChannels || length > kMaxEventText || !std::isfinite(e.value) ||
            !std::isfinite(e.limit))
            return Fail(problem, IDS_TEST_BLOCK_BAD_EVENT, "holds an event out of range");
    }
    return true;
}

// Parses into a local test and moves it into *test only after the last byte is consumed, so *test
// is untouched on every failure.
bool ReadBody(std::string_view body, CRecordedTest* test, CTestBlockProblem* problem) {
    CReader in(body);
    CRecordedTest t;
    if (!ReadLimits(in, t.setup, problem) || !ReadRule(in, t.setup, problem) ||
        !ReadEvents(in, &t.events, problem))
        return false;
    if (!in.AtEnd())
        return Fail(problem, IDS_TEST_BLOCK_TRAILING, "holds bytes after its events");
    *test = std::move(t);
    return true;
}

} // namespace

// Table-driven reflected CRC-32, starting from and finishing with all ones; "123456789" gives
// 0xCBF43926. The table is built on the first call, and static initialisation runs once even with
// concurrent callers.
std::uint32_t Crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char b : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The check sum covers only the body, not the magic, version or length; the block is
// kTestBlockFrame (20) bytes longer than its body.
std::string EncodeTestBlock(const CRecordedTest& test) {
    const std::string body = Body(test);
    CWriter out;
    out.Bytes(std::string_view(kTestBlockMagic, sizeof kTestBlockMagic));
    out.U32(kTestBlockVersion);
    out.U32(static_cast<std::uint32_t>(body.size()));
    out.Bytes(body);
    out.U32(Crc32(body));
    return std::move(out.Out());
}

bool DecodeTestBlock(std::string_view bytes, CRecordedTest* test, CTestBlockProblem* problem) {
    // Refused before any parsing, so an oversize tail is never scanned.
    if (bytes.size() > kMaxTestBlockBytes + kTestBlockFrame)
        return Fail(problem, IDS_TEST_BLOCK_TOO_LONG, "is longer than any test");
    CReader in(bytes);
    std::string_view magic, body;
    std::uint32_t version = 0, length = 0, crc = 0;
    // Fewer than eight bytes count as a missing block, just like wrong magic; the problem names
    // how many bytes there were.
    if (!in.Take(sizeof kTestBlockMagic, &magic) ||
        std::memcmp(magic.data(), kTestBlockMagic, sizeof kTestBlockMagic) != 0)
        return Fail(problem, IDS_TEST_BLOCK_MISSING,
                    "is missing: " + std::to_string(bytes.size()) +
                        " bytes after the samples are no test block",
                    std::to_string(bytes.size()));
    if (!in.U32(&version) || !in.U32(&length))
        return Fail(problem, IDS_TEST_BLOCK_ENDS_EARLY, "ends early");
    // The version is checked before the body is taken, so a block of another layout reports its
    // version rather than looking damaged.
    if (version != kTestBlockVersion)
        return Fail(problem, IDS_TEST_BLOCK_VERSION,
                    "has version " + std::to_string(version) +
                        ", which this program does not read (a newer program wrote it)",
                    std::to_string(version));
    // A length beyond the bytes left makes Take fail, so a damaged length reports ends early.
    if (!in.Take(length, &body) || !in.U32(&crc))
        return Fail(problem, IDS_TEST_BLOCK_ENDS_EARLY, "ends early");
    if (!in.AtEnd())
        return Fail(problem, IDS_TEST_BLOCK_TRAILING, "is followed by other bytes");
    // The check sum is compared before parsing, so a damaged body reports the check sum and not a
    // value out of range.
    if (crc != Crc32(body))
        return Fail(problem, IDS_TEST_BLOCK_CHECK_SUM, "is damaged (its check sum does not match)");
    return ReadBody(body, test, problem);
}
