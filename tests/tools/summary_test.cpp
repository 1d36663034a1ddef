/*
 * Tests of the command line's summary, convert and record commands. Each test builds a recording
 * from synthetic curves, writes it as a QM-X file through Write, runs the tool and matches
 * substrings of its JSON or tab-separated output together with its exit status. Status 9 goes with
 * a failing verdict, 1 with a rejected setup and 0 with a pass. The record tests drive a simulated
 * instrument instead, then read the written file back and check the test block it holds: its setup
 * and its events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_here.h"
#include "files/recording_file.h"
#include "support/curves.h"

namespace {

using namespace rise_test;

class SummaryCli : public CliHere {
protected:
    // Writes the store as a QM-X file named name under m_dir, appending the test block when test
    // is given, and returns the path. A failed write is only a nonfatal expectation, so the path
    // is returned anyway and the command run on it fails by itself.
    std::string Write(const std::string& name, const CRecordingStore& store,
                      const CRecordedTest* test = nullptr) {
        const std::string path = m_dir + "/" + name;
        EXPECT_TRUE(WriteRecordingFile(path, store, kModelQMX, test).Ok());
        return path;
    }
};

// Plain substring search; the output is never parsed, so every expectation depends on the tool's
// exact spacing, key order and number formatting.
bool Has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// Up 0.1 K/min to 50 °C at 300 min, back down to 20 °C at 600 min.
float Triangle(double m) { return static_cast<float>(20.0 + 0.1 * (m <= 300.0 ? m : 600.0 - m)); }

TEST_F(SummaryCli, SteadyTimesOfKnownCurvesInTheJson) {
    const Curve ambient = Constant(20.0), ramp = Ramp(20.0, 0.1, 300.0);
    struct Case {
        const char* name;
        std::unique_ptr<CRecordingStore> store;
        std::vector<std::string> options;
        const char* steadyAt;
        // A limit no valid reading could check fails the verdict.
        bool noReading = false;
    };
    // Every sample of this channel is a reading error, so no limit or rise on it can ever be
    // checked.
    const Curve dead = [](double) { return kReadingError; };
    auto codes = Recording(Minutes(0, 480), {ambient, ramp});
    // Channel 2 (index 1) gets a reading error at 340 min and ambient channel 1 gets code 7777 at
    // 341 min; the expected steady time moves from the ramp's 20400 s to 20520 s.
    codes->Reading(1, SampleAt(*codes, 340.0)) = kReadingError;
    codes->Reading(0, SampleAt(*codes, 341.0)) = kReadingCode7777;
    // Times are seconds: 20400 s is 340 min. In "mean ambient" the two ambient curves 20 + 0.02 m
    // and 20 − 0.02 m average to a constant 20, so the result matches the single-ambient ramp.
    Case cases[] = {
        {"ramp",
         Recording(Minutes(0, 480), {ambient, ramp}),
         {"--ambient", "1", "--steady", "2/60"},
         "20400"},
        {"mean ambient",
         Recording(Minutes(0, 480),
                   {[](double m) { return static_cast<float>(20.0 + 0.02 * m); },
                    [](double m) { return static_cast<float>(20.0 - 0.02 * m); }, ramp}),
         {"--ambient", "1,2", "--steady", "2/60"},
         "20400"},
        {"status codes", std::move(codes), {"--ambient", "1", "--steady", "2/60"}, "20520"},
        {"pause",
         Recording(Join(Minutes(0, 200), Minutes(330, 480)), {ambient, ramp}),
         {"--ambient", "1", "--steady", "2/60"},
         "23400"},
        {"creep, not rising",
         Recording(Minutes(0, 480), {ambient, RampThenCreep(20.0, 0.1, 300.0, 0.01)}),
         {"--ambient", "1", "--steady", "3x30:2:rising"},
         "null"},
        {"creep",
         Recording(Minutes(0, 480), {ambient, RampThenCreep(20.0, 0.1, 300.0, 0.01)}),
         {"--ambient", "1", "--steady", "3x30:2"},
         "20700"},
        {"limit never read",
         Recording(Minutes(0, 480), {ambient, ramp, dead}),
         {"--ambient", "1", "--steady", "2/60", "--limit", "3=45"},
         "null",
         true},
        {"rise limit, ambient never read",
         Recording(Minutes(0, 480), {dead, ramp}),
         {"--ambient", "1", "--limit", "2=60", "--rise-limit", "2=40"},
         "null",
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same c.qmx, which is safe only because the cases run one after
        // another.
        std::vector<std::string> args = {"summary", Write("c.qmx", *c.store), "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = Cli(args);
        // ASSERT stops the whole loop at the first case with a wrong status, since the output
        // checks below would be meaningless.
        ASSERT_EQ(r.status, c.noReading ? 9 : 0) << r.err;
        // The trailing comma anchors the value, so 20400 cannot match a longer number and null
        // cannot match a prefix.
        EXPECT_TRUE(Has(r.out, std::string("\"steady_at\": ") + c.steadyAt + ",")) << r.out;
        EXPECT_TRUE(Has(r.out, c.noReading ? "\"verdict\": \"fail\"" : "\"verdict\": \"pass\""));
        EXPECT_EQ(Has(r.out, "\"pass\": false, \"result\": \"no reading\"}"), c.noReading) << r.out;
        // Index 2 is "--json"; removing it reruns the same options and checks that the text form
        // also reports the unread limit.
        args.erase(args.begin() + 2); // the same as text
        EXPECT_EQ(Has(Cli(args).out, "\tno reading\n"), c.noReading);
    }
}

TEST_F(SummaryCli, LimitsDecideTheVerdictAndTheExitStatus) {
    // Triangle sampled each minute: channel 2 peaks at 50 °C at 300 min (18000 s), which gives the
    // max, max_at and the 30 K rise over the 20 °C ambient.
    const std::string path =
        Write("t.qmx", *Recording(Minutes(0, 600), {Constant(20.0), Triangle}));
    // Limit 45 is first exceeded at 251 min (45.1 °C, 15060 s). A rise over 28 K means above 48
    // °C, first at 281 min (16860 s). On the way down 600 − m < 250 puts 350 min (21000 s) back at
    // 45.0, no longer above the limit.
    const RunResult failed = Cli(
        {"summary", path, "--json", "--ambient", "1", "--limit", "2=45", "--rise-limit", "2=28"});
    EXPECT_EQ(failed.status, 9) << failed.err;
    EXPECT_TRUE(Has(failed.out, "\"verdict\": \"fail\"")) << failed.out;
    EXPECT_TRUE(Has(failed.out, "\"ambient\": [1]"));
    EXPECT_TRUE(Has(failed.out, "{\"channel\": 2, \"name\": \"CH2\", \"max\": 50, \"max_at\": "
                                "18000, \"max_rise\": 30, \"max_rise_at\": 18000, \"limit\": "
                                "45, \"rise_limit\": 28, \"pass\": false, \"result\": \"fail\"}"))
        << failed.out;
    // The ambient channel has no rise of its own, so its rise fields are null and, without a
    // limit, it passes as "no limit".
    EXPECT_TRUE(Has(failed.out, "{\"channel\": 1, \"name\": \"CH1\", \"max\": 20, \"max_at\": 0, "
                                "\"max_rise\": null, \"max_rise_at\": null, \"limit\": null, "
                                "\"rise_limit\": null, \"pass\": true, \"result\": \"no limit\"}"))
        << failed.out;
    const std::size_t limit = failed.out.find("{\"time\": 15060, \"kind\": \"limit\", "
                                              "\"channel\": 2, \"text\": \"CH2 45.1 °C above");
    const std::size_t rise = failed.out.find("{\"time\": 16860, \"kind\": \"rise_limit\"");
    const std::size_t back = failed.out.find("{\"time\": 21000, \"kind\": \"limit_back\"");
    // npos is the largest size_t, so this chain together with the last check proves all three
    // events were found and printed in time order.
    EXPECT_LT(limit, rise) << failed.out;
    EXPECT_LT(rise, back);
    EXPECT_NE(back, std::string::npos);

    // A limit equal to the maximum passes with a margin of 0. Without --steady the text output
    // reports steady_at as not reached.
    const RunResult passed = Cli({"summary", path, "--ambient", "1", "--limit", "2=50"});
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_TRUE(Has(passed.out, "verdict\tpass\n")) << passed.out;
    EXPECT_TRUE(Has(passed.out, "steady_at\tnot reached\n"));
    EXPECT_TRUE(Has(passed.out, "channel\t2\tCH2\t50\t05:00:00\t30\t05:00:00\t50\t-\t0\t-\tpass"))
        << passed.out;

    // A reading of tenths held as a float: its margin is the tenths', not the float's.
    const std::string tenths =
        Write("tenths.qmx", *Recording(Minutes(0, 60), {Constant(20.0), Constant(48.2)}));
    const RunResult over = Cli({"summary", tenths, "--ambient", "1", "--limit", "2=48"});
    EXPECT_EQ(over.status, 9) << over.err;
    // 48.2 stored as a float is slightly off; the margin must print as the rounded −0.2, not as
    // the float difference.
    EXPECT_TRUE(Has(over.out, "\t48\t-\t-0.2\t-\tfail\n")) << over.out;
}

TEST_F(SummaryCli, ConvertWritesTheSetupIntoTheRecording) {
    auto store = Recording(Minutes(0, 480), {Constant(20.0), Ramp(20.0, 0.1, 300.0)});
    const std::string in = Write("in.qmx", *store);
    const std::string out = m_dir + "/out.qmx", plain = m_dir + "/plain.qmx";
    // Converting without setup options gives the reference for an unchanged file.
    ASSERT_EQ(Cli({"convert", in, plain}).status, 0);
    const RunResult converted =
        Cli({"convert", in, out, "--ambient", "1", "--limit", "2=45", "--steady", "2/60"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const std::string bytes = Slurp(out);
    // Without a test the file is as before; with one, the samples are followed by its block.
    EXPECT_EQ(Slurp(plain), Slurp(in));
    EXPECT_EQ(bytes.substr(0, Slurp(in).size()), Slurp(in));
    EXPECT_GT(bytes.size(), Slurp(in).size());

    RunResult own = Cli({"summary", out, "--json"});
    // Without options, summary uses the setup stored in the file: the limit 45 on channel 2 is
    // exceeded, hence status 9 and a limit event.
    EXPECT_EQ(own.status, 9) << own.err;
    EXPECT_TRUE(Has(own.out, "\"steady_at\": 20400,")) << own.out;
    EXPECT_TRUE(Has(own.out, "\"kind\": \"limit\", \"channel\": 2"));
    // Options over the file's own setup.
    RunResult over = Cli({"summary", out, "--limit", "2=60"});
    EXPECT_EQ(over.status, 0) << over.err;
    // A recording that was converted again keeps its test.
    ASSERT_EQ(Cli({"convert", out, m_dir + "/again.qmx"}).status, 0);
    // A second convert without options reproduces the test block byte for byte.
    EXPECT_EQ(Slurp(m_dir + "/again.qmx"), bytes);
    // Setup options with an .xls target are refused with status 1, since that output cannot carry
    // the test.
    EXPECT_EQ(Cli({"convert", out, m_dir + "/t.xls", "--limit", "2=60"}).status, 1);

    // A damaged block is named, and the recording is still read.
    std::string damaged = bytes;
    // Flipping the low bit of the last byte damages only the appended test block, which the tool
    // reports as a check sum problem on stderr.
    damaged[damaged.size() - 1] ^= 1;
    std::ofstream(m_dir + "/damaged.qmx", std::ios::binary) << damaged;
    RunResult fromDamaged = Cli({"summary", m_dir + "/damaged.qmx", "--ambient", "1"});
    // The damaged setup is not used, and without limits the summary passes while still reading
    // channel 2's samples.
    EXPECT_EQ(fromDamaged.status, 0);
    EXPECT_TRUE(Has(fromDamaged.err, "check sum")) << fromDamaged.err;
    EXPECT_TRUE(Has(fromDamaged.out, "channel\t2\tCH2\t50\t05:00:00\t30"));
    EXPECT_EQ(Cli({"info", m_dir + "/damaged.qmx"}).status, 0);
}

TEST_F(SummaryCli, SetupsThatDoNotFitAreUsageErrors) {
    const std::string path =
        Write("t.qmx", *Recording(Minutes(0, 10), {Constant(20.0), Constant(30.0)}));
    // Rejected setups, each with status 1 and a message: channel 65, a limit without a value or
    // with a non-number, a rise limit without an ambient, ambient channel 5 not in this
    // two-channel recording, a trailing comma, a zero window, an unknown mode "up", --steady
    // without a rule, and both recorded channels declared ambient.
    const std::vector<std::vector<std::string>> cases = {
        {"--limit", "65=3"}, {"--limit", "2"},
        {"--limit", "2=x"},  {"--rise-limit", "2=10"},
        {"--ambient", "5"},  {"--ambient", "1,"},
        {"--steady", "2/0"}, {"--steady", "3x30:2:up"},
        {"--steady"},        {"--ambient", "1,2", "--steady", "2/60"},
    };
    for (const auto& options : cases) {
        std::vector<std::string> args = {"summary", path};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 1) << options[0] << " " << r.out;
        EXPECT_FALSE(r.err.empty());
    }
    const RunResult help = Cli({"--help"});
    EXPECT_TRUE(Has(help.out, "summary")) << help.out;
    EXPECT_TRUE(Has(help.out, "9 limit exceeded"));
    const RunResult own = Cli({"summary", "--help"});
    EXPECT_EQ(own.status, 0);
    EXPECT_TRUE(Has(own.out, "--rise-limit N=K"));
}

// A heat run: the simulator heats with a time constant of half a second.
TEST_F(SummaryCli, RecordStopsTheSetTimeAfterSteadyAndKeepsTheTest) {
    // One group of a QM1 model on the simulator; the settings written next must name the same
    // model and group count.
    UseSimulator(kModelQM1, 1).SetHeat(0.5);
    WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM1, g_groupCount = 1; });
    const std::string out = m_dir + "/scratch/heat.qmx";
    // --hours 0.02 is 72 s, and --stop-when-steady 0.05 minutes is the 3 s stored as
    // stopAfterSeconds. Channel 8 is index 7 in maxTemp and the events.
    const RunResult r =
        Here({"record", out, "--interval", "1", "--hours", "0.02", "--ambient", "1", "--limit",
              "8=50", "--steady", "0.2/0.05", "--stop-when-steady", "0.05"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "steady state reached")) << r.err;
    auto store = std::make_unique<CRecordingStore>();
    CRecordingFileInfo info;
    ASSERT_TRUE(ReadRecordingFile(out, *store, &info).Ok());
    ASSERT_TRUE(info.test.has_value()) << info.testProblem;
    EXPECT_TRUE(info.test->setup.stopWhenSteady);
    EXPECT_EQ(info.test->setup.stopAfterSeconds, 3);
    EXPECT_EQ(info.test->setup.maxTemp[7], 50.0);
    // Channel 8 heads for 55 °C: over its limit on the way, then steady.
    ASSERT_EQ(info.test->events.size(), 2u);
    EXPECT_EQ(info.test->events[0].kind, RiseEventKind::kLimitCrossed);
    EXPECT_EQ(info.test->events[0].channel, 7);
    const CRiseEvent& steady = info.test->events[1];
    EXPECT_EQ(steady.kind, RiseEventKind::kSteady);
    // Ended by the rule, long before the recording's length of 72 s.
    EXPECT_EQ(store->m_sampleTime[store->m_lastIndex], steady.time + 3);
    // Channel 8 has come within a tenth of its final rise of 35 K.
    EXPECT_NEAR(store->Reading(7, store->m_lastIndex) - store->Reading(0, store->m_lastIndex),
                35.0f, 0.11f);
    const RunResult summary = Cli({"summary", out, "--json"});
    EXPECT_EQ(summary.status, 9) << summary.err;
    EXPECT_TRUE(Has(summary.out, "\"steady_at\": " + std::to_string(steady.time) + ","))
        << summary.out;
}

TEST_F(SummaryCli, RecordKeepsTheInstrumentLostAndFoundAsEvents) {
    // The line vanishes at clock 3500 and returns at 7500, while recording every 1 s for 8 samples
    // without autosave.
    sim::CSimulatedLine& line = UseSimulator(kModelQM2, 2);
    WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    m_clock.At(3500, [&line] { line.Vanish(); });
    m_clock.At(7500, [&line] { line.Return(); });
    const std::string out = m_dir + "/scratch/gap.qmx";
    const RunResult r = Here({"record", out, "--port", sim::CSimulatedLine::kDevice, "--interval",
                              "1", "--count", "8", "--autosave", "0", "--ambient", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto store = std::make_unique<CRecordingStore>();
    CRecordingFileInfo info;
    ASSERT_TRUE(ReadRecordingFile(out, *store, &info).Ok());
    ASSERT_TRUE(info.test.has_value()) << info.testProblem;
    const std::vector<CRiseEvent>& events = info.test->events;
    ASSERT_EQ(events.size(), 2u) << r.err;
    EXPECT_EQ(events[0].kind, RiseEventKind::kInstrumentLost);
    EXPECT_EQ(events[1].kind, RiseEventKind::kInstrumentFound);
    // Lost after the last sample before the gap, found by the first after it.
    int gap = 1;
    while (gap <= store->m_lastIndex && store->m_sampleTime[gap] - store->m_sampleTime[gap - 1] < 3)
        ++gap;
    ASSERT_LE(gap, store->m_lastIndex) << "no gap";
    // The lost event must lie between the last sample before the gap and the found event, which in
    // turn comes no later than the first sample after it.
    EXPECT_GE(events[0].time, store->m_sampleTime[gap - 1]);
    EXPECT_LT(events[0].time, events[1].time);
    EXPECT_LE(events[1].time, store->m_sampleTime[gap]);
    EXPECT_TRUE(Has(r.err, "instrument lost")) << r.err;
    const RunResult summary = Cli({"summary", out});
    // The text summary lists the lost event with no channel shown as "-".
    EXPECT_TRUE(Has(summary.out, "\tlost\t-\tinstrument lost\n")) << summary.out;
}

} // namespace
