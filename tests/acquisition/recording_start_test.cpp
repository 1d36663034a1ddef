#include "acquisition/recording_start.h"

#include <gtest/gtest.h>

#include "acquisition/reading_text.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "support/in_process_line.h"

namespace {

struct StartCase {
    const char* name;
    int model;         // the instrument's
    int groups;        // the instrument's
    const char* fault; // as the simulator's option
    StartResult expected;
    bool lineOpenAfter;
    int setModel = -1; // the settings', when not the instrument's
    int setGroups = 2;
};

// Start's steps against the simulator's instrument: each failure is told apart and leaves the
// line as the recording control expects it.
TEST(RecordingStart, OpensIdentifiesAndTakesSampleZero) {
    const StartCase cases[] = {
        {"QM-X answers", kModelQMX, 2, "", kStartOk, true},
        {"QM-2 answers", kModelQM2, 2, "", kStartOk, true},
        {"silent", kModelQM2, 2, "silent", kStartNoAnswer, false},
        // Identify is answered, then the sample's reply carries a wrong sum.
        {"wrong sum", kModelQM1, 1, "wrong-sum", kStartFirstReadFailed, true},
        {"wrong CRC", kModelQMX, 2, "wrong-crc", kStartFirstReadFailed, true},
        // The reply follows the instrument: two of its four groups are recorded.
        {"fewer groups set", kModelQMX, 4, "", kStartOk, true},
        {"more groups set", kModelQMX, 2, "", kStartWrongInstrument, true, kModelQMX, 4},
        {"QM-2 set, QM-X found", kModelQMX, 2, "", kStartWrongInstrument, true, kModelQM2},
        {"QM-X set, QM-1 found", kModelQM1, 1, "", kStartWrongInstrument, true, kModelQMX, 1},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessInstrument instrument(c.model, c.groups);
        instrument.line.SetReadExtraPolls(20);
        ASSERT_TRUE(*c.fault == '\0' || instrument.SetFault(c.fault));
        g_instrumentType = c.setModel >= 0 ? c.setModel : c.model;
        g_groupCount = c.setGroups;
        g_channelMask = 0xFFFF;
        float values[kMaxChannels];
        StartResult result = OpenInstrument(instrument.link, sim::CSimulatedLine::kDevice);
        if (result == kStartOk)
            result = TakeFirstSample(instrument.link, values);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(instrument.line.IsOpen(), c.lineOpenAfter);
        if (result == kStartOk) {
            EXPECT_GT(values[0], 0.0f);
            EXPECT_LT(values[15], 1000.0f);
            for (int ch = 16; ch < kMaxChannels; ++ch)
                ASSERT_EQ(values[ch], kReadingError) << ch << ": not read";
        }
    }
}

TEST(RecordingStart, MissingPortIsReportedWithItsName) {
    EXPECT_EQ(OpenInstrument(g_instrument, "/dev/qmx-no-such-port"), kStartPortFailed);
    EXPECT_EQ(g_serialPort.m_isOpen, 0);
    EXPECT_EQ(StartFailureText(kStartPortFailed, "COM7", g_instrument).rfind("COM7", 0), 0u);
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
