// qmx-cli chart: the picture is read back and looked at, not compared with a stored one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "files/recording_file.h"
#include "platform/ui/dc.h"
#include "support/cli_fixture.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class ChartCli : public CliTest {
protected:
    std::string Scratch(const std::string& name) const { return m_dir + "/scratch/" + name; }

    // Channel 3 (red) climbs from 20 to 80 degrees, channel 10 (green) swings around 50; both
    // over 2,000 s, far more than the chart shows before its fits. Channel 4 (blue) is not used.
    void WriteRecording(const std::string& path) {
        WriteSettings([](CRecordingStore& s) {
            s.m_channelColor[2] = kRed;
            s.m_channelColor[9] = kGreen;
            s.m_channelColor[3] = kBlue;
        });
        auto s = std::make_unique<CRecordingStore>();
        s->m_channelUsed[2] = s->m_channelUsed[9] = 1;
        s->m_lastIndex = 199;
        for (int k = 0; k < 200; ++k) {
            s->m_sampleTime[k] = 10 * k;
            s->Reading(2, k) = 20.0f + 0.3f * static_cast<float>(k);
            s->Reading(9, k) = 50.0f + 10.0f * std::sin(static_cast<float>(k) / 10.0f);
            s->Reading(3, k) = 50.0f;
        }
        ASSERT_TRUE(WriteRecordingFile(path, *s, kModelQMX).Ok());
    }
};

struct Extent {
    int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

Extent ExtentOf(const CBitmap& picture, COLORREF colour) {
    Extent e;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (picture.GetPixel(x, y) == colour) {
                ++e.count;
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

TEST_F(ChartCli, DrawsTheUsedChannelsInTheirColoursOnBlackWithBothFits) {
    WriteRecording(Scratch("run.qmx"));
    const RunResult r = Cli({"chart", Scratch("run.qmx"), Scratch("run.png"), "--size", "460x300"});
    ASSERT_EQ(r.status, 0) << r.err;
    CBitmap picture;
    ASSERT_TRUE(picture.LoadPng(Scratch("run.png")));
    ASSERT_EQ(picture.Width(), 460);
    ASSERT_EQ(picture.Height(), 300);

    // The plot spans grid units 2 to 22: x 40 … 440, y 280 … 20 (one unit is 20 × 13 pixels).
    EXPECT_GT(ExtentOf(picture, RGB(0, 0, 0)).count, 460 * 300 * 3 / 4);
    const Extent red = ExtentOf(picture, kRed), green = ExtentOf(picture, kGreen);
    EXPECT_EQ(ExtentOf(picture, kBlue).count, 0); // an unused channel is not drawn
    ASSERT_GT(red.count, 300);
    ASSERT_GT(green.count, 300);
    // The time fit brings all 1,990 s into the plot; the temperature fit spreads 20 … 80
    // degrees over most of its height.
    EXPECT_LT(red.left, 60);
    EXPECT_GT(red.right, 300);
    EXPECT_GT(green.right, 300);
    EXPECT_GT(red.bottom - red.top, 120);
    EXPECT_GT(red.bottom, green.top); // the ramp starts below the swing and ends above it
    EXPECT_LT(red.top, green.top);
}

TEST_F(ChartCli, FailuresHaveTheirStatusAndLeaveTheOutput) {
    WriteRecording(Scratch("run.qmx"));
    std::ofstream(Scratch("junk.qmx")) << "no recording";
    std::ofstream(Scratch("out.png")) << "previous";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string named;
    } cases[] = {
        {{"chart", Scratch("missing.qmx"), Scratch("out.png")}, 6, "missing.qmx"},
        {{"chart", Scratch("junk.qmx"), Scratch("out.png")}, 7, "junk.qmx"},
        {{"chart", Scratch("run.qmx"), m_dir + "/no/such/out.png"}, 8, "out.png"},
        {{"chart", Scratch("run.qmx"), Scratch("out.png"), "--size", "10x10"}, 1, "10x10"},
        {{"chart", Scratch("run.qmx"), Scratch("out.png"), "--size", "800x600x"}, 1, "800x600x"},
        {{"chart", Scratch("run.qmx")}, 1, "OUT.png"},
    };
    for (const auto& c : cases) {
        const RunResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(Scratch("out.png")), "previous");
    }
    const RunResult help = Cli({"chart", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: qmx-cli chart IN OUT.png [--size WxH]"), std::string::npos);
}

} // namespace
