// The scale fields and the chart they set, driven as a user drives them: the fields show what
// the chart draws, Auto fits every recording as qmx-cli report fits it, a value the chart cannot
// use is refused, and the spin's arrows cross the time unit both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "chart/scale.h"
#include "files/recording_file.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/program_folder.h"

namespace {

namespace test = platform::test;

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class ViewScales : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app = std::make_unique<CQMXApp>();
        ASSERT_TRUE(app->InitInstance());
        ASSERT_TRUE(test::RunEventsUntil([this] { return Chart().m_layoutDone == 1; }));
    }

    CChartState& Chart() { return ActiveView()->Chart(); }
    CRecordingStore& Store() { return ActiveView()->Store(); }
    std::string Path(const std::string& name) const { return folder.dir + "/" + name; }

    // What the three fields and the unit label show, and what the chart draws, alike.
    void ExpectFieldsShowTheChart(const char* where) {
        SCOPED_TRACE(where);
        const CChartState& c = Chart();
        EXPECT_EQ(test::ControlText(IDC_TIME_DIV_EDIT), std::to_string(c.m_timePerDivision));
        EXPECT_EQ(test::ControlText(IDC_TIME_UNIT), LoadResString(TimeUnitStringId(c.m_timeUnit)));
        EXPECT_EQ(test::ControlText(IDC_TEMP_BOTTOM_EDIT), std::to_string(c.m_tempBottom));
        EXPECT_EQ(test::ControlText(IDC_TEMP_DIV_EDIT),
                  std::to_string(static_cast<int>(10.0f * c.m_tempPerDivision)));
    }

    // Samples 10 s apart up to endSeconds; channel 0 alone used.
    void Record(int endSeconds) {
        CRecordingStore& s = Store();
        s.m_lastIndex = endSeconds / 10;
        for (int k = 0; k <= s.m_lastIndex; ++k)
            s.m_sampleTime[k] = 10 * k;
    }

    uitest::ProgramFolder folder;
    test::MessageBoxLog messages;
    test::FileDialogAnswers files;
};

TEST_F(ViewScales, FieldsShowWhatTheChartDrawsAtStartAndAfterFileNew) {
    ExpectFieldsShowTheChart("start-up");
    EXPECT_EQ(test::ControlText(IDC_TEMP_DIV_EDIT), "100"); // 10.0 degrees per division
    EXPECT_FLOAT_EQ(Chart().m_tempPerDivision, 10.0f);

    Record(6060);
    ASSERT_TRUE(test::ClickControl(IDC_FIT_TIME)); // one hour per division
    ASSERT_TRUE(test::TypeText(IDC_TEMP_DIV_EDIT, "55"));
    ASSERT_TRUE(test::TypeText(IDC_TEMP_BOTTOM_EDIT, "-20"));
    ASSERT_EQ(Chart().m_timeUnit, 3600);
    ASSERT_FLOAT_EQ(Chart().m_tempPerDivision, 5.5f);
    ExpectFieldsShowTheChart("changed");

    ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    EXPECT_EQ(Chart().m_timeUnit, 1);
    EXPECT_EQ(Chart().m_timePerDivision, 30);
    EXPECT_FLOAT_EQ(Chart().m_tempPerDivision, 10.0f);
    EXPECT_EQ(Chart().m_tempBottom, 0);
    ExpectFieldsShowTheChart("after File New");
    // The first value typed after File New counts.
    ASSERT_TRUE(test::TypeText(IDC_TIME_DIV_EDIT, "5"));
    EXPECT_EQ(Chart().m_timePerDivision, 5);
}

TEST_F(ViewScales, TypedValueCountsAndApplyKeepsIt) {
    ASSERT_TRUE(test::TypeText(IDC_TIME_DIV_EDIT, "5"));
    ASSERT_TRUE(test::ClickControl(IDC_APPLY));
    EXPECT_EQ(Chart().m_timePerDivision, 5);
    EXPECT_EQ(Chart().m_timeUnit, 1);
    ExpectFieldsShowTheChart("applied");
}

