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

static_assert(std::endian::native == std::endian::little,
              "readings are kept as the little-endian words of the recording file");

namespace {

// The schema's version, in PRAGMA user_version: a store of a newer program is not touched.
// 2: tests.test_block. 3: tests.verdict.
constexpr int kSchemaVersion = 3;

// One row per sample, its readings a blob of 4-byte little-endian floats: channel 0 in slot 0
// (the recording file carries it always), then each other used channel in order. The bits are
// kept as they are (status codes, any pattern a file brought), a full recording is 65,530 rows
// instead of 4.2 million, and the view below gives one row per reading to whoever wants that.
const char* const kSchema[] = {
    R"(CREATE TABLE tests (
  key INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  model TEXT NOT NULL,
  groups INTEGER NOT NULL,
  interval_s INTEGER,
  humidity TEXT NOT NULL,
  manufacturer TEXT NOT NULL,
  number TEXT NOT NULL,
  operator TEXT NOT NULL,
  type TEXT NOT NULL,
  date TEXT NOT NULL,
  station TEXT NOT NULL,
  file TEXT NOT NULL,
  started TEXT NOT NULL,
  started_from TEXT NOT NULL CHECK (started_from IN ('clock', 'file')),
  ended TEXT,
  running INTEGER NOT NULL DEFAULT 0,
  samples INTEGER NOT NULL DEFAULT 0,
  digest TEXT UNIQUE,
  test_block BLOB,
  verdict TEXT CHECK (verdict IN ('pass', 'fail'))))",
    R"(CREATE TABLE channels (
  test INTEGER NOT NULL REFERENCES tests(key) ON DELETE CASCADE,
  channel INTEGER NOT NULL,
  name TEXT NOT NULL,
  used INTEGER NOT NULL,
  slot INTEGER,
  PRIMARY KEY (test, channel)) WITHOUT ROWID)",
    R"(CREATE TABLE samples (
  test INTEGER NOT NULL REFERENCES tests(key) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  elapsed INTEGER NOT NULL,
  readings BLOB NOT NULL,
  PRIMARY KEY (test, idx)) WITHOUT ROWID)",
    // 2^(e - 150) for the exponent field e of a float: the view needs no math functions.
    R"(CREATE TABLE float_scale (e INTEGER PRIMARY KEY, scale REAL NOT NULL))",
    // One row per (test, channel, time, value) of the used channels. A status code shows as the
    // number the program keeps for it (65533 for 7777 ...); a NaN as NULL.
    R"(CREATE VIEW readings AS
SELECT test, station, channel, name, idx, elapsed, time,
  CASE WHEN e = 255 THEN CASE WHEN m = 0 THEN sign * 1e999 END
       WHEN e = 0 THEN sign * m * 1.401298464324817e-45
       ELSE sign * (m + 8388608) * (SELECT scale FROM float_scale f WHERE f.e = w.e) END AS value
FROM (
  SELECT test, station, channel, name, idx, elapsed, time,
    CASE WHEN b3 >= 128 THEN -1 ELSE 1 END AS sign,
    (b3 % 128) * 2 + b2 / 128 AS e,
    (b2 % 128) * 65536 + b1 * 256 + b0 AS m
  FROM (
    SELECT test, station, channel, name, idx, elapsed, time,
      (instr('0123456789ABCDEF', substr(h, 1, 1)) - 1) * 16
        + instr('0123456789ABCDEF', substr(h, 2, 1)) - 1 AS b0,
      (instr('0123456789ABCDEF', substr(h, 3, 1)) - 1) * 16
        + instr('0123456789ABCDEF', substr(h, 4, 1)) - 1 AS b1,
      (instr('0123456789ABCDEF', substr(h, 5, 1)) - 1) * 16
        + instr('0123456789ABCDEF', substr(h, 6, 1)) - 1 AS b2,
      (instr('0123456789ABCDEF', substr(h, 7, 1)) - 1) * 16
        + instr('0123456789ABCDEF', substr(h, 8, 1)) - 1 AS b3
    FROM (
      SELECT t.id AS test, t.station AS station, c.channel AS channel, c.name AS name,
        s.idx AS idx, s.elapsed AS elapsed,
        datetime(t.started, '+' || s.elapsed || ' seconds') AS time,
        hex(substr(s.readings, 4 * c.slot + 1, 4)) AS h
      FROM samples s JOIN tests t ON t.key = s.test
        JOIN channels c ON c.test = s.test AND c.used = 1))) w)",
};

