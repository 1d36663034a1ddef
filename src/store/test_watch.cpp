/*
 * Polls a store for running tests and feeds one test's samples to a caller as they arrive; each
 * public call brackets its reads with BeginRead and EndRead, so they all see one snapshot. Running
 * lists the running tests, then Newest finds the hottest reading in each test's latest sample, and
 * FollowRise keeps a recording and rise tracker per test id in m_followed, extended through
 * MoreInRead so each sample is read once. Entries not seen in a successful poll are dropped. Start
 * loads a whole test, and More appends the samples after rec.m_lastIndex, stopping at the first
 * gap.
 */
#include "store/test_watch.h"

#include <algorithm>
#include <cstring>

#include "files/test_block.h"
#include "platform/db/database.h"
#include "rise/rise_tracker.h"
#include "store/test_store_p.h"

// rec holds every sample read so far. tracker stays null when the test has no readable block or an
// empty setup; the entry is still kept, so its block is not decoded again on each poll.
struct CTestWatch::Followed {
    std::unique_ptr<CRecordingStore> rec = std::make_unique<CRecordingStore>();
    std::unique_ptr<CRiseTracker> tracker;
    bool seen = false; // running at the last poll
};

namespace {

// Days from 1970-01-01, counting years from March so a leap day falls last. For example,
// 1970-03-01 gives era 4, yoe 370, doy 0 and doe 135139, and 4*146097 + 135139 - 719468 = 59.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // January and February count in the year before.
    y -= m <= 2;
    // Rounds down for negative years, so each era is a whole 400-year cycle of 146097 days.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day from March 1: months map to 0..11 from March, and (153*mp+2)/5 sums the 31/30 pattern of
    // month lengths.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return std::int64_t{era} * 146097 + doe - 719468;
}

// Digits at text[at..at+n) as a number, or -1.
int Digits(const std::string& text, std::size_t at, std::size_t n) {
    // A field that runs past the end gives -1, so callers may ask for it before checking the
    // length.
    if (at + n > text.size())
        return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        // A sign, a space or any other character gives -1, so no field is read as negative.
        if (text[i] < '0' || text[i] > '9')
            return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

} // namespace

const char* LimitStateName(LimitState state) {
    switch (state) {
    case LimitState::kWithin: return "within";
    case LimitState::kOver: return "over";
    // kNoLimits, and any value outside the enum, reach the final return.
    case LimitState::kNoLimits: break;
    }
    return "no limits";
}

