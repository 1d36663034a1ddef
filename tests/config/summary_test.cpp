/*
 * Checks the SysSet.cfg that WriteSystemSummary writes: seven CRLF-terminated "label:value" lines
 * taken from the global instrument type and sample interval and from the store's port, auto-save
 * and print settings, with a channel list cut to the first 16 entries. The file is replaced whole
 * on each call.
 */
#include "config/config.h"

#include "config_fixture.h"

namespace {

using SummaryTest = ConfigDirTest;

TEST_F(SummaryTest, SevenCrlfLinesOfTheAcquisitionSettings) {
    CRecordingStore& s = *m_store;
    // kModelQM2 is written as type 1.
    g_instrumentType = kModelQM2;
    g_sampleInterval = 10;
    s.m_comPort = "COM3";
    s.m_autoSaveMinutes = 15;
    s.m_colorPrint = 1;
    s.m_printChannelMark = 0;
    for (int c = 0; c < kMaxChannels; ++c)
        s.m_settingsChannelUsed[c] = c < 10 || c >= 40; // channels past 16 never appear
    WriteSystemSummary(s);
    EXPECT_EQ(ReadText("SysSet.cfg"), "Instrmer Type:1\r\n"
                                      "Com Port:COM3\r\n"
                                      "Samp Interval:10\r\n"
                                      "Auto Save:15\r\n"
                                      "Color Print:1\r\n"
                                      "Print Ch Mark:0\r\n"
                                      "Channel Samp:1,1,1,1,1,1,1,1,1,1,0,0,0,0,0,0,\r\n");
}

TEST_F(SummaryTest, RewrittenWholeEachTime) {
    WriteText("SysSet.cfg", std::string(1000, 'x'));
    WriteSystemSummary(*m_store);
    EXPECT_EQ(ReadText("SysSet.cfg").find('x'), std::string::npos);
}

} // namespace
