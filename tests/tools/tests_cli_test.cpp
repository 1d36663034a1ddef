// qmx-cli tests: recordings into the store and back out as the bytes convert writes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "files/recording_file.h"
#include "support/cli_fixture.h"

namespace {

class TestsCli : public CliTest {
protected:
    // Each test gets its own SQLite store under scratch, created by the first add.
    std::string Store() const { return "sqlite:" + m_dir + "/scratch/tests.sqlite"; }

    // A QM-X recording of channels 2 and 11 (0 unused), samples readings apart by seed.
    std::string WriteRecording(const std::string& name, int samples, float seed,
                               const CRecordedTest* test = nullptr) {
        // Only indexes 1 and 10 are marked used, which the tool reports as channels 2 and 11. The
        // quoted instrument type checks JSON escaping.
        auto s = std::make_unique<CRecordingStore>();
        for (int c = 0; c < kMaxChannels; ++c)
            s->m_channelName[c] = "CH" + std::to_string(c + 1);
        s->m_channelUsed[1] = s->m_channelUsed[10] = 1;
        s->m_instrumentType = "kettle \"K2\"";
        s->m_instrumentNumber = "SN-4";
        s->m_lastIndex = samples - 1;
        for (int k = 0; k < samples; ++k) {
            // Samples are 5 s apart and read seed + c − k/4; for example seed 20.5 gives 30.5 on
            // index 10 at sample 0.
            s->m_sampleTime[k] = 5 * k;
            for (int c = 0; c < kMaxChannels; ++c)
                s->Reading(c, k) = seed + static_cast<float>(c) - static_cast<float>(k) / 4;
        }
        const std::string path = m_dir + "/scratch/" + name;
        EXPECT_TRUE(WriteRecordingFile(path, *s, kModelQMX, test).Ok());
        return path;
    }
};

TEST_F(TestsCli, AnAddedRecordingExportsAsConvertWritesIt) {
    // With a rise test, its setup and events come back after the samples.
    CRecordedTest test;
    // The ambient is a bit mask: bit 1 is channel 2.
    test.setup.ambient = 1u << 1;
    test.setup.maxTemp[10] = 95.0;
    test.events.push_back({15, RiseEventKind::kNote, -1, 0.0, 0.0, "lid opened"});
    test.events.push_back({20, RiseEventKind::kLimitCrossed, 10, 95.5, 95.0, ""});
    const struct {
        const char* name;
        const CRecordedTest* test;
    } cases[] = {{"plain.qmx", nullptr}, {"rise.qmx", &test}};
    // Export must give the same bytes as convert and as the written input, with or without the
    // test block, so the store keeps the block intact.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = WriteRecording(c.name, 40, 20.5f, c.test);
        RunResult added = Cli({"tests", "add", in, "--store", Store()});
        ASSERT_EQ(added.status, 0) << added.err;
        const std::vector<std::string> line = Lines(added.out);
        ASSERT_EQ(line.size(), 1u) << added.out;
        // The id is the first tab-separated field of the add line.
        const std::string id = line[0].substr(0, line[0].find('\t'));
        EXPECT_EQ(line[0], id + "\tadded\t" + in);

        const std::string out = m_dir + "/scratch/out-" + c.name;
        const std::string converted = m_dir + "/scratch/conv-" + c.name;
        RunResult exported = Cli({"tests", "export", id, out, "--store", Store()});
        ASSERT_EQ(exported.status, 0) << exported.err;
        ASSERT_EQ(Cli({"convert", in, converted}).status, 0);
        EXPECT_EQ(Slurp(out), Slurp(converted));
        EXPECT_EQ(Slurp(out), Slurp(in));
    }
}

