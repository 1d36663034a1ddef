/*
 * Keeps recordings as tests in a SQL store (SQLite or PostgreSQL through platform::CSqlDatabase):
 * a tests row per test, 64 channel rows, and one samples row per index with the used channels'
 * readings packed as 4-byte floats. A finished recording enters whole by AddRecording; a live one
 * by BeginTest, AddSamples and EndTest. Each of these runs as one transaction through
 * InTransaction, and Load reads a test back into a CRecordingStore. A SHA-256 digest of the
 * recording's encoded file finds a recording added twice. A sample already stored is never
 * replaced, and a test's stored sample count only grows, so a range written again adds nothing.
 */
#include "store/test_store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>

#include "files/recording_file.h"
#include "files/test_block.h"
#include "platform/core/paths.h"
#include "platform/db/database.h"
#include "rise/rise_tracker.h"
#include "store/test_store_p.h"

// The blobs are filled by memcpy of floats, so their byte order is the host's.
static_assert(std::endian::native == std::endian::little,
              "readings are kept as the little-endian words of the recording file");

namespace store_detail {

// rfind from position 0 can only match at the start of s.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The URL as it may be shown: a password written into it is left out.
std::string Shown(const std::string& url) {
    std::string out = url;
    const std::size_t scheme = out.find("://");
    const std::size_t at = out.find('@');
    if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
        const std::size_t colon = out.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at)
            out.replace(colon + 1, at - colon - 1, "***");
    }
    // Each password= value up to the next '&', space or the end is masked: "host=h password=pw
    // dbname=d" becomes "host=h password=*** dbname=d". The search goes on after the masked value.
    for (std::size_t p = out.find("password="); p != std::string::npos;
         p = out.find("password=", p + 1)) {
        const std::size_t end = out.find_first_of("& ", p);
        out.replace(p + 9, (end == std::string::npos ? out.size() : end) - p - 9, "***");
    }
    return out;
}

std::string ModelName(int model) { return ModelTag(model); }

// -1 for a tag of no known model; LoadTestRow treats that as damage.
int ModelOf(const std::string& tag) {
    for (int m : {kModelQM1, kModelQM2, kModelQMX})
        if (tag == ModelTag(m))
            return m;
    return -1;
}

// i must lie in 0..5. The order matches the header columns humidity, manufacturer, number,
// operator, type, date, as InsertTest, LoadTestRow and SetEnd use them.
const std::string* HeaderFields(const CRecordingStore& s, int i) {
    const std::string* fields[6] = {&s.m_humidity,     &s.m_manufacturer,   &s.m_instrumentNumber,
                                    &s.m_operatorName, &s.m_instrumentType, &s.m_testDate};
    return fields[i];
}

// The channels a sample's blob carries, slot by slot.
int Slots(const std::int32_t used[kMaxChannels], int* channel) {
    // Slot 0 is always channel 0, whether used or not; the used channels 1..63 follow in order.
    // Example: channels 3 and 7 used give channel = {0, 3, 7} and 3 slots. channel must hold
    // kMaxChannels entries.
    int n = 0;
    channel[n++] = 0;
    for (int c = 1; c < kMaxChannels; ++c)
        if (used[c])
            channel[n++] = c;
    return n;
}

// The digest of the recording's file bytes, its test block included, as the same recording is
// told apart.
std::string RecordingDigest(const CRecordingStore& rec, int model, const CRecordedTest* test) {
    return platform::Sha256Hex(EncodeRecording(rec, model, test));
}

const CRecordedTest* TestOf(const CTestOrigin& origin) {
    return origin.test ? &*origin.test : nullptr;
}

// An ended test's verdict as qmx-cli summary gives it; none without a rise test.
std::optional<std::string> VerdictOf(const CRecordingStore& rec, const CRecordedTest* test) {
    if (!test)
        return std::nullopt;
    return std::string(Summarise(rec, test->setup, test->events).pass ? "pass" : "fail");
}