// The same tables on PostgreSQL: keys by identity, blobs as bytea, the schema's version and the
// server's own UUID (how a station tells which server it has copied to) in qmx_schema.
const char* const kPgSchema[] = {
    R"(CREATE TABLE qmx_schema (version INTEGER NOT NULL, server TEXT NOT NULL))",
    R"(CREATE TABLE tests (
  key BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  model TEXT NOT NULL,
  groups INTEGER NOT NULL,
  interval_s INTEGER,
  humidity TEXT NOT NULL,
  manufacturer TEXT NOT NULL,
  number TEXT NOT NULL,
  operator TEXT NOT NULL,
  type TEXT NOT NULL,
  date TEXT NOT NULL,
  station TEXT NOT NULL,
  file TEXT NOT NULL,
  started TEXT NOT NULL,
  started_from TEXT NOT NULL CHECK (started_from IN ('clock', 'file')),
  ended TEXT,
  running INTEGER NOT NULL DEFAULT 0,
  samples INTEGER NOT NULL DEFAULT 0,
  digest TEXT UNIQUE,
  test_block BYTEA,
  verdict TEXT CHECK (verdict IN ('pass', 'fail'))))",
    R"(CREATE TABLE channels (
  test BIGINT NOT NULL REFERENCES tests(key) ON DELETE CASCADE,
  channel INTEGER NOT NULL,
  name TEXT NOT NULL,
  used INTEGER NOT NULL,
  slot INTEGER,
  PRIMARY KEY (test, channel)))",
    R"(CREATE TABLE samples (
  test BIGINT NOT NULL REFERENCES tests(key) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  elapsed BIGINT NOT NULL,
  readings BYTEA NOT NULL,
  PRIMARY KEY (test, idx)))",
    // The reading in a slot of a sample's blob; a NaN as NULL.
    R"(CREATE FUNCTION qmx_reading(r BYTEA, slot INTEGER) RETURNS DOUBLE PRECISION
LANGUAGE sql IMMUTABLE STRICT AS $$
SELECT CASE WHEN e = 255 THEN CASE WHEN m = 0 THEN sgn * 'Infinity'::float8 END
            WHEN e = 0 THEN sgn * m * 1.401298464324817e-45::float8
            ELSE sgn * (m + 8388608) * power(2::float8, e - 150) END
FROM (SELECT CASE WHEN b3 >= 128 THEN -1 ELSE 1 END AS sgn,
        (b3 % 128) * 2 + b2 / 128 AS e, (b2 % 128) * 65536 + b1 * 256 + b0 AS m
      FROM (SELECT get_byte(r, 4 * slot) AS b0, get_byte(r, 4 * slot + 1) AS b1,
              get_byte(r, 4 * slot + 2) AS b2, get_byte(r, 4 * slot + 3) AS b3) b) w
$$)",
    R"(CREATE VIEW readings AS
SELECT t.id AS test, t.station, c.channel, c.name, s.idx, s.elapsed,
  t.started::timestamptz + s.elapsed * interval '1 second' AS time,
  qmx_reading(s.readings, c.slot) AS value
FROM samples s JOIN tests t ON t.key = s.test
  JOIN channels c ON c.test = s.test AND c.used = 1)",
};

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
    for (std::size_t p = out.find("password="); p != std::string::npos;
         p = out.find("password=", p + 1)) {
        const std::size_t end = out.find_first_of("& ", p);
        out.replace(p + 9, (end == std::string::npos ? out.size() : end) - p - 9, "***");
    }
    return out;
}

std::string ModelName(int model) { return ModelTag(model); }

int ModelOf(const std::string& tag) {
    for (int m : {kModelQM1, kModelQM2, kModelQMX})
        if (tag == ModelTag(m))
            return m;
    return -1;
}

const std::string* HeaderFields(const CRecordingStore& s, int i) {
    const std::string* fields[6] = {&s.m_humidity,     &s.m_manufacturer,   &s.m_instrumentNumber,
                                    &s.m_operatorName, &s.m_instrumentType, &s.m_testDate};
    return fields[i];
}

// The channels a sample's blob carries, slot by slot.
int Slots(const CRecordingStore& s, int* channel) {
    int n = 0;
    channel[n++] = 0;
    for (int c = 1; c < kMaxChannels; ++c)
        if (s.m_channelUsed[c])
            channel[n++] = c;
    return n;
}

} // namespace

std::string DefaultStoreUrl() {
    return "sqlite:" + platform::UserDataDirectory() + "/qmx/tests.sqlite";
}

std::string IsoLocalTime(std::int64_t unixSeconds) {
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
    if (iso.size() >= 5)
        iso.insert(iso.size() - 2, ":");
    return iso;
}

CTestStore::CTestStore(std::unique_ptr<platform::CSqlDatabase> db) : m_db(std::move(db)) {}
CTestStore::~CTestStore() = default;