TEST_F(TestsCli, AddingAgainAddsNothingAndListShowsEachTestOnce) {
    const std::string a = WriteRecording("a.qmx", 3, 20.0f);
    const std::string b = WriteRecording("b.qmx", 2, 30.0f);
    ASSERT_EQ(Cli({"tests", "add", a, "--store", Store()}).status, 0);
    // The copy has a different name but the same content, and it is reported as already stored.
    std::filesystem::copy_file(a, m_dir + "/scratch/copy of a.qmx");
    RunResult again =
        Cli({"tests", "add", m_dir + "/scratch/copy of a.qmx", b, "--store", Store()});
    ASSERT_EQ(again.status, 0) << again.err;
    const std::vector<std::string> lines = Lines(again.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\talready stored\t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\tadded\t"), std::string::npos) << lines[1];

    RunResult list = Cli({"tests", "list", "--json", "--store", Store()});
    ASSERT_EQ(list.status, 0) << list.err;
    // Two objects, each with the used channels from 1 and the header by name, quotes escaped.
    EXPECT_EQ(list.out.front(), '[');
    std::size_t objects = 0;
    // Counts the objects by their opening key; ++at moves past each match so it is not found
    // again.
    for (std::size_t at = 0; (at = list.out.find("{\"id\":", at)) != std::string::npos; ++at)
        ++objects;
    EXPECT_EQ(objects, 2u) << list.out;
    for (const char* part :
         {"\"channels\":[2,11]", "\"samples\":3,", "\"samples\":2,", "\"running\":false",
          "\"type\":\"kettle \\\"K2\\\"\"", "\"number\":\"SN-4\"", "\"started\":\"20"})
        EXPECT_NE(list.out.find(part), std::string::npos) << part << " in " << list.out;
    RunResult text = Cli({"tests", "list", "--store", Store()});
    EXPECT_EQ(Lines(text.out).size(), 2u) << text.out;
}

TEST_F(TestsCli, ListGivesEachTestsVerdict) {
    // Channel 11 reads at most seed + 10.
    CRecordedTest within, over;
    within.setup.maxTemp[10] = 95.0;
    over.setup.maxTemp[10] = 35.0;
    const struct {
        const char* name;
        const CRecordedTest* test;
        const char* json;
        const char* text;
    } cases[] = {{"plain.qmx", nullptr, "null", ""},
                 {"within.qmx", &within, "\"pass\"", "pass"},
                 {"over.qmx", &over, "\"fail\"", "fail"}};
    for (const auto& c : cases)
        ASSERT_EQ(
            Cli({"tests", "add", WriteRecording(c.name, 4, 30.0f, c.test), "--store", Store()})
                .status,
            0);
    const std::vector<std::string> json =
        Lines(Cli({"tests", "list", "--json", "--store", Store()}).out);
    const std::vector<std::string> text = Lines(Cli({"tests", "list", "--store", Store()}).out);
    ASSERT_EQ(json.size(), 3u);
    ASSERT_EQ(text.size(), 3u);
    // The expectations assume list prints the tests in the order they were added. The text verdict
    // is the last tab field, empty when there is none.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NE(json[i].find(std::string("\"verdict\":") + cases[i].json), std::string::npos)
            << json[i];
        EXPECT_EQ(text[i].substr(text[i].rfind('\t') + 1), cases[i].text) << text[i];
    }
}