std::optional<std::int64_t> ParseIsoTime(const std::string& t) {
    // YYYY-MM-DDTHH:MM:SS then Z or +HH:MM / -HH:MM (or +HHMM)
    const int y = Digits(t, 0, 4), mo = Digits(t, 5, 2), d = Digits(t, 8, 2);
    // These are computed before the length test; Digits' own bounds check keeps them in range.
    const int h = Digits(t, 11, 2), mi = Digits(t, 14, 2), s = Digits(t, 17, 2);
    // At least one character must follow the seconds. A space may stand for T, seconds may be 60,
    // and the day is checked only against 1..31.
    if (t.size() < 20 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') ||
        t[13] != ':' || t[16] != ':' || y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 ||
        h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
        return std::nullopt;
    int offset = 0;
    // Everything after the seconds must be a zone, so text with fractional seconds is rejected.
    const std::string zone = t.substr(19);
    if (zone != "Z") {
        const bool colon = zone.size() == 6 && zone[3] == ':';
        // Accepts +HHMM (five characters) or +HH:MM (six characters with the colon at index 3).
        if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-'))
            return std::nullopt;
        const int oh = Digits(zone, 1, 2), om = Digits(zone, colon ? 4 : 3, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        // The offset is east of UTC and is subtracted: +01:00 gives 3600, so 16:00 local becomes
        // 15:00 UTC.
        offset = (zone[0] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    }
    return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
}

// Private; Open is the only way to build one, and it builds only from an opened store.
CTestWatch::CTestWatch(std::unique_ptr<CTestStore> store) : m_store(std::move(store)) {}
CTestWatch::~CTestWatch() = default;

std::unique_ptr<CTestWatch> CTestWatch::Open(const std::string& url, std::string* error,
                                             StoreFault* fault) {
    // A watcher makes no store where a path was mistyped.
    std::unique_ptr<CTestStore> store = CTestStore::Open(url, error, fault, false);
    if (!store)
        return nullptr;
    return std::unique_ptr<CTestWatch>(new CTestWatch(std::move(store)));
}

// One snapshot for every read of a poll, and no write lock: SQLite's deferred transaction reads
// the WAL as it stood; PostgreSQL's repeatable read takes no lock a writer waits for.
bool CTestWatch::BeginRead(std::string* error) {
    // Both begins open a transaction that EndRead's rollback closes; nothing is written inside it.
    return m_store->m_db->Exec(m_store->m_db->Dialect() == platform::SqlDialect::kPostgres
                                   ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                                   : "BEGIN",
                               error);
}

// Every BeginRead must be paired with this, on failure paths too, or the snapshot stays open.
void CTestWatch::EndRead() { m_store->m_db->Rollback(); }

bool CTestWatch::RecordedTestOf(std::int64_t key, std::optional<CRecordedTest>* test,
                                std::string* error) {
    // Reset first, so a missing row, a NULL block and an unreadable block all leave *test empty.
    test->reset();
    auto q = m_store->m_db->Prepare("SELECT test_block FROM tests WHERE key = ?", error);
    if (!q)
        return false;
    q->Bind(0, key);
    if (!q->Exec(error))
        return false;
    // No row is not an error in itself; the result is whatever Ended reports.
    if (!q->Next())
        return q->Ended(error);
    if (q->IsNull(0))
        return true;
    CRecordedTest block;
    CTestBlockProblem problem;
    // A block that cannot be read shows as no limits rather than stopping the whole overview.
    if (DecodeTestBlock(q->Blob(0), &block, &problem))
        *test = std::move(block);
    return true;
}

// The newest sample's time and the hottest channel's reading in it.
bool CTestWatch::Newest(std::int64_t key, CRunningTest* row, std::string* error) {
    // Indexed by channel from 0; the store numbers channels from 1, hence the -1 below.
    std::int32_t used[kMaxChannels] = {};
    std::string names[kMaxChannels];
    {
        auto channel = m_store->m_db->Prepare(
            "SELECT channel, name, used FROM channels WHERE test = ? ORDER BY channel", error);
        if (!channel)
            return false;
        channel->Bind(0, key);
        if (!channel->Exec(error))
            return false;
        while (channel->Next()) {
            const std::int64_t c = channel->Int(0) - 1;
            // Rows whose channel is out of range are skipped rather than failing the poll.
            if (c < 0 || c >= kMaxChannels)
                continue;
            names[c] = channel->Text(1);
            used[c] = channel->Int(2) != 0;
        }
        if (!channel->Ended(error))
            return false;
    }
    auto sample = m_store->m_db->Prepare(
        "SELECT elapsed, readings FROM samples WHERE test = ? ORDER BY idx DESC LIMIT 1", error);
    if (!sample)
        return false;
    sample->Bind(0, key);
    if (!sample->Exec(error))
        return false;
    if (!sample->Next())
        return sample->Ended(error); // begun, no sample yet
    row->newestElapsed = static_cast<std::int32_t>(sample->Int(0));
    const std::string blob = sample->Blob(1);
    int slotChannel[kMaxChannels];
    // slotChannel gives the channel of each slot in the blob, and slots is their count, so each
    // row must hold exactly 4*slots bytes.
    const int slots = store_detail::Slots(used, slotChannel);
    if (blob.size() != 4 * static_cast<std::size_t>(slots))
        return true; // a damaged row shows no reading rather than a wrong one
    for (int i = 0; i < slots; ++i) {
        const int c = slotChannel[i];
        // A slot may belong to a channel that is not used; it never competes.
        if (!used[c])
            continue;
        float value;
        std::memcpy(&value, blob.data() + 4 * i, 4);
        // hottest starts at -1, so the first reading HasValue accepts wins; on a tie the lower
        // channel stays.
        if (HasValue(value) && (row->hottest < 0 || value > row->hottestReading)) {
            row->hottest = c;
            row->hottestReading = value;
            row->hottestName = names[c];
        }
    }
    return true;
}

// A test with a rise setup: its samples read once into a recording of its own, followed by a
// tracker, so that limit and steady state need no scan of what was read before.
bool CTestWatch::FollowRise(std::int64_t key, CRunningTest* row, std::string* error) {
    // operator[] inserts a null entry the first time an id is seen.
    auto& followed = m_followed[row->test.id];
    if (!followed) {
        std::optional<CRecordedTest> recorded;
        if (!RecordedTestOf(key, &recorded, error))
            return false;
        followed = std::make_unique<Followed>();
        // With no setup there is nothing to track, so the full recording is never loaded.
        if (recorded && !recorded->setup.Empty()) {
            int model = 0;
            if (!m_store->Load(row->test.id, *followed->rec, &model, error))
                return false;
            followed->tracker = std::make_unique<CRiseTracker>(recorded->setup);
        }
    } else if (followed->tracker) {
        // In later polls only the new samples are appended, inside Running's read transaction; the
        // counts and flags are not needed here.
        int added = 0;
        bool ended = false, lost = false;
        if (!MoreInRead(row->test.id, *followed->rec, &added, &ended, error, &lost))
            return false;
    }
    // Marks the entry as kept for this poll; Running erases the ones left unmarked.
    followed->seen = true;
    if (!followed->tracker)
        return true;
    CRiseTracker& tracker = *followed->tracker;
    // Called on every poll after new samples are appended.
    tracker.Advance(*followed->rec);
    const CRiseSetup& setup = tracker.Setup();
    bool anyLimit = false, over = false;
    for (int c = 0; c < kMaxChannels; ++c) {
        // A channel counts toward limits only if it is used and has a maxTemp or maxRise set.
        if (!followed->rec->m_channelUsed[c] || (!setup.maxTemp[c] && !setup.maxRise[c]))
            continue;
        anyLimit = true;
        over = over || tracker.Channel(c).overTemp || tracker.Channel(c).overRise;
    }
    // No limited channel gives kNoLimits; any limited channel over its temperature or rise gives
    // kOver.
    row->limit = !anyLimit ? LimitState::kNoLimits : over ? LimitState::kOver : LimitState::kWithin;
    row->hasRule = setup.rule.form != CSteadyRule::kNone;
    row->steadySince = tracker.SteadyAt();
    return true;
}

bool CTestWatch::Running(std::int64_t nowUnix, std::vector<CRunningTest>* tests,
                         std::string* error) {
    // Cleared first, so a failure leaves the list empty.
    tests->clear();
    if (!BeginRead(error))
        return false;
    std::vector<std::int64_t> keys;
    bool ok = true;
    {
        auto q = m_store->m_db->Prepare(std::string("SELECT ") + store_detail::kTestListColumns +
                                            ", samples FROM tests WHERE running = 1 ORDER BY key",
                                        error);
        ok = q && q->Exec(error);
        while (ok && q->Next()) {
            CRunningTest row;
            CStoredTest& t = row.test;
            std::int64_t key = 0;
            // p is the column after the listed ones, which is the extra samples column.
            int p = store_detail::ReadListedTest(*q, &key, &t);
            keys.push_back(key);
            t.samples = static_cast<int>(q->Int(p++));
            t.running = true;
            tests->push_back(std::move(row));
        }
        ok = ok && q->Ended(error);
    }
    // Reset before each poll. Because Running returns before pruning when it fails, stale entries
    // stay until a poll succeeds.
    for (auto& [id, followed] : m_followed)
        followed->seen = false;
    for (std::size_t i = 0; ok && i < tests->size(); ++i) {
        CRunningTest& row = (*tests)[i];
        // FollowRise is skipped once Newest fails.
        ok = Newest(keys[i], &row, error) && FollowRise(keys[i], &row, error);
        const std::optional<std::int64_t> started = ParseIsoTime(row.test.started);
        if (ok && started && row.test.intervalSeconds && *row.test.intervalSeconds > 0)
            row.silent = nowUnix - (*started + row.newestElapsed) > 3 * *row.test.intervalSeconds;
    }
    if (ok) {
        // One statement serves every test, rebound to each key in turn.
        auto used = m_store->m_db->Prepare(
            "SELECT channel FROM channels WHERE test = ? AND used = 1 ORDER BY channel", error);
        ok = used != nullptr;
        for (std::size_t i = 0; ok && i < tests->size(); ++i) {
            used->Bind(0, keys[i]);
            ok = used->Exec(error);
            while (ok && used->Next())
                (*tests)[i].test.channels.push_back(static_cast<int>(used->Int(0)));
            ok = ok && used->Ended(error);
        }
    }
    EndRead();
    if (!ok) {
        tests->clear();
        return false;
    }
    // Tests that ended let their samples go.
    std::erase_if(m_followed, [](const auto& entry) { return !entry.second->seen; });
    return true;
}

bool CTestWatch::Start(const std::string& id, CRecordingStore& rec, int* model, bool* running,
                       std::string* error, std::optional<CRecordedTest>* test,
                       std::string* station) {
    // The load and the running flag come from one snapshot, so *running matches the samples in
    // rec.
    if (!BeginRead(error))
        return false;
    std::optional<CRecordedTest> recorded;
    bool ok = m_store->Load(id, rec, model, &recorded, error);
    if (ok && test)
        *test = std::move(recorded);
    if (ok) {
        auto q = store_detail::TestRow(*m_store->m_db, "running, station", id, error);
        ok = q != nullptr;
        *running = ok && q->Int(0) != 0;
        if (ok && station)
            *station = q->Text(1);
    }
    EndRead();
    return ok;
}

bool CTestWatch::More(const std::string& id, CRecordingStore& rec, int* added, bool* ended,
                      std::string* error, bool* lost) {
    // Gives MoreInRead somewhere to write when the caller passed no lost.
    bool gone = false;
    if (lost)
        *lost = false;
    if (!BeginRead(error))
        return false;
    const bool ok = MoreInRead(id, rec, added, ended, error, lost ? lost : &gone);
    EndRead();
    return ok;
}

namespace {

// The test's key, whether it still runs, and how many samples it has.
bool ReadTestState(platform::CSqlDatabase& db, const std::string& id, std::int64_t* key,
                   bool* running, std::int64_t* samples, std::string* error, bool* lost) {
    auto test = store_detail::TestRow(db, "key, running, samples", id, error, lost);
    if (!test)
        return false;
    *key = test->Int(0);
    *running = test->Int(1) != 0;
    *samples = test->Int(2);
    return true;
}

// The samples after rec's last, up to the first one missing; *added how many.
bool AppendSamples(platform::CSqlDatabase& db, const std::string& id, std::int64_t key,
                   CRecordingStore& rec, int* added, std::string* error, bool* lost) {
    int slotChannel[kMaxChannels];
    const int slots = store_detail::Slots(rec.m_channelUsed, slotChannel);
    auto sample = db.Prepare(
        "SELECT idx, elapsed, readings FROM samples WHERE test = ? AND idx > ? ORDER BY idx",
        error);
    if (!sample)
        return false;
    sample->Bind(0, key);
    sample->Bind(1, std::int64_t{rec.m_lastIndex});
    if (!sample->Exec(error))
        return false;
    while (sample->Next()) {
        const std::int64_t idx = sample->Int(0);
        // Stops at the first gap, or where rec has no room. For example, with lastIndex 9 and rows
        // 10, 11 and 13, only 10 and 11 are appended, and the call still succeeds.
        if (idx != rec.m_lastIndex + 1 || idx >= kMaxSamples)
            return true; // the samples before it come in a later poll
        const std::string blob = sample->Blob(2);
        // A wrong size cannot be mended by reading again, so it is reported as lost.
        if (blob.size() != 4 * static_cast<std::size_t>(slots)) {
            *error = "test " + id + " is damaged in the store (sample " + std::to_string(idx) + ")";
            *lost = true;
            return false;
        }
        const int k = static_cast<int>(idx);
        rec.m_sampleTime[k] = static_cast<std::int32_t>(sample->Int(1));
        for (int i = 0; i < slots; ++i)
            std::memcpy(&rec.Reading(slotChannel[i], k), blob.data() + 4 * i, 4);
        // Advancing per sample lets the next query start after the last one appended.
        rec.m_lastIndex = k;
        ++*added;
    }
    return sample->Ended(error);
}

} // namespace

bool CTestWatch::MoreInRead(const std::string& id, CRecordingStore& rec, int* added, bool* ended,
                            std::string* error, bool* lost) {
    *added = 0;
    *ended = false;
    std::int64_t key = 0, samples = 0;
    bool running = false;
    if (!ReadTestState(*m_store->m_db, id, &key, &running, &samples, error, lost) ||
        !AppendSamples(*m_store->m_db, id, key, rec, added, error, lost))
        return false;
    // The test has ended, rows are still missing and none came: the gap can never fill. For
    // example, with samples 100, lastIndex 49 and added 0, the error names sample 50 as missing.
    if (!running && rec.m_lastIndex + 1 < samples && *added == 0) {
        // An ended test whose missing samples can no longer come.
        *error = "test " + id + " is damaged in the store (sample " +
                 std::to_string(rec.m_lastIndex + 1) + " missing)";
        *lost = true;
        return false;
    }
    *ended = !running && rec.m_lastIndex + 1 >= samples;
    return true;
}
