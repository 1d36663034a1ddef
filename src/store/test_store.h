// The store of tests: every recording in one database, named by a URL. Today "sqlite:PATH" (a
// file on the station); the recording file stays as it is, the store holds a copy of each.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "rise/rise_setup.h"

namespace platform {
class CSqlDatabase;
class CCopyRows;
} // namespace platform

// The six header strings by their names in the store and in `qmx-cli tests list --json`, in
// the order of the recording file.
constexpr std::array<const char*, 6> kStoredHeaderNames = {"humidity", "manufacturer", "number",
                                                           "operator", "type",         "date"};

// One test as the store lists it.
struct CStoredTest {
    std::string id;    // UUID
    std::string model; // QM-1, QM-2, QM-X
    int groups = 0;
    std::optional<int> intervalSeconds;
    std::array<std::string, 6> header; // in the order of kStoredHeaderNames
    std::string station;
    std::string file;
    std::string started; // ISO 8601 with the offset from UTC
    std::string ended;   // empty while it runs
    bool running = false;
    int samples = 0;
    std::vector<int> channels; // used channels, numbered from 1
    std::string verdict;       // "pass" or "fail" for an ended rise test; empty otherwise
};

// Where a recording comes from, beside its samples.
struct CTestOrigin {
    std::string id;      // the test's UUID; empty: a new one
    std::string station; // empty: the host name
    std::string file;
    std::string started, ended;    // ISO 8601
    bool startedFromClock = false; // false: worked out from the file's time
    std::optional<int> intervalSeconds;
    // The rise test it was recorded under (setup and events so far), kept beside the samples and
    // part of what tells the same recording apart.
    std::optional<CRecordedTest> test;
};

// A test as the copy to a server moves it: its row and channels as they are stored.
struct CTestRow {
    std::string id, model;
    int groups = 0;
    std::optional<int> intervalSeconds;
    std::array<std::string, 6> header;
    std::string station, file, started, startedFrom;
    std::optional<std::string> ended, digest, testBlock;
    std::optional<std::string> verdict; // "pass", "fail"; none without a test or while running
    bool running = false;
    int samples = 0;
    struct Channel {
        std::string name;
        bool used = false;
        std::optional<int> slot;
    };
    std::array<Channel, kMaxChannels> channels;
};

struct CSampleRow {
    int idx = 0;
    std::int64_t elapsed = 0;
    std::string readings;
};

// A test of the station's store and how much of it a server has.
struct CCopyState {
    std::string id;
    int samples = 0;    // in the station's store
    bool ended = false; // in the station's store
    int copied = 0;     // samples the server has
    bool endCopied = false;
};

// How opening a store failed.
enum class StoreFault {
    kNone,
    kBadUrl,      // a URL of no kind known
    kCannotOpen,  // the file or its folder cannot be made or opened, or is no store of tests
    kUnreachable, // the server cannot be reached or refuses the connection
};

class CTestStore {
public:
    // The store the URL names: "sqlite:PATH" (made with its folder on first use, unless
    // mayCreate is false: readers do not make a store where a path was mistyped), or a libpq URL
    // "postgresql://HOST/DB?..." (the database must be there; its tables are made on first use
    // unless mayCreate is false). nullptr with the reason in *error and the kind in *fault.
    static std::unique_ptr<CTestStore> Open(const std::string& url, std::string* error,
                                            StoreFault* fault, bool mayCreate = true);
    ~CTestStore();

    // A recording of model (kModelQM1..kModelQMX) in one transaction: the test, its channels,
    // every sample. A recording whose bytes (as EncodeRecording writes them) are already stored
    // adds nothing: *added is false and *id is that test's.
    bool AddRecording(const CRecordingStore& recording, int model, const CTestOrigin& origin,
                      std::string* id, bool* added, std::string* error);

    // A test recorded as it runs: begun with the recording's setup and its samples so far
    // (running, no end), samples added as they come, ended with its end time. Each step is one
    // transaction; adding a sample that is there already changes nothing, so a step repeated
    // after a crash or a lost connection duplicates nothing.
    bool BeginTest(const CRecordingStore& recording, int model, const CTestOrigin& origin,
                   std::string* id, std::string* error);
    bool AddSamples(const std::string& id, const CRecordingStore& recording, int first, int last,
                    std::string* error);
    // Also keeps the finished recording's digest, so that adding its file later adds nothing,
    // and its header and channel names as they are at the end.
    bool EndTest(const std::string& id, const CRecordingStore& recording, int model,
                 const std::string& ended, std::string* error);
    // The same, with the test's setup and events as they stand at the end (replacing those given
    // at the start).
    bool EndTest(const std::string& id, const CRecordingStore& recording, int model,
                 const std::string& ended, const CRecordedTest* test, std::string* error);

