// The store's schema on SQLite and PostgreSQL: opening a store, making or upgrading its tables.
#include <filesystem>
#include <string>
#include <vector>

#include "files/recording_file.h"
#include "platform/core/paths.h"
#include "platform/db/database.h"
#include "rise/rise_tracker.h"
#include "store/test_store.h"
#include "store/test_store_p.h"

using namespace store_detail;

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

} // namespace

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

namespace {

// The schema's version (0: none yet) and how many tables the database has.
bool ReadSqliteState(platform::CSqlDatabase& db, std::int64_t* found, std::int64_t* tables,
                     std::string* e) {
    auto version = db.Prepare("PRAGMA user_version", e);
    if (!version || !version->Exec(e) || !version->Next())
        return false;
    *found = version->Int(0);
    auto count = db.Prepare("SELECT count(*) FROM sqlite_schema", e);
    if (!count || !count->Exec(e) || !count->Next())
        return false;
    *tables = count->Int(0);
    return true;
}

bool MakeSqliteSchema(platform::CSqlDatabase& db, std::string* e) {
    bool ok = true;
    for (const char* sql : kSchema)
        ok = ok && db.Exec(sql, e);
    auto scale = ok ? db.Prepare("INSERT INTO float_scale VALUES (?, ?)", e) : nullptr;
    ok = ok && scale;
    for (int x = 0; ok && x < 256; ++x) {
        scale->Bind(0, x);
        scale->Bind(1, std::ldexp(1.0, x - 150));
        ok = scale->Exec(e);
    }
    return ok && db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion), e);
}

// What each server has of each test, by the server's UUID (never its URL: it may carry a
// password). Kept apart from the schema's version: only a copying station has rows in it.
bool MakeCopiesTable(platform::CSqlDatabase& db, std::string* e) {
    return db.Exec("CREATE TABLE IF NOT EXISTS copies (server TEXT NOT NULL, test TEXT NOT NULL, "
                   "samples INTEGER NOT NULL, ended INTEGER NOT NULL, PRIMARY KEY (server, test)) "
                   "WITHOUT ROWID",
                   e);
}

// The schema's version and the server's UUID when the database has a store of tests (*ours);
// false with *why when it holds something else or a damaged store.
bool ReadPostgresState(platform::CSqlDatabase& db, std::int64_t* version, bool* ours,
                       std::string* serverId, std::string* why) {
    std::string e;
    auto look = db.Prepare(
        "SELECT to_regclass('qmx_schema') IS NOT NULL, to_regclass('tests') IS NOT NULL OR "
        "to_regclass('samples') IS NOT NULL OR to_regclass('channels') IS NOT NULL",
        &e);
    if (!look || !look->Exec(&e) || !look->Next()) {
        *why = e;
        return false;
    }
    const bool hasSchema = look->Text(0) == "t";
    const bool hasTables = look->Text(1) == "t";
    if (!hasSchema && hasTables) {
        *why = "a database of something else, not a store of tests";
        return false;
    }
    if (hasSchema) {
        auto v = db.Prepare("SELECT version, server FROM qmx_schema", &e);
        if (!v || !v->Exec(&e) || !v->Next()) {
            *why = "a damaged store of tests (" + (e.empty() ? "no version" : e) + ")";
            return false;
        }
        *version = v->Int(0);
        *serverId = v->Text(1);
        *ours = true;
    }
    return true;
}

// The tables of a new store on the server, which gets a UUID of its own.
bool MakePostgresSchema(platform::CSqlDatabase& db, std::string* serverId, std::string* e) {
    bool ok = true;
    for (const char* sql : kPgSchema)
        ok = ok && db.Exec(sql, e);
    *serverId = platform::NewUuid();
    auto mark = ok ? db.Prepare("INSERT INTO qmx_schema VALUES (?, ?)", e) : nullptr;
    ok = ok && mark;
    if (ok) {
        mark->Bind(0, kSchemaVersion);
        mark->Bind(1, std::string_view(*serverId));
        ok = mark->Exec(e);
    }
    return ok;
}

} // namespace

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
    if (!ReadSqliteState(*m_db, &found, &tables, &e))
        return refuse("no SQLite database (" + e + ")");
    if (found > kSchemaVersion)
        return refuse("made by a newer program (schema " + std::to_string(found) + ")");
    if (found == 0 && tables != 0)
        return refuse("a database of something else, not a store of tests");
    if (found == 0 && !MakeSqliteSchema(*m_db, &e))
        return refuse("cannot make the schema (" + e + ")");
    if (found != 0 && found < kSchemaVersion && !UpgradeSqlite(found, &e))
        return refuse("cannot upgrade the schema (" + e + ")");
    if (!MakeCopiesTable(*m_db, &e) || !m_db->Commit(&e))
        return refuse("cannot make the schema (" + e + ")");
    // Readers (sqlite3, pandas, the archive) work while a writer appends.
    if (!m_db->Exec("PRAGMA journal_mode=WAL", &e) || !m_db->Exec("PRAGMA foreign_keys=ON", &e)) {
        *error = e;
        return false;
    }
    return true;
}

// A version-1 store lacks the rise test's block; its digests stay right, as a recording without
// a block has the same bytes either way.
bool CTestStore::UpgradeSqlite(std::int64_t found, std::string* e) {
    return (found != 1 || m_db->Exec("ALTER TABLE tests ADD COLUMN test_block BLOB", e)) &&
           m_db->Exec("ALTER TABLE tests ADD COLUMN verdict TEXT CHECK (verdict IN ('pass', "
                      "'fail'))",
                      e) &&
           FillVerdicts(e) &&
           m_db->Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion), e);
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
    std::int64_t version = 0;
    bool ours = false;
    std::string why;
    if (!ReadPostgresState(*m_db, &version, &ours, &m_serverId, &why))
        return refuse(why);
    if (version > kSchemaVersion)
        return refuse("made by a newer program (schema " + std::to_string(version) + ")");
    // Under the writers' lock: two stations meeting an old schema upgrade it once.
    if (ours && version < kSchemaVersion && !UpgradePostgres(version, &e))
        return refuse("cannot upgrade the schema (" + e + ")");
    if (!ours && !mayCreate)
        return refuse("no store of tests in this database");
    if (!ours && !MakePostgresSchema(*m_db, &m_serverId, &e))
        return refuse("cannot make the schema (" + e + ")");
    if (!m_db->Commit(&e))
        return refuse("cannot make the schema (" + e + ")");
    return true;
}

bool CTestStore::UpgradePostgres(std::int64_t version, std::string* e) {
    return (version >= 2 || m_db->Exec("ALTER TABLE tests ADD COLUMN test_block BYTEA", e)) &&
           m_db->Exec("ALTER TABLE tests ADD COLUMN verdict TEXT CHECK (verdict IN ('pass', "
                      "'fail'))",
                      e) &&
           FillVerdicts(e) &&
           m_db->Exec("UPDATE qmx_schema SET version = " + std::to_string(kSchemaVersion), e);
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
