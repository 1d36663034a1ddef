#include "acquisition/recording_start.h"

#include <gtest/gtest.h>

#include "acquisition/reading_text.h"
#include "link/serial_port.h"
#include "link/sim_peer.h"

namespace {

struct StartCase {
    const char* name;
    std::vector<std::string> simArgs;
    int model;
    StartResult expected;
    bool portOpenAfter;
};

// Start's steps against the simulator: each failure is told apart and leaves the port as the
// recording control expects it.
TEST(RecordingStart, OpensIdentifiesAndTakesSampleZero) {
    const StartCase cases[] = {
        {"QM-X answers", {"--model", "QM-X", "--groups", "2"}, kModelQMX, kStartOk, true},
        {"QM-2 answers", {"--model", "QM-2"}, kModelQM2, kStartOk, true},
        {"silent", {"--model", "QM-2", "--fault", "silent"}, kModelQM2, kStartNoAnswer, false},
        // Identify is answered, then the sample's reply carries a wrong sum.
        {"wrong sum",
         {"--model", "QM-1", "--fault", "wrong-sum"},
         kModelQM1,
         kStartFirstReadFailed,
         true},
        {"wrong CRC",
         {"--model", "QM-X", "--fault", "wrong-crc"},
         kModelQMX,
         kStartFirstReadFailed,
         true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimPeer sim(c.simArgs);
        ASSERT_FALSE(sim.Path().empty());
        g_serialPort.m_readExtraPolls = 20;
        g_instrumentType = c.model;
        g_groupCount = 2;
        g_channelMask = 0xFFFF;
        float values[kMaxChannels];
        StartResult result = OpenInstrument(sim.Path());
        if (result == kStartOk)
            result = TakeFirstSample(values);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(g_serialPort.m_isOpen != 0, c.portOpenAfter);
        if (result == kStartOk) {
            EXPECT_GT(values[0], 0.0f);
            EXPECT_EQ(values[kMaxChannels - 1], 0.0f);
        }
        g_serialPort.Close();
        g_serialPort.m_readExtraPolls = 100;
    }
}

TEST(RecordingStart, MissingPortIsReportedWithItsName) {
    EXPECT_EQ(OpenInstrument("/dev/qmx-no-such-port"), kStartPortFailed);
    EXPECT_EQ(g_serialPort.m_isOpen, 0);
    EXPECT_EQ(StartFailureText(kStartPortFailed, "COM7").rfind("COM7", 0), 0u);
}

TEST(LiveReadingText, QM12RowsShowOverOutsideMinus100To600) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{700.0f, "over"},  {600.0f, "600.0"},  {-100.0f, "-100.0"},
                 {-100.1f, "over"}, {65534.0f, "over"}, {21.35f, "21.4"}};
    for (const auto& c : cases)
        EXPECT_EQ(LiveReadingTextQM12(c.value), c.text) << c.value;
}

} // namespace