    // The file a test was saved to, once it has one.
    bool SetFile(const std::string& id, const std::string& file, std::string* error);

    // Every test, oldest first.
    bool List(std::vector<CStoredTest>* tests, std::string* error);

    // The test with this UUID into recording (header, channels, samples) as a file load leaves
    // it, and its model. False with the reason (no such test) in *error; the recording may then
    // be partly changed.
    bool Load(const std::string& id, CRecordingStore& recording, int* model, std::string* error);
    // The same, with the rise test kept with it (empty when it has none).
    bool Load(const std::string& id, CRecordingStore& recording, int* model,
              std::optional<CRecordedTest>* test, std::string* error);

    // The copy to a server (store/server_copy.h). On the server's store: its UUID, and a piece
    // of a test put in one transaction: the row and channels when new, samples already there
    // left as they are, the end (running 0, ended, digest, test block, verdict) when last is true.
    // A test whose recording the server has under another id is left out: *skipped.
    const std::string& ServerId() const { return m_serverId; }
    bool PutTest(const CTestRow& row, const std::vector<CSampleRow>& samples, bool last,
                 bool* skipped, std::string* error);
    // On the station's store: the tests not yet wholly on the server (all of them for a server
    // never copied to), the samples still to copy in *waiting; the row, a range of samples, and
    // what the server has once a piece is there.
    bool Pending(const std::string& server, std::vector<CCopyState>* tests, std::int64_t* waiting,
                 std::string* error);
    bool ReadTest(const std::string& id, CTestRow* row, std::string* error);
    bool ReadSamples(const std::string& id, int first, int count, std::vector<CSampleRow>* rows,
                     std::string* error);
    bool MarkCopied(const std::string& server, const std::string& id, int copied, bool ended,
                    std::string* error);

private:
    friend class CTestWatch; // reads what is new in the same database
    explicit CTestStore(std::unique_ptr<platform::CSqlDatabase> db);
    bool PrepareSqlite(std::string* error);
    bool PreparePostgres(bool mayCreate, std::string* error);
    bool UpgradeSqlite(std::int64_t found, std::string* e);
    bool UpgradePostgres(std::int64_t version, std::string* e);
    bool InTransaction(const std::function<bool()>& work, std::string* error);
    bool FindDigest(const std::string& digest, std::string* id, bool* found, std::string* error);
    bool KeyOf(const std::string& id, std::int64_t* key, std::string* error);
    bool InsertTest(const CRecordingStore& rec, int model, const CTestOrigin& origin, bool running,
                    const std::string& digest, std::string* id, std::int64_t* key,
                    std::string* error);
    bool InsertSamples(std::int64_t key, const CRecordingStore& rec, int first, int last,
                       bool fresh, std::string* error);
    bool CountSamples(std::int64_t key, int count, std::string* error);
    bool InsertRow(const CTestRow& row, std::int64_t* key, std::string* error);
    bool PutSamples(std::int64_t key, const std::vector<CSampleRow>& samples, bool fresh,
                    std::string* error);
    bool EndCopiedTest(std::int64_t key, const CTestRow& row, std::string* error);
    bool SetEnd(std::int64_t key, const std::optional<std::string>& ended,
                const std::optional<std::string>& digest, const std::array<std::string, 6>& header,
                const std::optional<std::string>& file, const std::optional<std::string>* block,
                const std::optional<std::string>& verdict, std::string* error);
    // The rise test a test's row holds; none when it has none or its block is damaged.
    bool StoredTest(std::int64_t key, std::optional<CRecordedTest>* test, std::string* error);
    bool FillVerdicts(std::string* error);
    bool RenameChannels(std::int64_t key, const std::function<std::string_view(int)>& name,
                        std::string* error);
    bool CopySamples(platform::CCopyRows& rows, bool fresh, std::string* error);
    std::unique_ptr<platform::CSqlDatabase> m_db;
    std::string m_serverId; // PostgreSQL: the server's UUID
};

// "sqlite:" and $XDG_DATA_HOME/qmx/tests.sqlite (~/.local/share/qmx/tests.sqlite).
std::string DefaultStoreUrl();

// The time as ISO 8601 in local time with its offset, e.g. 2026-12-13T16:47:54+01:00.
std::string IsoLocalTime(std::int64_t unixSeconds);