std::unique_ptr<CTestStore> CTestStore::Open(const std::string& url, std::string* error,
                                             StoreFault* fault, bool mayCreate) {
    *fault = StoreFault::kBadUrl;
    if (StartsWith(url, "postgresql://") || StartsWith(url, "postgres://")) {
        *fault = StoreFault::kCannotOpen;
        std::string why;
        auto db = platform::CSqlDatabase::OpenPostgres(url, &why);
        if (db) {
            std::unique_ptr<CTestStore> store(new CTestStore(std::move(db)));
            if (store->PreparePostgres(mayCreate, &why)) {
                *fault = StoreFault::kNone;
                return store;
            }
        } else {
            *fault = StoreFault::kUnreachable;
        }
        *error = "store " + Shown(url) + ": " + why;
        return nullptr;
    }
    if (!StartsWith(url, "sqlite:")) {
        *error = "store " + Shown(url) +
                 ": unknown kind of store URL (sqlite:PATH or postgresql://HOST/DB)";
        return nullptr;
    }
    const std::string path = url.substr(7);
    if (path.empty()) {
        *error = "store " + url + ": no file after sqlite:";
        return nullptr;
    }
    *fault = StoreFault::kCannotOpen;
    std::error_code ec;
    if (!mayCreate && !std::filesystem::exists(path, ec)) {
        *error = "store " + url + ": no store at " + path;
        return nullptr;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && !platform::CreateDirectories(folder)) {
        *error = "store " + url + ": cannot make the folder " + folder;
        return nullptr;
    }
    std::string why;
    std::unique_ptr<platform::CSqlDatabase> db = platform::CSqlDatabase::OpenSqlite(path, &why);
    std::unique_ptr<CTestStore> store;
    if (db) {
        store.reset(new CTestStore(std::move(db)));
        if (store->PrepareSqlite(&why)) {
            *fault = StoreFault::kNone;
            return store;
        }
    }
    *error = "store " + url + ": " + why;
    return nullptr;
}

// The schema made on first use, then WAL and foreign keys; a database of another kind or of a
// newer schema is refused untouched. The look and the making are one write transaction, so two
// programs opening a new store at once make it once.
bool CTestStore::PrepareSqlite(std::string* error) {
    std::string e;
    if (!m_db->Begin(&e)) {
        *error = "no SQLite database (" + e + ")";
        return false;
    }
    const auto refuse = [&](const std::string& why) {
        m_db->Rollback();
        *error = why;
        return false;
    };
    std::int64_t found = 0, tables = 0;
    {
        auto version = m_db->Prepare("PRAGMA user_version", &e);
        if (!version || !version->Exec(&e) || !version->Next())
            return refuse("no SQLite database (" + e + ")");
        found = version->Int(0);
        auto count = m_db->Prepare("SELECT count(*) FROM sqlite_schema", &e);
        if (!count || !count->Exec(&e) || !count->Next())
            return refuse("no SQLite database (" + e + ")");
        tables = count->Int(0);
    }
    if (found > kSchemaVersion)
        return refuse("made by a newer program (schema " + std::to_string(found) + ")");
    if (found == 0 && tables != 0)
        return refuse("a database of something else, not a store of tests");
    bool ok = true;
    if (found == 0) {
        for (const char* sql : kSchema)
            ok = ok && m_db->Exec(sql, &e);
        auto scale = ok ? m_db->Prepare("INSERT INTO float_scale VALUES (?, ?)", &e) : nullptr;
        ok = ok && scale;
        for (int x = 0; ok && x < 256; ++x) {
            scale->Bind(0, x);
            scale->Bind(1, std::ldexp(1.0, x - 150));
            ok = scale->Exec(&e);
        }
        ok = ok && m_db->Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion), &e);
        if (!ok)
            return refuse("cannot make the schema (" + e + ")");
    } else if (found < kSchemaVersion) {
        // A version-1 store lacks the rise test's block; its digests stay right, as a recording
        // without a block has the same bytes either way.
        if ((found == 1 && !m_db->Exec("ALTER TABLE tests ADD COLUMN test_block BLOB", &e)) ||
            !m_db->Exec("ALTER TABLE tests ADD COLUMN verdict TEXT CHECK (verdict IN ('pass', "
                        "'fail'))",
                        &e) ||
            !FillVerdicts(&e) ||
            !m_db->Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion), &e))
            return refuse("cannot upgrade the schema (" + e + ")");
    }
    // What each server has of each test, by the server's UUID (never its URL: it may carry a
    // password). Kept apart from the schema's version: only a copying station has rows in it.
    if (!m_db->Exec("CREATE TABLE IF NOT EXISTS copies (server TEXT NOT NULL, test TEXT NOT NULL, "
                    "samples INTEGER NOT NULL, ended INTEGER NOT NULL, PRIMARY KEY (server, test)) "
                    "WITHOUT ROWID",
                    &e))
        return refuse("cannot make the schema (" + e + ")");
    if (!m_db->Commit(&e))
        return refuse("cannot make the schema (" + e + ")");
    // Readers (sqlite3, pandas, the archive) work while a writer appends.
    if (!m_db->Exec("PRAGMA journal_mode=WAL", &e) || !m_db->Exec("PRAGMA foreign_keys=ON", &e)) {
        *error = e;
        return false;
    }
    return true;
}