// Four separate processes add the same file at once to a store that does not exist yet: all must
// exit 0, yet exactly one reports added and list shows one test.
TEST_F(TestsCli, ProgramsAddingTheSameFileToANewStoreAtOnceStoreItOnce) {
    const std::string in = WriteRecording("run.qmx", 50, 3.0f);
    constexpr int kPrograms = 4;
    std::vector<RunResult> results(kPrograms);
    std::vector<std::thread> programs;
    for (int i = 0; i < kPrograms; ++i) {
        // Each process runs in its own working directory, and each thread writes only its own
        // element of results.
        const std::string scratch = m_dir + "/scratch/p" + std::to_string(i);
        std::filesystem::create_directories(scratch);
        programs.emplace_back([&, i, scratch] {
            results[static_cast<std::size_t>(i)] =
                RunProgram({m_dir + "/qmx-cli", "tests", "add", in, "--store", Store()},
                           {"LANG=C", "LC_ALL=", "LC_MESSAGES="}, scratch);
        });
    }
    for (std::thread& t : programs)
        t.join();
    int added = 0;
    for (const RunResult& r : results) {
        EXPECT_EQ(r.status, 0) << r.err;
        added += r.out.find("\tadded\t") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(Lines(Cli({"tests", "list", "--store", Store()}).out).size(), 1u);
}

TEST_F(TestsCli, StoresThatCannotBeUsedAreNamedWithAnExitStatus) {
    const std::string damaged = m_dir + "/scratch/damaged.sqlite";
    // 5000 bytes that are no SQLite file. The size check at the end proves that no command wrote
    // to it.
    std::ofstream(damaged) << std::string(5000, '\x17');
    const std::string in = WriteRecording("run.qmx", 2, 1.0f);
    // The real store exists, so the export and add cases with status 6 fail on the missing id or
    // file, not on the store.
    ASSERT_EQ(Cli({"tests", "add", in, "--store", Store()}).status, 0);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"tests", "list", "--store", "sqlite:" + damaged}, cli::kExitStore, "no SQLite database"},
        {{"tests", "add", in, "--store", "sqlite:" + damaged}, cli::kExitStore, "damaged.sqlite"},
        {{"tests", "list", "--store", "mysql://lab/tests"}, 1, "unknown kind of store URL"},
        {{"tests", "list", "--store", "postgresql:///lab?host=/nonexistent-dir"},
         cli::kExitStore,
         "nonexistent-dir"},
        {{"tests", "export", "no-such-id", m_dir + "/scratch/x.qmx", "--store", Store()},
         6,
         "no test no-such-id"},
        {{"tests", "add", m_dir + "/scratch/missing.qmx", "--store", Store()}, 6, "missing.qmx"},
        {{"tests", "frobnicate", "--store", Store()}, 1, "unknown action"},
        {{"tests", "list", "--store"}, 1, "lacks its URL"},
        {{"tests", "sync", "--local", Store(), "--store", "postgresql:///x?host=/nonexistent-dir"},
         cli::kExitStore,
         "nonexistent-dir"},
        {{"tests", "sync", "--local", Store()}, 1, "sync needs the server"},
        {{"tests", "sync", "--store", Store()}, 1, "copies to a server"},
        {{"tests", "sync", "--local", "postgresql:///x?host=/nonexistent-dir", "--store",
          "postgresql:///y?host=/nonexistent-dir"},
         1,
         "--local sqlite:PATH"},
        {{"tests", "list", "--local", Store()}, 1, "--local belongs to sync"},
        // Reading a mistyped store makes none.
        {{"tests", "list", "--store", "sqlite:" + m_dir + "/scratch/mistyped/t.sqlite"},
         cli::kExitStore,
         "no store at"},
        {{"tests", "export", "x", m_dir + "/scratch/x.qmx", "--store",
          "sqlite:" + m_dir + "/scratch/mistyped/t.sqlite"},
         cli::kExitStore,
         "no store at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        RunResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(std::filesystem::file_size(damaged), 5000u);
    // Reading through a path in a directory that does not exist must not create that directory.
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/scratch/mistyped"));
}

TEST_F(TestsCli, WithoutStoreTheDefaultIsMadeUnderTheDataFolder) {
    const std::string data = m_dir + "/scratch/data";
    const std::string in = WriteRecording("run.qmx", 2, 1.0f);
    // With no --store, the store goes to qmx/tests.sqlite under XDG_DATA_HOME.
    RunResult r = Cli({"tests", "add", in}, {"LANG=C", "XDG_DATA_HOME=" + data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(data + "/qmx/tests.sqlite"));
}

} // namespace