// Each key reports a change: the value before the last key is the one in force, and the last
// key makes one the chart cannot use.
TEST_F(ViewScales, ValueTheChartCannotUseIsRefusedAndApplyShowsTheOneInForce) {
    const struct {
        UINT field;
        std::string typed;
    } cases[] = {
        {IDC_TIME_DIV_EDIT, "0"},    {IDC_TIME_DIV_EDIT, "61"},      {IDC_TEMP_DIV_EDIT, "0"},
        {IDC_TEMP_DIV_EDIT, "1101"}, {IDC_TEMP_BOTTOM_EDIT, "-101"}, {IDC_TEMP_BOTTOM_EDIT, "1001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(test::TypeText(c.field, c.typed.substr(0, c.typed.size() - 1)));
        const CChartState before = Chart();
        ASSERT_TRUE(test::TypeText(c.field, c.typed));
        EXPECT_EQ(Chart().m_timePerDivision, before.m_timePerDivision);
        EXPECT_EQ(Chart().m_timeUnit, before.m_timeUnit);
        EXPECT_EQ(Chart().m_tempPerDivision, before.m_tempPerDivision);
        EXPECT_EQ(Chart().m_tempBottom, before.m_tempBottom);
        ASSERT_TRUE(test::ClickControl(IDC_APPLY));
        EXPECT_NE(test::ControlText(c.field), c.typed);
        ExpectFieldsShowTheChart("after Apply");
    }
    // The chart never draws, nor labels, a division of 0.
    EXPECT_GE(Chart().m_timePerDivision, 1);
    EXPECT_GT(Chart().m_tempPerDivision, 0.0f);
}

TEST_F(ViewScales, SpinArrowsCrossTheTimeUnitBothWays) {
    struct Step {
        bool up;
        int unit, perDivision; // afterwards
    };
    const struct {
        int recordedSeconds; // Auto's start: 101 s gives 1 min, 6060 s 1 h
        std::vector<Step> steps;
    } cases[] = {
        {101,
         {{false, 1, 60},
          {false, 1, 59},
          {true, 60, 1},
          {true, 60, 2},
          {false, 1, 60},
          {true, 60, 1}}},
        {6060,
         {{false, 60, 60}, {false, 60, 59}, {true, 3600, 1}, {false, 60, 60}, {true, 3600, 1}}},
    };
    for (const auto& c : cases) {
        Record(c.recordedSeconds);
        Store().m_sampleTime[Store().m_lastIndex] = c.recordedSeconds;
        ASSERT_TRUE(test::ClickControl(IDC_FIT_TIME));
        ASSERT_EQ(Chart().m_timePerDivision, 1);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message()
                         << c.recordedSeconds << (step.up ? " up to " : " down to ")
                         << step.perDivision << " x " << step.unit);
            ASSERT_TRUE(test::ClickSpinArrow(IDC_TIME_DIV_SPIN, step.up));
            EXPECT_EQ(Chart().m_timeUnit, step.unit);
            EXPECT_EQ(Chart().m_timePerDivision, step.perDivision);
            ExpectFieldsShowTheChart("after the arrow");
        }
    }
}

// Auto puts every scanned reading inside the window, the fields show it, and qmx-cli report
// prints the same scale for the same file.
TEST_F(ViewScales, AutoFitsEveryRecordingAsTheReportDoes) {
    const struct {
        const char* name;
        float from, to; // channel 3 climbs linearly over 50 samples
        int bottom;
        float perDivision;
    } cases[] = {
        {"up to 700", 20.0f, 700.0f, 19, 69.0f},
        {"all negative", -80.0f, -5.0f, -80, 8.0f},
        {"all at 400 or above", 400.0f, 640.0f, 399, 25.0f},
    };
    const char* cli = std::getenv("QMX_CLI");
    const char* bin = std::getenv("QMX_BIN_DIR");
    ASSERT_TRUE(cli && bin);
    // qmx-cli in a folder of its own, with the real English library.
    const std::string cliDir = Path("cli");
    std::filesystem::create_directory(cliDir);
    std::filesystem::copy_file(cli, cliDir + "/qmx-cli");
    std::filesystem::copy_file(std::string(bin) + "/QMXEnRes.so", cliDir + "/QMXEnRes.so");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<CRecordingStore>();
        s->m_channelUsed[2] = 1;
        s->m_lastIndex = 50;
        for (int k = 0; k <= 50; ++k) {
            s->m_sampleTime[k] = 10 * k;
            s->Reading(2, k) = c.from + (c.to - c.from) * static_cast<float>(k) / 49.0f;
        }
        s->Reading(2, 50) = 999.0f; // the newest sample is not scanned
        const std::string file = Path(std::string(c.name) + ".qmx");
        ASSERT_TRUE(WriteRecordingFile(file, *s, kModelQMX).Ok());
        files.AnswerNext(file);
        ASSERT_TRUE(test::SendCommand(ID_FILE_OPEN));

        EXPECT_EQ(Chart().m_tempBottom, c.bottom);
        EXPECT_FLOAT_EQ(Chart().m_tempPerDivision, c.perDivision);
        const float top = static_cast<float>(Chart().m_tempBottom) + 10 * Chart().m_tempPerDivision;
        for (int k = 0; k < 50; ++k) {
            ASSERT_GE(s->Reading(2, k), static_cast<float>(Chart().m_tempBottom)) << k;
            ASSERT_LE(s->Reading(2, k), top) << k;
        }
        ExpectFieldsShowTheChart("opened");

        const std::string pdf = Path("report.pdf");
        ASSERT_EQ(std::system(("'" + cliDir + "/qmx-cli' report '" + file + "' '" + pdf +
                               "' --english >/dev/null 2>&1")
                                  .c_str()),
                  0);
        const std::string page = Capture("pdftotext -f 1 -l 1 -layout '" + pdf + "' - 2>/dev/null");
        // The division size with its unit, and the top grid line's value beginning a line.
        EXPECT_NE(page.find(AxisTemperature(c.perDivision, false) + " \u00B0C/div"),
                  std::string::npos)
            << page;
        EXPECT_TRUE(
            std::regex_search(page, std::regex("\n *" + AxisTemperature(top, false) + "( |\n)")))
            << page;
        ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    }
}

} // namespace
