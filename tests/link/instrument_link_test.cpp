/*
 * Tests CInstrumentLink against the simulator's instrument, first in process and then end to end
 * over a pseudo-terminal. Each in-process test calls Start, which builds a fresh
 * InProcessInstrument, sets its read budget and g_instrumentType, opens the line and optionally
 * arms a fault. Checks then go through the link's calls and the line's request log or decoded
 * readings. The cases cover request frames, identification, a configuration round trip, reading
 * decode, the result code each fault ends in, the retry count and the read budget. The last two
 * tests use LinkTest, which drives qmx-sim through g_instrument and g_serialPort.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/link_fixture.h"
#include "support/in_process_line.h"

namespace {

// The link over the simulator's instrument in process, with a short read budget.
class InstrumentLinkTest : public ::testing::Test {
protected:
    // Extra polls each read gets beyond its byte count; the budget test near the end relies on
    // this being 5, so that Read(3) has 3 + 5 polls of 10 ms.
    static constexpr int kShortBudget = 5;

    // Start writes the global g_instrumentType, and one test overwrites it again, so it is put
    // back here before the next test runs.
    void TearDown() override { g_instrumentType = kModelQM1; }

    // An instrument of this model answering in process, the link's line open on it and
    // g_instrumentType set; fault as the simulator's option ("silent:2").
    CInstrumentLink& Start(int model, int groups = 1, const std::string& fault = "",
                           bool crcHighFirst = true) {
        // emplace destroys any previous instrument first, so a loop calling Start once per case
        // gets a new line each time, and Requests() logs only that case's traffic.
        m_instrument.emplace(model, groups, crcHighFirst);
        // Set before Open so that every read on this line, including the first, has the short
        // budget.
        m_instrument->line.SetReadExtraPolls(kShortBudget);
        g_instrumentType = model;
        EXPECT_TRUE(m_instrument->Open());
        // The fault is armed only after the line is open; a fault string the simulator rejects
        // fails the test and names the string.
        if (!fault.empty()) {
            EXPECT_TRUE(m_instrument->SetFault(fault)) << fault;
        }
        // The reference points into m_instrument and is left dangling by the next Start, so
        // callers in loops fetch it anew for each case.
        return m_instrument->link;
    }

    sim::CSimulatedLine& Line() { return m_instrument->line; }
    std::vector<std::string> Requests() const { return m_instrument->line.Requests(); }

    std::optional<InProcessInstrument> m_instrument;
};

// A null request means the expected frame carries a CRC and is built in the test body instead.
struct FrameCase {
    int model;
    const char* what;
    std::function<int(CInstrumentLink&)> call;
    const char* request; // as the simulator logged it
};

TEST_F(InstrumentLinkTest, RequestsGoOutAsDocumentedFrames) {
    std::uint8_t buffer[200];
    const std::uint8_t config[9] = {0x01, 0x81};
    // The same mask 0x8005 goes out as the single byte 05 on QM-1 but as 05 80, low byte first, on
    // QM-2.
    const FrameCase cases[] = {
        {kModelQM1, "identify", [&](CInstrumentLink& l) { return l.Identify(buffer); }, "85 01"},
        {kModelQM1, "mask QM-1", [](CInstrumentLink& l) { return l.SetChannelMask(0x8005); },
         "85 02 05"},
        {kModelQM2, "mask QM-2", [](CInstrumentLink& l) { return l.SetChannelMask(0x8005); },
         "85 02 05 80"},
        {kModelQM2, "readings", [&](CInstrumentLink& l) { return l.ReadReadings(buffer); },
         "85 06"},
        {kModelQMX, "handshake", [](CInstrumentLink& l) { return l.Handshake(); }, "85 11 2C A3"},
        {kModelQMX, "groups", [&](CInstrumentLink& l) { return l.ReadGroupReadings(buffer, 1); },
         "85 13 ED 22"},
        {kModelQMX, "read config", [&](CInstrumentLink& l) { return l.ReadChannelConfig(buffer); },
         "85 19 EA A2"},
        {kModelQMX, "write config",
         [&](CInstrumentLink& l) { return l.WriteChannelConfig(config); }, nullptr},
    };
    for (const FrameCase& c : cases) {
        // Start is called per case, so exactly one request is expected even though earlier cases
        // sent their own.
        EXPECT_EQ(c.call(Start(c.model)), kLinkOk) << c.what;
        std::vector<std::string> requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << c.what;
        if (c.request) {
            EXPECT_EQ(requests[0], c.request) << c.what;
        } else {
            // 85 18, the nine configuration bytes, then the CRC high byte first.
            std::uint8_t frame[13] = {0x85, 0x18};
            std::memcpy(frame + 2, config, 9);
            // frame holds 13 bytes so that the two CRC bytes fit after the 11 given here.
            CInstrumentLink::AppendCrc(frame, 11);
            std::string hex;
            // Builds the simulator's log format: uppercase byte pairs joined by single spaces, as
            // in "85 18".
            for (int i = 0; i < 13; ++i) {
                char b[4];
                std::snprintf(b, sizeof b, "%02X", frame[i]);
                hex += (i ? " " : "") + std::string(b);
            }
            EXPECT_EQ(requests[0], hex) << c.what;
        }
    }
}

TEST_F(InstrumentLinkTest, IdentifyReportsModelAndGroups) {
    const struct {
        int model, groups;
        std::uint8_t id;
    } cases[] = {
        {kModelQM1, 1, 0x01}, {kModelQM2, 2, 0x02}, {kModelQMX, 4, 0x43}, {kModelQMX, 8, 0x83}};
    for (const auto& c : cases) {
        CInstrumentLink& link = Start(c.model, c.groups);
        // Resetting the global after Start shows that the reported id comes from the instrument,
        // not from the model the test chose.
        g_instrumentType = kModelQM1; // Identify does not depend on the model chosen
        std::uint8_t id = 0;
        EXPECT_EQ(link.Identify(&id), kLinkOk);
        EXPECT_EQ(id, c.id);
    }
}

// A three-group QM-X starts from a fixed configuration; after the write, all nine bytes read back
// must equal the selection.
TEST_F(InstrumentLinkTest, ChannelConfigWrittenIsReadBack) {
    CInstrumentLink& link = Start(kModelQMX, 3);
    std::uint8_t before[9] = {};
    ASSERT_EQ(link.ReadChannelConfig(before), kLinkOk);
    const std::uint8_t expectedBefore[9] = {0x07, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(before, expectedBefore, 9), 0);
    const std::uint8_t selection[9] = {0x05, 0x81, 0x00, 0x10};
    ASSERT_EQ(link.WriteChannelConfig(selection), kLinkOk);
    std::uint8_t after[9] = {};
    ASSERT_EQ(link.ReadChannelConfig(after), kLinkOk);
    EXPECT_EQ(std::memcmp(after, selection, 9), 0);
}

TEST_F(InstrumentLinkTest, ShortModelReadingsCarryAMatchingSumAndDecode) {
    // Both short models share one decoder; Start rebuilds the instrument for each of them.
    for (int model : {kModelQM1, kModelQM2}) {
        CInstrumentLink& link = Start(model);
        Line().SetStatus(1, sim::Status::Code7777);
        Line().SetStatus(2, sim::Status::Error);
        Line().SetStatus(3, sim::Status::Over);
        std::uint8_t payload[64] = {};
        ASSERT_EQ(link.ReadReadings(payload), kLinkOk);
        EXPECT_TRUE(ReadingsSumMatches(model, payload));
        float values[16];
        // The readings begin two bytes into the payload, and only ReadingsCount(model) of them are
        // decoded into the 16 slots.
        DecodeReadings(model, payload + 2, protocol::ReadingsCount(model), values);
        EXPECT_EQ(values[0], 20.0f);
        EXPECT_EQ(values[1], kReadingCode7777);
        EXPECT_EQ(values[2], kReadingError);
        EXPECT_EQ(values[3], kReadingOver);
        const int last = protocol::ReadingsCount(model) - 1;
        // Reading i of the ramp is (200 + 50 * i) * 0.1, so reading 0 gives the 20.0 checked
        // above.
        EXPECT_EQ(values[last], static_cast<float>(200 + 50 * last) * 0.1f);
        // The ramp rises with every reading request.
        ASSERT_EQ(link.ReadReadings(payload), kLinkOk);
        DecodeReadings(model, payload + 2, 1, values);
        // A second request raises reading 0 from 200 to 201, giving 20.1.
        EXPECT_EQ(values[0], static_cast<float>(201) * 0.1f);
    }
}

TEST_F(InstrumentLinkTest, GroupReadingsDecodeWithQmxStatusCodes) {
    // With two groups, statuses go on channels 0, 8 and 15; each decodes to its sentinel, while an
    // untouched channel such as channel 1 keeps its value, 25.0.
    CInstrumentLink& link = Start(kModelQMX, 2);
    Line().SetStatus(8, sim::Status::Error);
    Line().SetStatus(15, sim::Status::Over);
    Line().SetStatus(0, sim::Status::Code7777);
    std::uint8_t bytes[128] = {};
    ASSERT_EQ(link.ReadGroupReadings(bytes, 2), kLinkOk);
    float values[16];
    DecodeReadings(kModelQMX, bytes, 16, values);
    EXPECT_EQ(bytes[16], 0x7F);
    EXPECT_EQ(bytes[17], 0x7F);
    EXPECT_EQ(values[0], kReadingCode7777);
    EXPECT_EQ(values[1], 25.0f);
    EXPECT_EQ(values[8], kReadingError);
    EXPECT_EQ(values[15], kReadingOver);
}

struct FaultCase {
    const char* fault;
    int model;
    const char* operation;
    int expected;
};

// Maps a case's name to one link call. An unknown name returns 99, which no case expects, so a
// misspelt operation fails rather than passes. The static buffer is shared, so write config sends
// whatever an earlier call left in it.
int RunOperation(CInstrumentLink& link, const char* operation) {
    static std::uint8_t buffer[256];
    const std::string op = operation;
    if (op == "identify")
        return link.Identify(buffer);
    if (op == "readings")
        return link.ReadReadings(buffer);
    if (op == "handshake")
        return link.Handshake();
    if (op == "groups")
        return link.ReadGroupReadings(buffer, 2);
    if (op == "read config")
        return link.ReadChannelConfig(buffer);
    if (op == "write config")
        return link.WriteChannelConfig(buffer);
    return 99;
}

TEST_F(InstrumentLinkTest, EveryFaultEndsInAResultCode) {
    const FaultCase cases[] = {
        {"silent", kModelQMX, "identify", kLinkNoReply},
        {"silent:2", kModelQMX, "identify", kLinkOk}, // the third attempt gets through
        {"wrong-echo", kModelQM1, "readings", kLinkWrongEcho},
        {"error-reply", kModelQM1, "readings", kLinkErrorReply},
        {"error-reply", kModelQMX, "handshake", kLinkErrorReply},
        {"short", kModelQMX, "groups", kLinkNoReply},
        {"late", kModelQMX, "handshake", kLinkNoReply},
        {"garbage-before-reply", kModelQM2, "identify", kLinkWrongEcho},
        {"wrong-sum", kModelQM2, "readings", kLinkOk}, // the caller checks the sum
        {"wrong-crc", kModelQMX, "handshake", kLinkBadCrc},
        {"wrong-crc", kModelQMX, "read config", kLinkBadCrc},
        {"wrong-crc", kModelQMX, "write config", kLinkBadCrc},
        {"wrong-crc", kModelQMX, "groups", kLinkBadCrc}, // damaged readings never pass
        {"wrong-crc", kModelQMX, "identify", kLinkOk},   // no CRC on this reply
    };
    for (const FaultCase& c : cases) {
        // Every case starts with two groups; SetLateMs only affects the late fault, whose reply
        // then misses the short budget.
        CInstrumentLink& link = Start(c.model, 2, c.fault);
        Line().SetLateMs(1500);
        EXPECT_EQ(RunOperation(link, c.operation), c.expected) << c.fault << " / " << c.operation;
    }
}

TEST_F(InstrumentLinkTest, ExchangeMakesThreeAttemptsBeforeGivingUp) {
    // A fault that silences every attempt leaves exactly three requests in the log.
    EXPECT_EQ(Start(kModelQMX, 1, "silent").Handshake(), kLinkNoReply);
    EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(InstrumentLinkTest, WrongSumIsVisibleToTheCaller) {
    // wrong-sum:1 damages only the first reply; the link returns kLinkOk both times, and only
    // ReadingsSumMatches tells the two replies apart.
    CInstrumentLink& link = Start(kModelQM2, 2, "wrong-sum:1");
    std::uint8_t payload[64];
    ASSERT_EQ(link.ReadReadings(payload), kLinkOk);
    EXPECT_FALSE(ReadingsSumMatches(kModelQM2, payload));
    ASSERT_EQ(link.ReadReadings(payload), kLinkOk);
    EXPECT_TRUE(ReadingsSumMatches(kModelQM2, payload));
}

TEST_F(InstrumentLinkTest, ReadChannelConfigHandsOverBytesEvenWhenItsCrcIsRefused) {
    CInstrumentLink& link = Start(kModelQMX, 2, "wrong-crc");
    std::uint8_t bytes[9] = {};
    // The refused reply's bytes are still copied out; a two-group instrument gives a different
    // first byte than the three-group one in the round-trip test.
    EXPECT_EQ(link.ReadChannelConfig(bytes), kLinkBadCrc);
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(bytes[2], 0xFF);
}

TEST_F(InstrumentLinkTest, RepliesWithTheCrcLowByteFirstAreAccepted) {
    // crcHighFirst false makes the simulator append the CRC low byte first; each of the four
    // CRC-carrying calls must still succeed.
    CInstrumentLink& link = Start(kModelQMX, 1, "", false);
    std::uint8_t bytes[9] = {};
    std::uint8_t readings[16] = {};
    EXPECT_EQ(link.Handshake(), kLinkOk);
    EXPECT_EQ(link.ReadGroupReadings(readings, 1), kLinkOk);
    EXPECT_EQ(link.ReadChannelConfig(bytes), kLinkOk);
    EXPECT_EQ(link.WriteChannelConfig(bytes), kLinkOk);
}

TEST_F(InstrumentLinkTest, GroupCountOutsideTheRangeSendsNothing) {
    CInstrumentLink& link = Start(kModelQMX);
    std::uint8_t bytes[256];
    // Group counts 0 and 9 are refused before anything is written, so the log stays empty.
    EXPECT_EQ(link.ReadGroupReadings(bytes, 0), kLinkNoReply);
    EXPECT_EQ(link.ReadGroupReadings(bytes, 9), kLinkNoReply);
    EXPECT_TRUE(Requests().empty());
}

// The in-process line counts a reply as the port does (SerialPortBudget): Read(3) has 3 + 5
// polls of 10 ms, and a reply first seen in the last of them is too late.
TEST_F(InstrumentLinkTest, TheInProcessLineCountsTheReadBudgetAsThePortDoes) {
    const struct {
        int lateMs;
        int result;
    } cases[] = {{0, 3}, {10, 3}, {70, 3}, {71, 0}, {80, 0}};
    const std::uint8_t identify[] = {0x85, 0x01};
    for (const auto& c : cases) {
        // The late fault is armed with Start, then SetLateMs sets its delay; Write and Read go
        // straight to the line, bypassing the link.
        Start(kModelQM1, 1, "late");
        Line().SetLateMs(c.lateMs);
        ASSERT_EQ(Line().Write(identify, 2), 2);
        std::uint8_t reply[3] = {};
        EXPECT_EQ(Line().Read(reply, 3), c.result) << "late by " << c.lateMs << " ms";
    }
}

// End to end: qmx-sim on a pseudo-terminal, its command channel and g_serialPort.
using InstrumentLinkOverPortTest = LinkTest;

TEST_F(InstrumentLinkOverPortTest, FaultsSetAtRunTimeComeAndGo) {
    StartSim({"--model", "QM-1"}, kModelQM1);
    std::uint8_t id = 0;
    ASSERT_EQ(g_instrument.Identify(&id), kLinkOk);
    // The count 3 lasts through the first Identify only, so the one after it sees a good reply
    // again.
    ASSERT_EQ(m_sim->Command("fault error-reply 3"), "ok fault error-reply 3");
    EXPECT_EQ(g_instrument.Identify(&id), kLinkErrorReply);
    EXPECT_EQ(g_instrument.Identify(&id), kLinkOk); // the three faulty replies are used up
    ASSERT_EQ(m_sim->Command("fault silent"), "ok fault silent");
    EXPECT_EQ(g_instrument.Identify(&id), kLinkNoReply);
    ASSERT_EQ(m_sim->Command("fault none"), "ok fault none");
    EXPECT_EQ(g_instrument.Identify(&id), kLinkOk);
    // An unknown fault name is answered with error and the name.
    EXPECT_EQ(m_sim->Command("fault sideways"), "error fault sideways");
}

TEST_F(InstrumentLinkOverPortTest, VanishedDeviceGivesNoReplyAndTheReturnedOneAnswers) {
    // The process id keeps the link path of concurrent test runs apart.
    const std::string link = ::testing::TempDir() + "qmx-link-" + std::to_string(::getpid());
    StartSim(
        {"--model", "QM-X", "--link", link, "--fault", "disconnect:1", "--reconnect-ms", "200"},
        kModelQMX);
    // The port is reopened on the simulator's link path; disconnect:1 drops the device once and
    // brings it back after 200 ms.
    g_serialPort.Close();
    g_serialPort.m_portName = link;
    ASSERT_EQ(g_serialPort.Open(), 1);
    EXPECT_EQ(g_instrument.Handshake(), kLinkNoReply);
    g_serialPort.Close(); // the watcher has seen the hang-up; closing must not wait for it
    // A non-empty line from the simulator within 5000 ms is taken as the device being back before
    // the port is reopened.
    const std::string back = m_sim->ReadLine(5000);
    ASSERT_FALSE(back.empty()) << "the device did not come back";
    ASSERT_EQ(g_serialPort.Open(), 1);
    EXPECT_EQ(g_instrument.Handshake(), kLinkOk);
}

} // namespace