// The schema made on first use in one transaction under the writers' lock, so two stations
// meeting a new database at once make it once; a schema of a newer program, or tables of this
// name that are not a store of tests, are refused untouched.
bool CTestStore::PreparePostgres(bool mayCreate, std::string* error) {
    std::string e;
    if (!m_db->Begin(&e)) {
        *error = e;
        return false;
    }
    const auto refuse = [&](const std::string& why) {
        m_db->Rollback();
        *error = why;
        return false;
    };
    std::int64_t version = 0, ours = 0;
    {
        auto look = m_db->Prepare(
            "SELECT to_regclass('qmx_schema') IS NOT NULL, to_regclass('tests') IS NOT NULL OR "
            "to_regclass('samples') IS NOT NULL OR to_regclass('channels') IS NOT NULL",
            &e);
        if (!look || !look->Exec(&e) || !look->Next())
            return refuse(e);
        const bool hasSchema = look->Text(0) == "t";
        const bool hasTables = look->Text(1) == "t";
        if (!hasSchema && hasTables)
            return refuse("a database of something else, not a store of tests");
        if (hasSchema) {
            auto v = m_db->Prepare("SELECT version, server FROM qmx_schema", &e);
            if (!v || !v->Exec(&e) || !v->Next())
                return refuse("a damaged store of tests (" + (e.empty() ? "no version" : e) + ")");
            version = v->Int(0);
            m_serverId = v->Text(1);
            ours = 1;
        }
    }
    if (version > kSchemaVersion)
        return refuse("made by a newer program (schema " + std::to_string(version) + ")");
    // Under the writers' lock: two stations meeting an old schema upgrade it once.
    if (ours && version < kSchemaVersion) {
        if ((version < 2 && !m_db->Exec("ALTER TABLE tests ADD COLUMN test_block BYTEA", &e)) ||
            !m_db->Exec("ALTER TABLE tests ADD COLUMN verdict TEXT CHECK (verdict IN ('pass', "
                        "'fail'))",
                        &e) ||
            !FillVerdicts(&e) ||
            !m_db->Exec("UPDATE qmx_schema SET version = " + std::to_string(kSchemaVersion), &e))
            return refuse("cannot upgrade the schema (" + e + ")");
    }
    if (!ours) {
        if (!mayCreate)
            return refuse("no store of tests in this database");
        bool ok = true;
        for (const char* sql : kPgSchema)
            ok = ok && m_db->Exec(sql, &e);
        m_serverId = platform::NewUuid();
        auto mark = ok ? m_db->Prepare("INSERT INTO qmx_schema VALUES (?, ?)", &e) : nullptr;
        ok = ok && mark;
        if (ok) {
            mark->Bind(0, kSchemaVersion);
            mark->Bind(1, std::string_view(m_serverId));
            ok = mark->Exec(&e);
        }
        if (!ok)
            return refuse("cannot make the schema (" + e + ")");
    }
    if (!m_db->Commit(&e))
        return refuse("cannot make the schema (" + e + ")");
    return true;
}

namespace {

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

void BindOptional(platform::CSqlStatement& q, int p, const std::optional<std::string>& text) {
    if (text)
        q.Bind(p, std::string_view(*text));
    else
        q.BindNull(p);
}

} // namespace

bool CTestStore::FindDigest(const std::string& digest, std::string* id, bool* found,
                            std::string* error) {
    *found = false;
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
    auto q = m_db->Prepare("SELECT key FROM tests WHERE id = ?", error);
    if (!q)
        return false;
    q->Bind(0, std::string_view(id));
    if (!q->Exec(error))
        return false;
    if (!q->Next()) {
        *error = "no test " + id + " in the store";
        return false;
    }
    *key = q->Int(0);
    return true;
}

