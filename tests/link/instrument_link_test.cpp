#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/link_fixture.h"

namespace {

using InstrumentLinkTest = LinkTest;

const char* ModelArg(int model) { return ModelTag(model); }

struct FrameCase {
    int model;
    const char* what;
    std::function<int()> call;
    const char* request; // as the simulator logged it
};

TEST_F(InstrumentLinkTest, RequestsGoOutAsDocumentedFrames) {
    std::uint8_t buffer[200];
    const std::uint8_t config[9] = {0x01, 0x81};
    const FrameCase cases[] = {
        {kModelQM1, "identify", [&] { return g_instrument.Identify(buffer); }, "85 01"},
        {kModelQM1, "mask QM-1", [] { return g_instrument.SetChannelMask(0x8005); }, "85 02 05"},
        {kModelQM2, "mask QM-2", [] { return g_instrument.SetChannelMask(0x8005); }, "85 02 05 80"},
        {kModelQM2, "readings", [&] { return g_instrument.ReadReadings(buffer); }, "85 06"},
        {kModelQMX, "handshake", [] { return g_instrument.Handshake(); }, "85 11 2C A3"},
        {kModelQMX, "groups", [&] { return g_instrument.ReadGroupReadings(buffer, 1); },
         "85 13 ED 22"},
        {kModelQMX, "read config", [&] { return g_instrument.ReadChannelConfig(buffer); },
         "85 19 EA A2"},
        {kModelQMX, "write config", [&] { return g_instrument.WriteChannelConfig(config); },
         nullptr},
    };
    for (const FrameCase& c : cases) {
        StartSim({"--model", ModelArg(c.model)}, c.model);
        EXPECT_EQ(c.call(), kLinkOk) << c.what;
        std::vector<std::string> requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << c.what;
        if (c.request) {
            EXPECT_EQ(requests[0], c.request) << c.what;
        } else {
            // 85 18, the nine configuration bytes, then the CRC high byte first.
            std::uint8_t frame[13] = {0x85, 0x18};
            std::memcpy(frame + 2, config, 9);
            CInstrumentLink::AppendCrc(frame, 11);
            std::string hex;
            for (int i = 0; i < 13; ++i) {
                char b[4];
                std::snprintf(b, sizeof b, "%02X", frame[i]);
                hex += (i ? " " : "") + std::string(b);
            }
            EXPECT_EQ(requests[0], hex) << c.what;
        }
        TearDown();
    }
}

TEST_F(InstrumentLinkTest, IdentifyReportsModelAndGroups) {
    const struct {
        std::vector<std::string> args;
        std::uint8_t id;
    } cases[] = {{{"--model", "QM-1"}, 0x01},
                 {{"--model", "QM-2"}, 0x02},
                 {{"--model", "QM-X", "--groups", "4"}, 0x43},
                 {{"--model", "QM-X", "--groups", "8"}, 0x83}};
    for (const auto& c : cases) {
        StartSim(c.args, kModelQM1);
        std::uint8_t id = 0;
        EXPECT_EQ(g_instrument.Identify(&id), kLinkOk);
        EXPECT_EQ(id, c.id);
        TearDown();
    }
}

TEST_F(InstrumentLinkTest, ChannelConfigWrittenIsReadBack) {
    StartSim({"--model", "QM-X", "--groups", "3"}, kModelQMX);
    std::uint8_t before[9] = {};
    ASSERT_EQ(g_instrument.ReadChannelConfig(before), kLinkOk);
    const std::uint8_t expectedBefore[9] = {0x07, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(before, expectedBefore, 9), 0);
    const std::uint8_t selection[9] = {0x05, 0x81, 0x00, 0x10};
    ASSERT_EQ(g_instrument.WriteChannelConfig(selection), kLinkOk);
    std::uint8_t after[9] = {};
    ASSERT_EQ(g_instrument.ReadChannelConfig(after), kLinkOk);
    EXPECT_EQ(std::memcmp(after, selection, 9), 0);
}

TEST_F(InstrumentLinkTest, ShortModelReadingsCarryAMatchingSumAndDecode) {
    for (int model : {kModelQM1, kModelQM2}) {
        StartSim({"--model", ModelArg(model), "--status", "2=7777", "--status", "3=error",
                  "--status", "4=over"},
                 model);
        std::uint8_t payload[64] = {};
        ASSERT_EQ(g_instrument.ReadReadings(payload), kLinkOk);
        EXPECT_TRUE(ReadingsSumMatches(model, payload));
        float values[16];
        DecodeReadings(model, payload + 2, protocol::ReadingsCount(model), values);
        EXPECT_EQ(values[0], 20.0f);
        EXPECT_EQ(values[1], kReadingCode7777);
        EXPECT_EQ(values[2], kReadingError);
        EXPECT_EQ(values[3], kReadingOver);
        const int last = protocol::ReadingsCount(model) - 1;
        EXPECT_EQ(values[last], static_cast<float>(200 + 50 * last) * 0.1f);
        // The ramp rises with every reading request.
        ASSERT_EQ(g_instrument.ReadReadings(payload), kLinkOk);
        DecodeReadings(model, payload + 2, 1, values);
        EXPECT_EQ(values[0], static_cast<float>(201) * 0.1f);
        TearDown();
    }
}

TEST_F(InstrumentLinkTest, GroupReadingsDecodeWithQmxStatusCodes) {
    StartSim({"--model", "QM-X", "--groups", "2", "--status", "9=error", "--status", "16=over",
              "--status", "1=7777"},
             kModelQMX);
    std::uint8_t bytes[128] = {};
    ASSERT_EQ(g_instrument.ReadGroupReadings(bytes, 2), kLinkOk);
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

int RunOperation(const char* operation) {
    static std::uint8_t buffer[256];
    const std::string op = operation;
    if (op == "identify")
        return g_instrument.Identify(buffer);
    if (op == "readings")
        return g_instrument.ReadReadings(buffer);
    if (op == "handshake")
        return g_instrument.Handshake();
    if (op == "groups")
        return g_instrument.ReadGroupReadings(buffer, 2);
    if (op == "read config")
        return g_instrument.ReadChannelConfig(buffer);
    if (op == "write config")
        return g_instrument.WriteChannelConfig(buffer);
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
        StartSim({"--model", ModelArg(c.model), "--groups", "2", "--fault", c.fault, "--late-ms",
                  "1500"},
                 c.model);
        EXPECT_EQ(RunOperation(c.operation), c.expected) << c.fault << " / " << c.operation;
        TearDown();
    }
}

TEST_F(InstrumentLinkTest, ExchangeMakesThreeAttemptsBeforeGivingUp) {
    StartSim({"--model", "QM-X", "--fault", "silent"}, kModelQMX);
    EXPECT_EQ(g_instrument.Handshake(), kLinkNoReply);
    EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(InstrumentLinkTest, WrongSumIsVisibleToTheCaller) {
    StartSim({"--model", "QM-2", "--fault", "wrong-sum:1"}, kModelQM2);
    std::uint8_t payload[64];
    ASSERT_EQ(g_instrument.ReadReadings(payload), kLinkOk);
    EXPECT_FALSE(ReadingsSumMatches(kModelQM2, payload));
    ASSERT_EQ(g_instrument.ReadReadings(payload), kLinkOk);
    EXPECT_TRUE(ReadingsSumMatches(kModelQM2, payload));
}

TEST_F(InstrumentLinkTest, ReadChannelConfigHandsOverBytesEvenWhenItsCrcIsRefused) {
    StartSim({"--model", "QM-X", "--groups", "2", "--fault", "wrong-crc"}, kModelQMX);
    std::uint8_t bytes[9] = {};
    EXPECT_EQ(g_instrument.ReadChannelConfig(bytes), kLinkBadCrc);
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(bytes[2], 0xFF);
}

TEST_F(InstrumentLinkTest, RepliesWithTheCrcLowByteFirstAreAccepted) {
    StartSim({"--model", "QM-X", "--crc-order", "low"}, kModelQMX);
    std::uint8_t bytes[9] = {};
    std::uint8_t readings[16] = {};
    EXPECT_EQ(g_instrument.Handshake(), kLinkOk);
    EXPECT_EQ(g_instrument.ReadGroupReadings(readings, 1), kLinkOk);
    EXPECT_EQ(g_instrument.ReadChannelConfig(bytes), kLinkOk);
    EXPECT_EQ(g_instrument.WriteChannelConfig(bytes), kLinkOk);
}

TEST_F(InstrumentLinkTest, FaultsSetAtRunTimeComeAndGo) {
    StartSim({"--model", "QM-1"}, kModelQM1);
    std::uint8_t id = 0;
    ASSERT_EQ(g_instrument.Identify(&id), kLinkOk);
    ASSERT_EQ(m_sim->Command("fault error-reply 3"), "ok fault error-reply 3");
    EXPECT_EQ(g_instrument.Identify(&id), kLinkErrorReply);
    EXPECT_EQ(g_instrument.Identify(&id), kLinkOk); // the three faulty replies are used up
    ASSERT_EQ(m_sim->Command("fault silent"), "ok fault silent");
    EXPECT_EQ(g_instrument.Identify(&id), kLinkNoReply);
    ASSERT_EQ(m_sim->Command("fault none"), "ok fault none");
    EXPECT_EQ(g_instrument.Identify(&id), kLinkOk);
    EXPECT_EQ(m_sim->Command("fault sideways"), "error fault sideways");
}

TEST_F(InstrumentLinkTest, GroupCountOutsideTheRangeSendsNothing) {
    StartSim({"--model", "QM-X"}, kModelQMX);
    std::uint8_t bytes[256];
    EXPECT_EQ(g_instrument.ReadGroupReadings(bytes, 0), kLinkNoReply);
    EXPECT_EQ(g_instrument.ReadGroupReadings(bytes, 9), kLinkNoReply);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(InstrumentLinkTest, VanishedDeviceGivesNoReplyAndTheReturnedOneAnswers) {
    const std::string link = ::testing::TempDir() + "qmx-link-" + std::to_string(::getpid());
    StartSim(
        {"--model", "QM-X", "--link", link, "--fault", "disconnect:1", "--reconnect-ms", "200"},
        kModelQMX);
    g_serialPort.Close();
    g_serialPort.m_portName = link;
    ASSERT_EQ(g_serialPort.Open(), 1);
    EXPECT_EQ(g_instrument.Handshake(), kLinkNoReply);
    g_serialPort.Close(); // the watcher has seen the hang-up; closing must not wait for it
    const std::string back = m_sim->ReadLine(5000);
    ASSERT_FALSE(back.empty()) << "the device did not come back";
    ASSERT_EQ(g_serialPort.Open(), 1);
    EXPECT_EQ(g_instrument.Handshake(), kLinkOk);
}

} // namespace