// Reads key, id, model, groups, the nullable interval, six header fields, station, file and
// started from the current row. It returns the index of the next column so that callers read on
// from there.
int ReadListedTest(platform::CSqlStatement& q, std::int64_t* key, CStoredTest* t) {
    int p = 0;
    *key = q.Int(p++);
    t->id = q.Text(p++);
    t->model = q.Text(p++);
    t->groups = static_cast<int>(q.Int(p++));
    if (!q.IsNull(p))
        t->intervalSeconds = static_cast<int>(q.Int(p));
    // Advanced outside the if, so a NULL interval still uses up its column.
    ++p;
    for (std::string& h : t->header)
        h = q.Text(p++);
    t->station = q.Text(p++);
    t->file = q.Text(p++);
    t->started = q.Text(p++);
    return p;
}

void BindOptional(platform::CSqlStatement& q, int p, const std::optional<std::string>& text) {
    if (text)
        q.Bind(p, std::string_view(*text));
    else
        q.BindNull(p);
}

// Returns the statement positioned on the test's row, or null on an SQL error or when there is no
// such row. Only the second case replaces *error with the "no test" message and sets *missing,
// which the caller must have initialised itself.
std::unique_ptr<platform::CSqlStatement> TestRow(platform::CSqlDatabase& db,
                                                 const std::string& columns, const std::string& id,
                                                 std::string* error, bool* missing) {
    auto q = db.Prepare("SELECT " + columns + " FROM tests WHERE id = ?", error);
    if (!q)
        return nullptr;
    q->Bind(0, std::string_view(id));
    if (!q->Exec(error))
        return nullptr;
    if (q->Next())
        return q;
    if (q->Ended(error)) {
        *error = "no test " + id + " in the store";
        if (missing)
            *missing = true;
    }
    return nullptr;
}

} // namespace store_detail

using namespace store_detail;

std::string DefaultStoreUrl() {
    return "sqlite:" + platform::UserDataDirectory() + "/qmx/tests.sqlite";
}

