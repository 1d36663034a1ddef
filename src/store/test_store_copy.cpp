// The station's side of the copy to a lab server, and the server's side of taking it.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "store/test_store.h"
#include "store/test_store_p.h"

using namespace store_detail;

// Returns the tests of this store that the server lacks in part or in whole, in key order. A test
// is listed when no copy row matches it, when fewer samples were copied than are stored, or when
// it has ended here but its end was not copied. *waiting adds up each shortfall, never below zero:
// 120 stored and 80 copied adds 40. With an empty server, copies to servers A (50) and B (90)
// count as 90.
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
    // The same name is bound twice: the first is matched against the server column, the second is
    // tested for being empty.
    q->Bind(0, std::string_view(server));
    q->Bind(1, std::string_view(server));
    if (!q->Exec(error))
        return false;
    while (q->Next()) {
        CCopyState t;
        t.id = q->Text(0);
        t.samples = static_cast<int>(q->Int(1));
        // A test has ended in this store once its running column is 0.
        t.ended = q->Int(2) == 0;
        t.copied = static_cast<int>(q->Int(3));
        t.endCopied = q->Int(4) != 0;
        *waiting += std::max(0, t.samples - t.copied);
        tests->push_back(std::move(t));
    }
    return q->Ended(error);
}

namespace {

// The test's columns, from the row of ReadTest's query; returns the test's key.
std::int64_t ReadTestColumns(platform::CSqlStatement& q, const std::string& id, CTestRow* row) {
    // Reads the columns by position, so their order must match the column list ReadTest passes to
    // TestRow; p counts through them.
    int p = 0;
    const std::int64_t key = q.Int(p++);
    row->id = id;
    row->model = q.Text(p++);
    row->groups = static_cast<int>(q.Int(p++));
    row->intervalSeconds.reset();
    if (!q.IsNull(p))
        row->intervalSeconds = static_cast<int>(q.Int(p));
    // The interval column is skipped whether it held NULL or a number, so the columns after it
    // keep their positions.
    ++p;
    // The six header columns come humidity to date, the order of kStoredHeaderNames, which the
    // header array keeps.
    for (std::string& h : row->header)
        h = q.Text(p++);
    row->station = q.Text(p++);
    row->file = q.Text(p++);
    row->started = q.Text(p++);
    row->startedFrom = q.Text(p++);
    // Turns a NULL column into an empty optional, so a NULL end, digest or verdict stays apart
    // from an empty string.
    const auto optional = [&](int column) {
        return q.IsNull(column) ? std::optional<std::string>() : q.Text(column);
    };
    row->ended = optional(p++);
    row->running = q.Int(p++) != 0;
    row->samples = static_cast<int>(q.Int(p++));
    row->digest = optional(p++);
    // The test block is read as bytes, not text, and is absent when the column is NULL.
    row->testBlock =
        q.IsNull(p) ? std::optional<std::string>() : std::optional<std::string>(q.Blob(p));
    ++p;
    row->verdict = optional(p++);
    return key;
}

// The channels of test `key`; a row naming no channel is passed over.
bool ReadChannels(platform::CSqlDatabase& db, std::int64_t key, CTestRow* row, std::string* error) {
    auto c = db.Prepare("SELECT channel, name, used, slot FROM channels WHERE test = ?", error);
    if (!c)
        return false;
    c->Bind(0, key);
    if (!c->Exec(error))
        return false;
    while (c->Next()) {
        // The store numbers channels from 1 and the array counts from 0: channel 1 lands at index
        // 0. A slot the query does not return keeps what the row held before.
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

// The key of test `id`, or *fresh when the store has no such test yet.
bool FindKey(platform::CSqlDatabase& db, const std::string& id, std::int64_t* key, bool* fresh,
             std::string* error) {
    // *fresh is only ever set to true here, so the caller must start it at false; *key is left
    // untouched when the test is missing.
    auto q = db.Prepare("SELECT key FROM tests WHERE id = ?", error);
    if (!q)
        return false;
    q->Bind(0, std::string_view(id));
    if (!q->Exec(error))
        return false;
    if (q->Next())
        *key = q->Int(0);
    else
        *fresh = true;
    return true;
}

} // namespace

bool CTestStore::ReadTest(const std::string& id, CTestRow* row, std::string* error) {
    std::int64_t key = 0;
    {
        // TestRow leaves q on the test's row, or returns none with *error set when there is no
        // such test.
        auto q = TestRow(*m_db,
                         "key, model, groups, interval_s, humidity, manufacturer, number, "
                         "operator, type, date, station, file, started, started_from, ended, "
                         "running, samples, digest, test_block, verdict",
                         id, error);
        if (!q)
            return false;
        // The braces end q's life before the channel query is prepared on the same database.
        key = ReadTestColumns(*q, id, row);
    }
    return ReadChannels(*m_db, key, row, error);
}

bool CTestStore::ReadSamples(const std::string& id, int first, int count,
                             std::vector<CSampleRow>* rows, std::string* error) {
    rows->clear();
    // Takes the samples with idx from first up to, but not including, first + count, in idx order,
    // so a piece ends with its highest index.
    auto q = m_db->Prepare("SELECT s.idx, s.elapsed, s.readings FROM samples s JOIN tests t ON "
                           "t.key = s.test WHERE t.id = ? AND s.idx >= ? AND s.idx < ? ORDER BY "
                           "s.idx",
                           error);
    if (!q)
        return false;
    q->Bind(0, std::string_view(id));
    q->Bind(1, first);
    // The sum is made in 64 bits, so a first near the int limit plus count cannot wrap around.
    q->Bind(2, std::int64_t{first} + count);
    if (!q->Exec(error))
        return false;
    while (q->Next())
        rows->push_back({static_cast<int>(q->Int(0)), q->Int(1), q->Blob(2)});
    return q->Ended(error);
}

// Notes in one transaction how much of a test the server has. The upsert keeps the larger of the
// old and new counts: with 80 noted, a later call with 50 leaves 80, and an end once noted stays
// noted.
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
            // The end is stored as 1 or 0 so that max() in the upsert can only raise it.
            q->Bind(3, ended ? 1 : 0);
            return q->Exec(error);
        },
        error);
}