// The test's row and its 64 channels, inside the caller's transaction.
bool CTestStore::InsertTest(const CRecordingStore& rec, int model, const CTestOrigin& origin,
                            bool running, const std::string& digest, std::string* id,
                            std::int64_t* key, std::string* error) {
    *id = origin.id.empty() ? platform::NewUuid() : origin.id;
    {
        auto test = m_db->Prepare(
            "INSERT INTO tests (id, model, groups, interval_s, humidity, manufacturer, number, "
            "operator, type, date, station, file, started, started_from, ended, running, samples, "
            "digest, test_block, verdict) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?) RETURNING key",
            error);
        if (!test)
            return false;
        int p = 0;
        test->Bind(p++, std::string_view(*id));
        test->Bind(p++, std::string_view(ModelName(model)));
        test->Bind(p++, std::max(UsedGroupCount(rec), 1));
        if (origin.intervalSeconds)
            test->Bind(p++, *origin.intervalSeconds);
        else
            test->BindNull(p++);
        for (int i = 0; i < 6; ++i)
            test->Bind(p++, std::string_view(*HeaderFields(rec, i)));
        test->Bind(
            p++, std::string_view(origin.station.empty() ? platform::HostName() : origin.station));
        test->Bind(p++, std::string_view(origin.file));
        test->Bind(p++, std::string_view(origin.started));
        test->Bind(p++, std::string_view(origin.startedFromClock ? "clock" : "file"));
        if (origin.ended.empty())
            test->BindNull(p++);
        else
            test->Bind(p++, std::string_view(origin.ended));
        test->Bind(p++, running ? 1 : 0);
        test->Bind(p++, 0);
        if (digest.empty())
            test->BindNull(p++);
        else
            test->Bind(p++, std::string_view(digest));
        if (origin.test)
            test->BindBlob(p++, EncodeTestBlock(*origin.test));
        else
            test->BindNull(p++);
        // A running test has none yet: its limits may still be crossed.
        BindOptional(*test, p++, running ? std::nullopt : VerdictOf(rec, TestOf(origin)));
        if (!test->Exec(error) || !test->Next())
            return false;
        *key = test->Int(0);
    }
    int slotChannel[kMaxChannels];
    const int slots = Slots(rec, slotChannel);
    int slotOf[kMaxChannels];
    std::fill(std::begin(slotOf), std::end(slotOf), -1);
    for (int i = 0; i < slots; ++i)
        slotOf[slotChannel[i]] = i;
    auto channel = m_db->Prepare(
        "INSERT INTO channels (test, channel, name, used, slot) VALUES (?, ?, ?, ?, ?)", error);
    if (!channel)
        return false;
    for (int c = 0; c < kMaxChannels; ++c) {
        channel->Bind(0, *key);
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

// Samples first..last of rec, inside the caller's transaction; a sample already there stays as
// it is. The test's sample count follows the highest index stored. A new test's samples go to
// PostgreSQL by COPY; those of a test that may have some already through a table of the
// session, then into samples past the ones there.
bool CTestStore::InsertSamples(std::int64_t key, const CRecordingStore& rec, int first, int last,
                               bool fresh, std::string* error) {
    int slotChannel[kMaxChannels];
    const int slots = Slots(rec, slotChannel);
    std::string blob(4 * static_cast<std::size_t>(slots), '\0');
    const auto fill = [&](int k) {
        for (int i = 0; i < slots; ++i) {
            const float value = rec.Reading(slotChannel[i], k);
            std::memcpy(blob.data() + 4 * i, &value, 4);
        }
    };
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
    return CountSamples(key, last + 1, error);
}

bool CTestStore::CountSamples(std::int64_t key, int count, std::string* error) {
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
    if (fresh)
        return m_db->CopyIn(
            "COPY samples (test, idx, elapsed, readings) FROM STDIN (FORMAT binary)", rows.Finish(),
            error);
    return m_db->Exec("CREATE TEMP TABLE IF NOT EXISTS incoming_samples (test BIGINT, idx "
                      "INTEGER, elapsed BIGINT, readings BYTEA) ON COMMIT DELETE ROWS",
                      error) &&
           m_db->CopyIn("COPY incoming_samples FROM STDIN (FORMAT binary)", rows.Finish(), error) &&
           m_db->Exec("INSERT INTO samples SELECT * FROM incoming_samples ON CONFLICT DO NOTHING",
                      error);
}

bool CTestStore::InTransaction(const std::function<bool()>& work, std::string* error) {
    if (!m_db->Begin(error))
        return false;
    if (work() && m_db->Commit(error))
        return true;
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
    const int last = std::clamp(rec.m_lastIndex, 0, kMaxSamples - 1);
    bool found = false;
    std::string uuid;
    std::int64_t key = 0;
    if (!InTransaction(
            [&] {
                if (!FindDigest(digest, id, &found, error))
                    return false;
                return found ||
                       (InsertTest(rec, model, origin, false, digest, &uuid, &key, error) &&
                        InsertSamples(key, rec, 0, last, true, error));
            },
            error))
        return false;
    if (found)
        return true;
    *id = uuid;
    *added = true;
    return true;
}

bool CTestStore::BeginTest(const CRecordingStore& rec, int model, const CTestOrigin& origin,
                           std::string* id, std::string* error) {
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
            if (!test && !StoredTest(key, &begun, error))
                return false;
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
    auto q = m_db->Prepare("UPDATE tests SET file = ? WHERE id = ?", error);
    if (!q)
        return false;
    q->Bind(0, std::string_view(file));
    q->Bind(1, std::string_view(id));
    return q->Exec(error);
}

bool CTestStore::List(std::vector<CStoredTest>* tests, std::string* error) {
    tests->clear();
    auto q = m_db->Prepare(
        "SELECT key, id, model, groups, interval_s, humidity, manufacturer, number, operator, "
        "type, date, station, file, started, ended, running, samples, verdict FROM tests ORDER "
        "BY key",
        error);
    if (!q || !q->Exec(error))
        return false;
    std::vector<std::int64_t> keys;
    while (q->Next()) {
        CStoredTest t;
        int p = 0;
        keys.push_back(q->Int(p++));
        t.id = q->Text(p++);
        t.model = q->Text(p++);
        t.groups = static_cast<int>(q->Int(p++));
        if (!q->IsNull(p))
            t.intervalSeconds = static_cast<int>(q->Int(p));
        ++p;
        for (std::string& h : t.header)
            h = q->Text(p++);
        t.station = q->Text(p++);
        t.file = q->Text(p++);
        t.started = q->Text(p++);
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

bool CTestStore::Load(const std::string& id, CRecordingStore& rec, int* model,
                      std::optional<CRecordedTest>* recorded, std::string* error) {
    std::int64_t key = 0;
    int samples = 0;
    recorded->reset();
    {
        auto test = m_db->Prepare("SELECT key, model, samples, humidity, manufacturer, number, "
                                  "operator, type, date, test_block FROM tests WHERE id = ?",
                                  error);
        if (!test)
            return false;
        test->Bind(0, std::string_view(id));
        if (!test->Exec(error))
            return false;
        if (!test->Next()) {
            *error = "no test " + id + " in the store";
            return false;
        }
        key = test->Int(0);
        *model = ModelOf(test->Text(1));
        samples = static_cast<int>(test->Int(2));
        if (*model < 0 || samples < 1 || samples > kMaxSamples) {
            *error = "test " + id + " is damaged in the store (model or sample count)";
            return false;
        }
        for (int i = 0; i < 6; ++i)
            *const_cast<std::string*>(HeaderFields(rec, i)) = test->Text(3 + i);
        if (!test->IsNull(9)) {
            CRecordedTest block;
            CTestBlockProblem problem;
            if (!DecodeTestBlock(test->Blob(9), &block, &problem)) {
                *error =
                    "test " + id + " is damaged in the store (test block: " + problem.text + ")";
                return false;
            }
            *recorded = std::move(block);
        }
    }
    int slotChannel[kMaxChannels];
    std::fill(std::begin(slotChannel), std::end(slotChannel), -1);
    int slots = 0;
    {
        auto channel =
            m_db->Prepare("SELECT channel, name, used, slot FROM channels WHERE test = ?", error);
        if (!channel)
            return false;
        channel->Bind(0, key);
        if (!channel->Exec(error))
            return false;
        for (int c = 0; c < kMaxChannels; ++c)
            rec.m_channelUsed[c] = rec.m_channelShown[c] = 0;
        while (channel->Next()) {
            const std::int64_t c = channel->Int(0) - 1;
            const std::int64_t slot = channel->IsNull(3) ? -1 : channel->Int(3);
            if (c < 0 || c >= kMaxChannels || slot >= kMaxChannels) {
                *error = "test " + id + " is damaged in the store (channel " +
                         std::to_string(c + 1) + ")";
                return false;
            }
            const auto ch = static_cast<int>(c);
            rec.m_channelName[ch] = channel->Text(1);
            rec.m_channelUsed[ch] = rec.m_channelShown[ch] = channel->Int(2) != 0;
            if (slot >= 0) {
                slotChannel[slot] = ch;
                slots = std::max(slots, static_cast<int>(slot) + 1);
            }
        }
        if (!channel->Ended(error))
            return false;
    }
    for (int i = 0; i < slots; ++i)
        if (slotChannel[i] < 0) {
            *error = "test " + id + " is damaged in the store (slot " + std::to_string(i) + ")";
            return false;
        }
    auto sample = m_db->Prepare(
        "SELECT idx, elapsed, readings FROM samples WHERE test = ? ORDER BY idx", error);
    if (!sample)
        return false;
    sample->Bind(0, key);
    if (!sample->Exec(error))
        return false;
    int next = 0;
    while (sample->Next()) {
        const std::string blob = sample->Blob(2);
        if (sample->Int(0) != next || next >= samples ||
            blob.size() != 4 * static_cast<std::size_t>(slots)) {
            *error =
                "test " + id + " is damaged in the store (sample " + std::to_string(next) + ")";
            return false;
        }
        rec.m_sampleTime[next] = static_cast<std::int32_t>(sample->Int(1));
        for (int i = 0; i < slots; ++i)
            std::memcpy(&rec.Reading(slotChannel[i], next), blob.data() + 4 * i, 4);
        ++next;
    }
    if (!sample->Ended(error))
        return false;
    if (next != samples) {
        *error = "test " + id + " is damaged in the store (" + std::to_string(next) + " of " +
                 std::to_string(samples) + " samples)";
        return false;
    }
    rec.m_lastIndex = samples - 1;
    rec.m_fileLoaded = 1;
    return true;
}

// --- the copy to a server ---

bool CTestStore::Pending(const std::string& server, std::vector<CCopyState>* tests,
                         std::int64_t* waiting, std::string* error) {
    tests->clear();
    *waiting = 0;
    // Before a server is known, what any server has counts: the last one is the likely one.
    auto q = m_db->Prepare(
        "SELECT t.id, t.samples, t.running, coalesce(c.samples, 0), coalesce(c.ended, 0) FROM "
        "tests t LEFT JOIN (SELECT test, max(samples) AS samples, max(ended) AS ended FROM copies "
        "WHERE server = ? OR ? = '' GROUP BY test) c ON c.test = t.id WHERE c.test IS NULL OR "
        "c.samples < t.samples OR (t.running = 0 AND c.ended = 0) ORDER BY t.key",
        error);
    if (!q)
        return false;
    q->Bind(0, std::string_view(server));
    q->Bind(1, std::string_view(server));
    if (!q->Exec(error))
        return false;
    while (q->Next()) {
        CCopyState t;
        t.id = q->Text(0);
        t.samples = static_cast<int>(q->Int(1));
        t.ended = q->Int(2) == 0;
        t.copied = static_cast<int>(q->Int(3));
        t.endCopied = q->Int(4) != 0;
        *waiting += std::max(0, t.samples - t.copied);
        tests->push_back(std::move(t));
    }
    return q->Ended(error);
}

bool CTestStore::ReadTest(const std::string& id, CTestRow* row, std::string* error) {
    std::int64_t key = 0;
    {
        auto q = m_db->Prepare(
            "SELECT key, model, groups, interval_s, humidity, manufacturer, number, operator, "
            "type, date, station, file, started, started_from, ended, running, samples, digest, "
            "test_block, verdict FROM tests WHERE id = ?",
            error);
        if (!q)
            return false;
        q->Bind(0, std::string_view(id));
        if (!q->Exec(error))
            return false;
        if (!q->Next()) {
            *error = q->Ended(error) ? "no test " + id + " in the store" : *error;
            return false;
        }
        int p = 0;
        key = q->Int(p++);
        row->id = id;
        row->model = q->Text(p++);
        row->groups = static_cast<int>(q->Int(p++));
        row->intervalSeconds.reset();
        if (!q->IsNull(p))
            row->intervalSeconds = static_cast<int>(q->Int(p));
        ++p;
        for (std::string& h : row->header)
            h = q->Text(p++);
        row->station = q->Text(p++);
        row->file = q->Text(p++);
        row->started = q->Text(p++);
        row->startedFrom = q->Text(p++);
        const auto optional = [&](int column) {
            return q->IsNull(column) ? std::optional<std::string>() : q->Text(column);
        };
        row->ended = optional(p++);
        row->running = q->Int(p++) != 0;
        row->samples = static_cast<int>(q->Int(p++));
        row->digest = optional(p++);
        row->testBlock =
            q->IsNull(p) ? std::optional<std::string>() : std::optional<std::string>(q->Blob(p));
        ++p;
        row->verdict = optional(p++);
    }
    auto c = m_db->Prepare("SELECT channel, name, used, slot FROM channels WHERE test = ?", error);
    if (!c)
        return false;
    c->Bind(0, key);
    if (!c->Exec(error))
        return false;
    while (c->Next()) {
        const std::int64_t channel = c->Int(0) - 1;
        if (channel < 0 || channel >= kMaxChannels)
            continue;
        CTestRow::Channel& to = row->channels[static_cast<std::size_t>(channel)];
        to.name = c->Text(1);
        to.used = c->Int(2) != 0;
        to.slot.reset();
        if (!c->IsNull(3))
            to.slot = static_cast<int>(c->Int(3));
    }
    return c->Ended(error);
}

bool CTestStore::ReadSamples(const std::string& id, int first, int count,
                             std::vector<CSampleRow>* rows, std::string* error) {
    rows->clear();
    auto q = m_db->Prepare("SELECT s.idx, s.elapsed, s.readings FROM samples s JOIN tests t ON "
                           "t.key = s.test WHERE t.id = ? AND s.idx >= ? AND s.idx < ? ORDER BY "
                           "s.idx",
                           error);
    if (!q)
        return false;
    q->Bind(0, std::string_view(id));
    q->Bind(1, first);
    q->Bind(2, std::int64_t{first} + count);
    if (!q->Exec(error))
        return false;
    while (q->Next())
        rows->push_back({static_cast<int>(q->Int(0)), q->Int(1), q->Blob(2)});
    return q->Ended(error);
}

bool CTestStore::MarkCopied(const std::string& server, const std::string& id, int copied,
                            bool ended, std::string* error) {
    return InTransaction(
        [&] {
            auto q = m_db->Prepare(
                // Never back: a second copier of this store may note an older piece later.
                "INSERT INTO copies (server, test, samples, ended) VALUES (?, ?, ?, ?) ON "
                "CONFLICT (server, test) DO UPDATE SET samples = max(samples, excluded.samples), "
                "ended = max(ended, excluded.ended)",
                error);
            if (!q)
                return false;
            q->Bind(0, std::string_view(server));
            q->Bind(1, std::string_view(id));
            q->Bind(2, copied);
            q->Bind(3, ended ? 1 : 0);
            return q->Exec(error);
        },
        error);
}

// A test's end: running no more, its end time, digest (NULL: another test has the recording),
// header and, when given, file and test block (a null block clears it).
bool CTestStore::SetEnd(std::int64_t key, const std::optional<std::string>& ended,
                        const std::optional<std::string>& digest,
                        const std::array<std::string, 6>& header,
                        const std::optional<std::string>& file,
                        const std::optional<std::string>* block,
                        const std::optional<std::string>& verdict, std::string* error) {
    std::string sql =
        "UPDATE tests SET running = 0, ended = ?, digest = ?, verdict = ?, "
        "humidity = ?, manufacturer = ?, number = ?, operator = ?, type = ?, date = ?";
    if (file)
        sql += ", file = ?";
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

bool CTestStore::PutTest(const CTestRow& row, const std::vector<CSampleRow>& samples, bool last,
                         bool* skipped, std::string* error) {
    *skipped = false;
    return InTransaction(
        [&] {
            std::int64_t key = 0;
            bool fresh = false;
            {
                auto q = m_db->Prepare("SELECT key FROM tests WHERE id = ?", error);
                if (!q)
                    return false;
                q->Bind(0, std::string_view(row.id));
                if (!q->Exec(error))
                    return false;
                if (q->Next())
                    key = q->Int(0);
                else
                    fresh = true;
            }
            if (fresh && row.digest) {
                std::string other;
                bool found = false;
                if (!FindDigest(*row.digest, &other, &found, error))
                    return false;
                if (found) { // the same recording, added at another station
                    *skipped = true;
                    return true;
                }
            }
            if (fresh && !InsertRow(row, &key, error))
                return false;
            if (!samples.empty()) {
                if (m_db->Dialect() == platform::SqlDialect::kPostgres) {
                    platform::CCopyRows rows;
                    for (const CSampleRow& r : samples) {
                        rows.Row(4);
                        rows.Int64(key);
                        rows.Int32(r.idx);
                        rows.Int64(r.elapsed);
                        rows.Bytes(r.readings);
                    }
                    if (!CopySamples(rows, fresh, error))
                        return false;
                } else {
                    auto q = m_db->Prepare("INSERT INTO samples (test, idx, elapsed, readings) "
                                           "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                                           error);
                    if (!q)
                        return false;
                    for (const CSampleRow& r : samples) {
                        q->Bind(0, key);
                        q->Bind(1, r.idx);
                        q->Bind(2, r.elapsed);
                        q->BindBlob(3, r.readings);
                        if (!q->Exec(error))
                            return false;
                    }
                }
                if (!CountSamples(key, samples.back().idx + 1, error))
                    return false;
            }
            if (!last)
                return true;
            // The end, once every sample is there; a digest another test has stays with it.
            std::string other;
            bool found = false;
            if (row.digest && !FindDigest(*row.digest, &other, &found, error))
                return false;
            // With the header, file and names the station ended it with.
            return SetEnd(key, row.ended,
                          row.digest && (!found || other == row.id) ? row.digest
                                                                    : std::optional<std::string>(),
                          row.header, row.file, &row.testBlock, row.verdict, error) &&
                   RenameChannels(
                       key,
                       [&](int c) {
                           return std::string_view(row.channels[static_cast<std::size_t>(c)].name);
                       },
                       error);
        },
        error);
}

// A copied test's row, running and without digest until its last piece, and its channels.
bool CTestStore::InsertRow(const CTestRow& row, std::int64_t* key, std::string* error) {
    {
        auto test = m_db->Prepare(
            "INSERT INTO tests (id, model, groups, interval_s, humidity, manufacturer, number, "
            "operator, type, date, station, file, started, started_from, ended, running, samples, "
            "digest, test_block) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, 1, 0, "
            "NULL, ?) RETURNING key",
            error);
        if (!test)
            return false;
        int p = 0;
        test->Bind(p++, std::string_view(row.id));
        test->Bind(p++, std::string_view(row.model));
        test->Bind(p++, row.groups);
        if (row.intervalSeconds)
            test->Bind(p++, *row.intervalSeconds);
        else
            test->BindNull(p++);
        for (const std::string& h : row.header)
            test->Bind(p++, std::string_view(h));
        test->Bind(p++, std::string_view(row.station));
        test->Bind(p++, std::string_view(row.file));
        test->Bind(p++, std::string_view(row.started));
        test->Bind(p++, std::string_view(row.startedFrom));
        if (row.testBlock)
            test->BindBlob(p++, *row.testBlock);
        else
            test->BindNull(p++);
        if (!test->Exec(error) || !test->Next())
            return false;
        *key = test->Int(0);
    }
    auto channel = m_db->Prepare(
        "INSERT INTO channels (test, channel, name, used, slot) VALUES (?, ?, ?, ?, ?)", error);
    if (!channel)
        return false;
    for (int c = 0; c < kMaxChannels; ++c) {
        const CTestRow::Channel& from = row.channels[static_cast<std::size_t>(c)];
        channel->Bind(0, *key);
        channel->Bind(1, c + 1);
        channel->Bind(2, std::string_view(from.name));
        channel->Bind(3, from.used ? 1 : 0);
        if (from.slot)
            channel->Bind(4, *from.slot);
        else
            channel->BindNull(4);
        if (!channel->Exec(error))
            return false;
    }
    return true;
}

bool CTestStore::StoredTest(std::int64_t key, std::optional<CRecordedTest>* test,
                            std::string* error) {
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

// The verdicts of the ended tests a store of an older schema holds with a rise test, from their
// samples and setup, inside the upgrade's transaction. A test that cannot be read stays without.
bool CTestStore::FillVerdicts(std::string* error) {
    std::vector<std::string> ids;
    {
        auto q = m_db->Prepare(
            "SELECT id FROM tests WHERE running = 0 AND test_block IS NOT NULL ORDER BY key",
            error);
        if (!q || !q->Exec(error))
            return false;
        while (q->Next())
            ids.push_back(q->Text(0));
        if (!q->Ended(error))
            return false;
    }
    if (ids.empty())
        return true;
    auto set = m_db->Prepare("UPDATE tests SET verdict = ? WHERE id = ?", error);
    if (!set)
        return false;
    auto rec = std::make_unique<CRecordingStore>();
    for (const std::string& id : ids) {
        int model = 0;
        std::optional<CRecordedTest> test;
        std::string damaged;
        if (!Load(id, *rec, &model, &test, &damaged) || !test)
            continue;
        BindOptional(*set, 0, VerdictOf(*rec, &*test));
        set->Bind(1, std::string_view(id));
        if (!set->Exec(error))
            return false;
    }
    return true;
}