std::string IsoLocalTime(std::int64_t unixSeconds) {
    // std::localtime returns a shared static buffer; the lock covers only the calls made here. An
    // unknown time or a strftime failure gives "".
    static std::mutex s_lock;
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    char text[40] = {};
    {
        std::lock_guard<std::mutex> hold(s_lock);
        const std::tm* local = std::localtime(&t);
        if (!local || !std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", local))
            return "";
    }
    std::string iso = text; // ...+0100: ISO 8601 writes the offset as +01:00
    // The colon goes before the last two characters, so "+0100" becomes "+01:00".
    if (iso.size() >= 5)
        iso.insert(iso.size() - 2, ":");
    return iso;
}

CTestStore::CTestStore(std::unique_ptr<platform::CSqlDatabase> db) : m_db(std::move(db)) {}
CTestStore::~CTestStore() = default;

bool CTestStore::FindDigest(const std::string& digest, std::string* id, bool* found,
                            std::string* error) {
    *found = false;
    // Only the first matching row is read; with none, *found stays false and *id is untouched.
    auto same = m_db->Prepare("SELECT id FROM tests WHERE digest = ?", error);
    if (!same)
        return false;
    same->Bind(0, std::string_view(digest));
    if (!same->Exec(error))
        return false;
    if (same->Next()) {
        *id = same->Text(0);
        *found = true;
    }
    return true;
}

bool CTestStore::KeyOf(const std::string& id, std::int64_t* key, std::string* error) {
    auto q = TestRow(*m_db, "key", id, error);
    if (!q)
        return false;
    *key = q->Int(0);
    return true;
}

namespace {

// The values of a new test's row, in the order of InsertTest's columns.
void BindTestRow(platform::CSqlStatement& test, const std::string& id, const CRecordingStore& rec,
                 int model, const CTestOrigin& origin, bool running, const std::string& digest) {
    // The 20 values are bound in the order of InsertTest's column list, and any new column must
    // take the same place in both.
    int p = 0;
    test.Bind(p++, std::string_view(id));
    test.Bind(p++, std::string_view(ModelName(model)));
    // At least 1 group, even when UsedGroupCount gives 0.
    test.Bind(p++, std::max(UsedGroupCount(rec), 1));
    if (origin.intervalSeconds)
        test.Bind(p++, *origin.intervalSeconds);
    else
        test.BindNull(p++);
    for (int i = 0; i < 6; ++i)
        test.Bind(p++, std::string_view(*HeaderFields(rec, i)));
    test.Bind(p++,
              std::string_view(origin.station.empty() ? platform::HostName() : origin.station));
    test.Bind(p++, std::string_view(origin.file));
    test.Bind(p++, std::string_view(origin.started));
    test.Bind(p++, std::string_view(origin.startedFromClock ? "clock" : "file"));
    if (origin.ended.empty())
        test.BindNull(p++);
    else
        test.Bind(p++, std::string_view(origin.ended));
    test.Bind(p++, running ? 1 : 0);
    // The samples column starts at 0; InsertSamples raises it through CountSamples.
    test.Bind(p++, 0);
    // BeginTest passes an empty digest, stored as NULL. Since NULL equals nothing in SQL,
    // FindDigest never finds a running test.
    if (digest.empty())
        test.BindNull(p++);
    else
        test.Bind(p++, std::string_view(digest));
    if (origin.test)
        test.BindBlob(p++, EncodeTestBlock(*origin.test));
    else
        test.BindNull(p++);
    // A running test has none yet: its limits may still be crossed.
    BindOptional(test, p++, running ? std::nullopt : VerdictOf(rec, TestOf(origin)));
}

// The 64 channel rows of test `key`, each with its slot in the samples when it has one.
bool InsertChannels(platform::CSqlDatabase& db, std::int64_t key, const CRecordingStore& rec,
                    std::string* error) {
    // slotOf inverts Slots: channel to slot, -1 for a channel without one. With slots {0, 3, 7},
    // slotOf[3] is 1.
    int slotChannel[kMaxChannels];
    const int slots = Slots(rec.m_channelUsed, slotChannel);
    int slotOf[kMaxChannels];
    std::fill(std::begin(slotOf), std::end(slotOf), -1);
    for (int i = 0; i < slots; ++i)
        slotOf[slotChannel[i]] = i;
    auto channel = db.Prepare(
        "INSERT INTO channels (test, channel, name, used, slot) VALUES (?, ?, ?, ?, ?)", error);
    if (!channel)
        return false;
    for (int c = 0; c < kMaxChannels; ++c) {
        channel->Bind(0, key);
        // Channels are numbered from 1 in the store; LoadChannels subtracts 1.
        channel->Bind(1, c + 1);
        channel->Bind(2, std::string_view(rec.m_channelName[c]));
        channel->Bind(3, rec.m_channelUsed[c] ? 1 : 0);
        if (slotOf[c] >= 0)
            channel->Bind(4, slotOf[c]);
        else
            channel->BindNull(4);
        if (!channel->Exec(error))
            return false;
    }
    return true;
}

} // namespace

// The test's row and its 64 channels, inside the caller's transaction.
bool CTestStore::InsertTest(const CRecordingStore& rec, int model, const CTestOrigin& origin,
                            bool running, const std::string& digest, std::string* id,
                            std::int64_t* key, std::string* error) {
    *id = origin.id.empty() ? platform::NewUuid() : origin.id;
    {
        // RETURNING gives the new row's key in the same statement; Next must yield that row before
        // the channels can refer to it.
        auto test = m_db->Prepare(
            "INSERT INTO tests (id, model, groups, interval_s, humidity, manufacturer, number, "
            "operator, type, date, station, file, started, started_from, ended, running, samples, "
            "digest, test_block, verdict) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?) RETURNING key",
            error);
        if (!test)
            return false;
        BindTestRow(*test, *id, rec, model, origin, running, digest);
        if (!test->Exec(error) || !test->Next())
            return false;
        *key = test->Int(0);
    }
    return InsertChannels(*m_db, *key, rec, error);
}

// Samples first..last of rec, inside the caller's transaction; a sample already there stays as
// it is. The test's sample count follows the highest index stored. A new test's samples go to
// PostgreSQL by COPY; those of a test that may have some already through a table of the
// session, then into samples past the ones there.
bool CTestStore::InsertSamples(std::int64_t key, const CRecordingStore& rec, int first, int last,
                               bool fresh, std::string* error) {
    int slotChannel[kMaxChannels];
    const int slots = Slots(rec.m_channelUsed, slotChannel);
    // One blob of 4 bytes per slot, reused for each sample; slot i holds the float of channel
    // slotChannel[i]. Three slots give 12 bytes.
    std::string blob(4 * static_cast<std::size_t>(slots), '\0');
    const auto fill = [&](int k) {
        for (int i = 0; i < slots; ++i) {
            const float value = rec.Reading(slotChannel[i], k);
            std::memcpy(blob.data() + 4 * i, &value, 4);
        }
    };
    // For PostgreSQL the whole range is first built in memory as binary COPY rows, four fields
    // each.
    if (m_db->Dialect() == platform::SqlDialect::kPostgres) {
        platform::CCopyRows rows;
        for (int k = first; k <= last; ++k) {
            fill(k);
            rows.Row(4);
            rows.Int64(key);
            rows.Int32(k);
            rows.Int64(rec.m_sampleTime[k]);
            rows.Bytes(blob);
        }
        if (!CopySamples(rows, fresh, error))
            return false;
    } else {
        // ON CONFLICT DO NOTHING keeps a sample already stored as it is.
        auto sample = m_db->Prepare("INSERT INTO samples (test, idx, elapsed, readings) VALUES "
                                    "(?, ?, ?, ?) ON CONFLICT DO NOTHING",
                                    error);
        if (!sample)
            return false;
        for (int k = first; k <= last; ++k) {
            fill(k);
            sample->Bind(0, key);
            sample->Bind(1, k);
            sample->Bind(2, std::int64_t{rec.m_sampleTime[k]});
            sample->BindBlob(3, blob);
            if (!sample->Exec(error))
                return false;
        }
    }
    // Indices start at 0, so last + 1 samples. Example: a test holding 500 samples that gets
    // 100..199 again asks for 200, and CountSamples leaves it at 500.
    return CountSamples(key, last + 1, error);
}

bool CTestStore::CountSamples(std::int64_t key, int count, std::string* error) {
    // The CASE only ever raises the count.
    auto update = m_db->Prepare(
        "UPDATE tests SET samples = CASE WHEN samples < ? THEN ? ELSE samples END WHERE key = ?",
        error);
    if (!update)
        return false;
    update->Bind(0, count);
    update->Bind(1, count);
    update->Bind(2, key);
    return update->Exec(error);
}

bool CTestStore::CopySamples(platform::CCopyRows& rows, bool fresh, std::string* error) {
    // A fresh test goes straight into samples with no conflict handling.
    if (fresh)
        return m_db->CopyIn(
            "COPY samples (test, idx, elapsed, readings) FROM STDIN (FORMAT binary)", rows.Finish(),
            error);
    // The temporary table is made once per session and emptied at each commit by ON COMMIT DELETE
    // ROWS, so the COPY and the INSERT must share one transaction, as every caller here gives
    // them. SELECT * needs samples' columns to begin test, idx, elapsed, readings in this order.
    return m_db->Exec("CREATE TEMP TABLE IF NOT EXISTS incoming_samples (test BIGINT, idx "
                      "INTEGER, elapsed BIGINT, readings BYTEA) ON COMMIT DELETE ROWS",
                      error) &&
           m_db->CopyIn("COPY incoming_samples FROM STDIN (FORMAT binary)", rows.Finish(), error) &&
           m_db->Exec("INSERT INTO samples SELECT * FROM incoming_samples ON CONFLICT DO NOTHING",
                      error);
}

bool CTestStore::InTransaction(const std::function<bool()>& work, std::string* error) {
    // When Begin fails, work is never run.
    if (!m_db->Begin(error))
        return false;
    if (work() && m_db->Commit(error))
        return true;
    // On a failed step or a failed commit the work is rolled back; the rollback's own result is
    // ignored, and *error keeps the first reason.
    m_db->Rollback();
    return false;
}

bool CTestStore::AddRecording(const CRecordingStore& rec, int model, const CTestOrigin& origin,
                              std::string* id, bool* added, std::string* error) {
    *added = false;
    // The same recording is the same bytes of its file as this program writes it: a copy or a
    // renamed file is found again, a recording that went on is a new test.
    // Looked up inside the transaction: two programs adding the same file at once add it once.
    const std::string digest = RecordingDigest(rec, model, TestOf(origin));
    // A recording with m_lastIndex -1 clamps to 0, so at least sample 0 is stored.
    const int last = std::clamp(rec.m_lastIndex, 0, kMaxSamples - 1);
    bool found = false;
    std::string uuid;
    std::int64_t key = 0;
    if (!InTransaction(
            [&] {
                // A match writes the existing test's id straight to *id.
                if (!FindDigest(digest, id, &found, error))
                    return false;
                return found ||
                       (InsertTest(rec, model, origin, false, digest, &uuid, &key, error) &&
                        InsertSamples(key, rec, 0, last, true, error));
            },
            error))
        return false;
    // Found: true, with *id naming the test already there and *added left false.
    if (found)
        return true;
    *id = uuid;
    *added = true;
    return true;
}

bool CTestStore::BeginTest(const CRecordingStore& rec, int model, const CTestOrigin& origin,
                           std::string* id, std::string* error) {
    // The test is stored running and without a digest, with the samples it has so far, 0..last.
    const int last = std::clamp(rec.m_lastIndex, 0, kMaxSamples - 1);
    std::int64_t key = 0;
    return InTransaction(
        [&] {
            return InsertTest(rec, model, origin, true, "", id, &key, error) &&
                   InsertSamples(key, rec, 0, last, true, error);
        },
        error);
}

bool CTestStore::AddSamples(const std::string& id, const CRecordingStore& rec, int first, int last,
                            std::string* error) {
    // Only the bounds of the store are checked here. The samples go in as not fresh, since some of
    // the range may be stored already.
    if (first < 0 || last >= kMaxSamples || first > last) {
        *error = "samples " + std::to_string(first) + " to " + std::to_string(last) +
                 " lie outside the recording";
        return false;
    }
    std::int64_t key = 0;
    return InTransaction(
        [&] {
            return KeyOf(id, &key, error) && InsertSamples(key, rec, first, last, false, error);
        },
        error);
}

bool CTestStore::EndTest(const std::string& id, const CRecordingStore& rec, int model,
                         const std::string& ended, std::string* error) {
    // With no test given, the block stored at BeginTest is kept and judged.
    return EndTest(id, rec, model, ended, nullptr, error);
}

bool CTestStore::EndTest(const std::string& id, const CRecordingStore& rec, int model,
                         const std::string& ended, const CRecordedTest* test, std::string* error) {
    std::int64_t key = 0;
    return InTransaction(
        [&] {
            if (!KeyOf(id, &key, error))
                return false;
            // Without a test given, the one it began with stays, and is judged.
            std::optional<CRecordedTest> begun;
            // StoredTest fails only on an SQL error; a damaged block reads as none.
            if (!test && !StoredTest(key, &begun, error))
                return false;
            // The given test, otherwise the one stored, otherwise none.
            const CRecordedTest* kept = test ? test : begun ? &*begun : nullptr;
            // The finished recording's digest, with the test its file keeps, so that adding
            // that file later finds this test; unless the same recording is stored already.
            const std::string digest = RecordingDigest(rec, model, kept);
            std::string other;
            bool found = false;
            if (!FindDigest(digest, &other, &found, error))
                return false;
            // The header, names, setup and events as they are at the end: the report dialog,
            // the channel list and the test's notes may change them while the test runs.
            std::array<std::string, 6> header;
            for (int i = 0; i < 6; ++i)
                header[static_cast<std::size_t>(i)] = *HeaderFields(rec, i);
            std::optional<std::string> block;
            if (test)
                block = EncodeTestBlock(*test);
            const std::optional<std::string> verdict = VerdictOf(rec, kept);
            // The digest is stored NULL when another test already has this recording, so
            // FindDigest keeps finding only that one. It is kept when the match is this test
            // itself. The file column is left as it is; the block is replaced only when a test is
            // given.
            return SetEnd(key, ended,
                          found && other != id ? std::optional<std::string>()
                                               : std::optional<std::string>(digest),
                          header, std::nullopt, test ? &block : nullptr, verdict, error) &&
                   RenameChannels(
                       key, [&](int c) { return std::string_view(rec.m_channelName[c]); }, error);
        },
        error);
}

bool CTestStore::SetFile(const std::string& id, const std::string& file, std::string* error) {
    // An unknown id updates no row and is not an error.
    auto q = m_db->Prepare("UPDATE tests SET file = ? WHERE id = ?", error);
    if (!q)
        return false;
    q->Bind(0, std::string_view(file));
    q->Bind(1, std::string_view(id));
    return q->Exec(error);
}

bool CTestStore::List(std::vector<CStoredTest>* tests, std::string* error) {
    tests->clear();
    // Rows come by key, the order keys is filled in, which the channel walk below relies on.
    auto q = m_db->Prepare(std::string("SELECT ") + kTestListColumns +
                               ", ended, running, samples, verdict FROM tests ORDER BY key",
                           error);
    if (!q || !q->Exec(error))
        return false;
    std::vector<std::int64_t> keys;
    while (q->Next()) {
        CStoredTest t;
        std::int64_t key = 0;
        int p = ReadListedTest(*q, &key, &t);
        keys.push_back(key);
        // A NULL end reads as "".
        t.ended = q->IsNull(p) ? std::string() : q->Text(p);
        ++p;
        t.running = q->Int(p++) != 0;
        t.samples = static_cast<int>(q->Int(p++));
        if (!q->IsNull(p))
            t.verdict = q->Text(p);
        tests->push_back(std::move(t));
    }
    if (!q->Ended(error))
        return false;
    q.reset();
    auto used = m_db->Prepare("SELECT test, channel FROM channels WHERE used = 1 ORDER BY test, "
                              "channel",
                              error);
    if (!used || !used->Exec(error))
        return false;
    std::size_t i = 0;
    while (used->Next()) {
        const std::int64_t key = used->Int(0);
        // Both queries are ordered by key, so i only moves forward. Channel rows of keys not
        // listed are skipped, and a test with no used channel keeps an empty list.
        while (i < keys.size() && keys[i] < key)
            ++i;
        if (i < keys.size() && keys[i] == key)
            (*tests)[i].channels.push_back(static_cast<int>(used->Int(1)));
    }
    return used->Ended(error);
}

bool CTestStore::Load(const std::string& id, CRecordingStore& rec, int* model, std::string* error) {
    std::optional<CRecordedTest> ignored;
    return Load(id, rec, model, &ignored, error);
}

namespace {

// The test's row: its key, model, sample count, header fields and test block.
bool LoadTestRow(platform::CSqlDatabase& db, const std::string& id, CRecordingStore& rec,
                 std::int64_t* key, int* model, int* samples,
                 std::optional<CRecordedTest>* recorded, std::string* error) {
    // The column order fixes the indices used below: 0 key, 1 model, 2 samples, 3..8 header, 9
    // test_block.
    auto test = TestRow(db,
                        "key, model, samples, humidity, manufacturer, number, operator, type, "
                        "date, test_block",
                        id, error);
    if (!test)
        return false;
    *key = test->Int(0);
    *model = ModelOf(test->Text(1));
    *samples = static_cast<int>(test->Int(2));
    // Every write path stores at least sample 0, so a count below 1 is damage too.
    if (*model < 0 || *samples < 1 || *samples > kMaxSamples) {
        *error = "test " + id + " is damaged in the store (model or sample count)";
        return false;
    }
    for (int i = 0; i < 6; ++i)
        *const_cast<std::string*>(HeaderFields(rec, i)) = test->Text(3 + i);
    if (!test->IsNull(9)) {
        CRecordedTest block;
        CTestBlockProblem problem;
        if (!DecodeTestBlock(test->Blob(9), &block, &problem)) {
            *error = "test " + id + " is damaged in the store (test block: " + problem.text + ")";
            return false;
        }
        *recorded = std::move(block);
    }
    return true;
}

// The channels' names and use flags into rec; slotChannel[i] is the channel of the samples'
// slot i, and every slot below *slots has one.
bool LoadChannels(platform::CSqlDatabase& db, const std::string& id, std::int64_t key,
                  CRecordingStore& rec, int (&slotChannel)[kMaxChannels], int* slots,
                  std::string* error) {
    // Slots start at -1 so that a slot no channel claims can be found after the read.
    std::fill(std::begin(slotChannel), std::end(slotChannel), -1);
    *slots = 0;
    auto channel =
        db.Prepare("SELECT channel, name, used, slot FROM channels WHERE test = ?", error);
    if (!channel)
        return false;
    channel->Bind(0, key);
    if (!channel->Exec(error))
        return false;
    // Every channel starts as unused, so a channel with no row stays unused and hidden.
    for (int c = 0; c < kMaxChannels; ++c)
        rec.m_channelUsed[c] = rec.m_channelShown[c] = 0;
    while (channel->Next()) {
        const std::int64_t c = channel->Int(0) - 1;
        const std::int64_t slot = channel->IsNull(3) ? -1 : channel->Int(3);
        // A NULL slot reads as -1 and means the channel has no readings.
        if (c < 0 || c >= kMaxChannels || slot >= kMaxChannels) {
            *error =
                "test " + id + " is damaged in the store (channel " + std::to_string(c + 1) + ")";
            return false;
        }
        const auto ch = static_cast<int>(c);
        rec.m_channelName[ch] = channel->Text(1);
        rec.m_channelUsed[ch] = rec.m_channelShown[ch] = channel->Int(2) != 0;
        if (slot >= 0) {
            slotChannel[slot] = ch;
            *slots = std::max(*slots, static_cast<int>(slot) + 1);
        }
    }
    if (!channel->Ended(error))
        return false;
    // *slots is the highest slot plus one, and every slot below it needs a channel: slots 0 and 2
    // alone give 3 slots, and slot 1 is reported as damaged.
    for (int i = 0; i < *slots; ++i)
        if (slotChannel[i] < 0) {
            *error = "test " + id + " is damaged in the store (slot " + std::to_string(i) + ")";
            return false;
        }
    return true;
}

// All `samples` samples, in order and each with one reading per slot, into rec.
bool LoadSamples(platform::CSqlDatabase& db, const std::string& id, std::int64_t key, int samples,
                 const int (&slotChannel)[kMaxChannels], int slots, CRecordingStore& rec,
                 std::string* error) {
    auto sample =
        db.Prepare("SELECT idx, elapsed, readings FROM samples WHERE test = ? ORDER BY idx", error);
    if (!sample)
        return false;
    sample->Bind(0, key);
    if (!sample->Exec(error))
        return false;
    int next = 0;
    while (sample->Next()) {
        const std::string blob = sample->Blob(2);
        // Indices must run 0, 1, 2... without a gap or a repeat, no more than `samples` of them,
        // each blob exactly 4 bytes per slot.
        if (sample->Int(0) != next || next >= samples ||
            blob.size() != 4 * static_cast<std::size_t>(slots)) {
            *error =
                "test " + id + " is damaged in the store (sample " + std::to_string(next) + ")";
            return false;
        }
        // The elapsed value is narrowed to 32 bits.
        rec.m_sampleTime[next] = static_cast<std::int32_t>(sample->Int(1));
        for (int i = 0; i < slots; ++i)
            std::memcpy(&rec.Reading(slotChannel[i], next), blob.data() + 4 * i, 4);
        ++next;
    }
    if (!sample->Ended(error))
        return false;
    // Fewer rows than the test's count is damage as well.
    if (next != samples) {
        *error = "test " + id + " is damaged in the store (" + std::to_string(next) + " of " +
                 std::to_string(samples) + " samples)";
        return false;
    }
    return true;
}

} // namespace

bool CTestStore::Load(const std::string& id, CRecordingStore& rec, int* model,
                      std::optional<CRecordedTest>* recorded, std::string* error) {
    std::int64_t key = 0;
    int samples = 0;
    // Reset first, so a test without a block gives none. On failure rec may already hold part of
    // the test.
    recorded->reset();
    if (!LoadTestRow(*m_db, id, rec, &key, model, &samples, recorded, error))
        return false;
    int slotChannel[kMaxChannels];
    int slots = 0;
    if (!LoadChannels(*m_db, id, key, rec, slotChannel, &slots, error) ||
        !LoadSamples(*m_db, id, key, samples, slotChannel, slots, rec, error))
        return false;
    rec.m_lastIndex = samples - 1;
    rec.m_fileLoaded = 1;
    return true;
}

// A test's end: running no more, its end time, digest (NULL: another test has the recording),
// header and, when given, file and test block (a null block clears it).
bool CTestStore::SetEnd(std::int64_t key, const std::optional<std::string>& ended,
                        const std::optional<std::string>& digest,
                        const std::array<std::string, 6>& header,
                        const std::optional<std::string>& file,
                        const std::optional<std::string>* block,
                        const std::optional<std::string>& verdict, std::string* error) {
    // Optional clauses are appended, and the binds below follow the same order: end, digest,
    // verdict, six header fields, file, block, key.
    std::string sql =
        "UPDATE tests SET running = 0, ended = ?, digest = ?, verdict = ?, "
        "humidity = ?, manufacturer = ?, number = ?, operator = ?, type = ?, date = ?";
    if (file)
        sql += ", file = ?";
    // A null block pointer leaves test_block as it is; one pointing to nullopt sets it to NULL.
    if (block)
        sql += ", test_block = ?";
    auto end = m_db->Prepare(sql + " WHERE key = ?", error);
    if (!end)
        return false;
    int p = 0;
    if (ended)
        end->Bind(p++, std::string_view(*ended));
    else
        end->BindNull(p++);
    if (digest)
        end->Bind(p++, std::string_view(*digest));
    else
        end->BindNull(p++);
    BindOptional(*end, p++, verdict);
    for (const std::string& h : header)
        end->Bind(p++, std::string_view(h));
    if (file)
        end->Bind(p++, std::string_view(*file));
    if (block) {
        if (*block)
            end->BindBlob(p++, **block);
        else
            end->BindNull(p++);
    }
    end->Bind(p, key);
    return end->Exec(error);
}

bool CTestStore::RenameChannels(std::int64_t key, const std::function<std::string_view(int)>& name,
                                std::string* error) {
    // The name <> ? condition skips a channel whose name is unchanged; name(c) is called twice per
    // channel and must return the same text both times.
    auto q = m_db->Prepare(
        "UPDATE channels SET name = ? WHERE test = ? AND channel = ? AND name <> ?", error);
    if (!q)
        return false;
    for (int c = 0; c < kMaxChannels; ++c) {
        q->Bind(0, name(c));
        q->Bind(1, key);
        q->Bind(2, c + 1);
        q->Bind(3, name(c));
        if (!q->Exec(error))
            return false;
    }
    return true;
}

bool CTestStore::StoredTest(std::int64_t key, std::optional<CRecordedTest>* test,
                            std::string* error) {
    // A missing row and a damaged block both give none without an error, as does a NULL block;
    // only an SQL error fails.
    test->reset();
    auto q = m_db->Prepare("SELECT test_block FROM tests WHERE key = ?", error);
    if (!q)
        return false;
    q->Bind(0, key);
    if (!q->Exec(error))
        return false;
    if (q->Next() && !q->IsNull(0)) {
        CRecordedTest block;
        CTestBlockProblem problem;
        // A damaged block judges nothing; Load tells the damage.
        if (DecodeTestBlock(q->Blob(0), &block, &problem))
            *test = std::move(block);
    }
    return q->Ended(error);
}