bool CTestStore::PutTest(const CTestRow& row, const std::vector<CSampleRow>& samples, bool last,
                         bool* skipped, std::string* error) {
    *skipped = false;
    return InTransaction(
        [&] {
            std::int64_t key = 0;
            bool fresh = false;
            // Done inside the transaction, so the existence check, the insert and the samples
            // succeed or fail together.
            if (!FindKey(*m_db, row.id, &key, &fresh, error))
                return false;
            // Only a test new to this store is checked by digest; a test already here takes its
            // later pieces whatever other tests hold.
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
            // For a test already here, key comes from FindKey; for a new one, from the row just
            // inserted.
            if (fresh && !InsertRow(row, &key, error))
                return false;
            // PutSamples reads samples.back(), so it is called only when the piece has samples.
            if (!samples.empty() && !PutSamples(key, samples, fresh, error))
                return false;
            // A piece that is not the last finishes once its samples are in; the last one also
            // writes the end.
            return !last || EndCopiedTest(key, row, error);
        },
        error);
}

// A copied piece's samples, inside the caller's transaction; a sample already there stays.
bool CTestStore::PutSamples(std::int64_t key, const std::vector<CSampleRow>& samples, bool fresh,
                            std::string* error) {
    // On PostgreSQL the piece goes in as one bulk copy of four fields per sample, and CopySamples
    // is told whether the test is new. On SQLite each sample is inserted on its own, and ON
    // CONFLICT leaves a sample already there as it was.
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
    // Passes one past the piece's last index. Samples 150 to 199 give 200.
    return CountSamples(key, samples.back().idx + 1, error);
}

// The end of a copied test, once every sample is there; a digest another test has stays with it.
bool CTestStore::EndCopiedTest(std::int64_t key, const CTestRow& row, std::string* error) {
    // The digest is written only when no test holds it yet, or when this very test holds it; a
    // digest found under another id leaves this test with none.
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
                   // c indexes the row's channel array directly, so RenameChannels must ask only
                   // for indices 0 to kMaxChannels - 1.
                   return std::string_view(row.channels[static_cast<std::size_t>(c)].name);
               },
               error);
}

// A copied test's row, running and without digest until its last piece, and its channels.
bool CTestStore::InsertRow(const CTestRow& row, std::int64_t* key, std::string* error) {
    {
        // The row starts running, with no end, no samples counted, no digest and no verdict; the
        // end is written later by EndCopiedTest. The test block is stored from the first piece on.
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
        // A missing interval becomes NULL, which ReadTestColumns reads back as an empty optional.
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
        // RETURNING hands back the new key as a result row, so Next must step onto it before the
        // key is read.
        if (!test->Exec(error) || !test->Next())
            return false;
        *key = test->Int(0);
    }
    auto channel = m_db->Prepare(
        "INSERT INTO channels (test, channel, name, used, slot) VALUES (?, ?, ?, ?, ?)", error);
    if (!channel)
        return false;
    // Writes every one of the kMaxChannels channels, used or not, numbered from 1 as ReadChannels
    // expects.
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
