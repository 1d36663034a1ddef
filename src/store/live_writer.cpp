/*
 * Hands a running recording to the store of tests on a thread of its own. Begin, Add, SetFile and
 * End copy what they are given into commands queued under the core's lock; Run applies each
 * command to a private mirror recording through ApplyFront, then calls Work without the lock to
 * open the store, create the test row, write samples in batches, set the file and end the test. A
 * failed write leaves the work pending and is tried again after retryMs. Notices, the waiting
 * count and the idle flag reach the caller under the same lock.
 */
#include "store/live_writer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "files/recording_file.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/db/database.h"
#include "store/archive_list.h"
#include "store/server_copy.h"
#include "store/test_store.h"

namespace {

// rfind starting at position 0 matches only a prefix.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What a test keeps of its recording besides the samples.
struct CDescription {
    std::string names[kMaxChannels];
    std::int32_t used[kMaxChannels] = {};
    // In HeaderField's order.
    std::string header[6];
};

// One table serves const and non-const stores: index 0 humidity, 1 manufacturer, 2 instrument
// number, 3 operator, 4 instrument type, 5 test date. The array takes the first member's pointer
// type, so all six must share one type; i is not checked and callers pass 0..5.
template <typename Store>
auto* HeaderField(Store& s, int i) {
    decltype(&s.m_humidity) fields[6] = {&s.m_humidity,         &s.m_manufacturer,
                                         &s.m_instrumentNumber, &s.m_operatorName,
                                         &s.m_instrumentType,   &s.m_testDate};
    return fields[i];
}

// A copy, so the caller's recording may change once it has been handed over.
CDescription Describe(const CRecordingStore& rec) {
    CDescription d;
    for (int c = 0; c < kMaxChannels; ++c) {
        d.names[c] = rec.m_channelName[c];
        d.used[c] = rec.m_channelUsed[c];
    }
    for (int i = 0; i < 6; ++i)
        d.header[i] = *HeaderField(rec, i);
    return d;
}

void Apply(const CDescription& d, CRecordingStore& rec) {
    for (int c = 0; c < kMaxChannels; ++c) {
        rec.m_channelName[c] = d.names[c];
        // Shown is set to used as well, so the mirror shows exactly the channels in use.
        rec.m_channelUsed[c] = rec.m_channelShown[c] = d.used[c];
    }
    for (int i = 0; i < 6; ++i)
        *HeaderField(rec, i) = d.header[i];
}

struct CSample {
    int index = 0;
    std::int32_t time = 0;
    float readings[kMaxChannels] = {};
};

// All 64 channels are taken, used or not, with the sample's time.
CSample TakeSample(const CRecordingStore& rec, int index) {
    CSample s;
    s.index = index;
    s.time = rec.m_sampleTime[index];
    for (int c = 0; c < kMaxChannels; ++c)
        s.readings[c] = rec.Reading(c, index);
    return s;
}

void Put(const CSample& s, CRecordingStore& rec) {
    rec.m_sampleTime[s.index] = s.time;
    for (int c = 0; c < kMaxChannels; ++c)
        rec.Reading(c, s.index) = s.readings[c];
    // The last index only grows, so samples may arrive in any order; ApplyFront sets it to 0
    // before a new test.
    rec.m_lastIndex = std::max(rec.m_lastIndex, s.index);
}

struct CCommand {
    // Defaults to kSample, so Add only fills in the samples.
    enum class Kind { kBegin, kSample, kFile, kEnd } kind = Kind::kSample;
    std::unique_ptr<CDescription> description; // kBegin, kEnd
    std::vector<CSample> samples;              // kBegin: the samples so far; kSample: one
    int model = 0;
    // Empty when the caller gives no interval; passed on as the origin's interval.
    std::optional<int> interval;
    std::int64_t unixTime = 0; // start or end
    std::string file;
    std::optional<CRecordedTest> test; // kBegin: the setup; kEnd: setup and events
};

// The file's samples beyond the store's, when the file holds the same recording: the same
// channels and the same samples as far as the store has them.
bool FillFromFile(const std::string& path, CRecordingStore& stored) {
    // False, leaving the store's recording as it was, for a missing path, an unreadable file, a
    // file no longer than the store, a different set of used channels, or any time or reading that
    // differs up to the store's last sample.
    std::error_code e;
    if (path.empty() || !std::filesystem::is_regular_file(path, e))
        return false;
    auto file = std::make_unique<CRecordingStore>();
    if (!ReadRecordingFile(path, *file).Ok() || file->m_lastIndex <= stored.m_lastIndex)
        return false;
    for (int c = 0; c < kMaxChannels; ++c)
        if ((file->m_channelUsed[c] != 0) != (stored.m_channelUsed[c] != 0))
            return false;
    for (int k = 0; k <= stored.m_lastIndex; ++k) {
        if (file->m_sampleTime[k] != stored.m_sampleTime[k])
            return false;
        for (int c = 0; c < kMaxChannels; ++c)
            if ((c == 0 || stored.m_channelUsed[c]) &&
                std::memcmp(&file->Reading(c, k), &stored.Reading(c, k), sizeof(float)) != 0)
                return false;
    }
    // Only samples past the store's last are copied, all 64 channels each.
    for (int k = stored.m_lastIndex + 1; k <= file->m_lastIndex; ++k) {
        stored.m_sampleTime[k] = file->m_sampleTime[k];
        for (int c = 0; c < kMaxChannels; ++c)
            stored.Reading(c, k) = file->Reading(c, k);
    }
    stored.m_lastIndex = file->m_lastIndex;
    return true;
}

// One lock file per test, "folder/id.lock"; CloseDeadTests and Work must build it the same way.
std::string LockPath(const std::string& folder, const std::string& id) {
    return folder + "/" + id + ".lock";
}

} // namespace

bool ResolveStoreTarget(const std::string& url, CStoreTarget* target, std::string* error) {
    *target = {};
    if (url.empty()) {
        target->localUrl = DefaultStoreUrl();
        return true;
    }
    // "sqlite:" with nothing after it falls through to the error.
    if (StartsWith(url, "sqlite:") && url.size() > 7) {
        target->localUrl = url;
        return true;
    }
    // A server URL still writes locally first; the server gets its copy from the local store.
    if (StartsWith(url, "postgresql://") || StartsWith(url, "postgres://")) {
        target->localUrl = DefaultStoreUrl();
        target->serverUrl = url;
        return true;
    }
    *error = "store " + url + ": no store URL (sqlite:PATH or postgresql://HOST/DB)";
    return false;
}

// kBack and kServerBack show no detail.
std::string CStoreNotice::Text() const {
    switch (kind) {
    case Kind::kBadUrl:
        return "store " + detail +
               ": no store URL (sqlite:PATH or postgresql://HOST/DB); recording without the store";
    case Kind::kFailing: return "the store of tests fails, trying again later: " + detail;
    case Kind::kBack: return "the store of tests works again";
    case Kind::kServerAway:
        return "store: the server cannot be reached, samples wait in the local store: " + detail;
    case Kind::kServerBack: return "store: the server is reached again";
    }
    // A kind outside the switch gives the detail alone.
    return detail;
}

// "sqlite:/data/tests.db" gives "/data/tests.db.writers"; a URL without the prefix is used whole.
std::string WriterLockFolder(const std::string& localUrl) {
    return (StartsWith(localUrl, "sqlite:") ? localUrl.substr(7) : localUrl) + ".writers";
}

// Skips tests not running and those whose lock file is still held; a failed list returns 0 with
// the reason in error.
int CloseDeadTests(CTestStore& store, const std::string& lockFolder, std::string* error) {
    std::vector<CStoredTest> tests;
    if (!store.List(&tests, error))
        return 0;
    int closed = 0;
    // One recording buffer serves every dead test and is only made when the first one is found.
    std::unique_ptr<CRecordingStore> rec;
    for (const CStoredTest& t : tests) {
        if (!t.running || platform::FileLockHeld(LockPath(lockFolder, t.id)))
            continue;
        // A writer ends its test before it lets the lock go: one that did so since the list
        // was read has ended it already, and its end stays.
        CTestRow now;
        // Read again because the list may be stale by now.
        if (!store.ReadTest(t.id, &now, error) || !now.running)
            continue;
        if (!rec)
            rec = std::make_unique<CRecordingStore>();
        int model = 0;
        // A damaged test stays as it is, told; the dead tests after it are closed still.
        if (!store.Load(t.id, *rec, &model, error))
            continue;
        // The store's own last sample, so only the samples the file adds are written.
        const int stored = rec->m_lastIndex;
        // When the file does not match, or adds nothing, the test is ended at the store's last
        // sample.
        if (FillFromFile(t.file, *rec) &&
            !store.AddSamples(t.id, *rec, stored + 1, rec->m_lastIndex, error))
            return closed;
        std::int64_t started = 0;
        // The end is the start plus the last sample's time in seconds: started 10:00:00 with a
        // last sample at 3600 ends at 11:00:00. A start that does not parse is used as the end
        // text as it stands.
        std::string ended = t.started;
        if (IsoTimeSeconds(t.started, &started))
            ended = IsoLocalTime(started + rec->m_sampleTime[rec->m_lastIndex]);
        if (!store.EndTest(t.id, *rec, model, ended, error))
            return closed;
        std::error_code ignored;
        // The lock file goes only once the test has ended; a failure to remove it is ignored.
        std::filesystem::remove(LockPath(lockFolder, t.id), ignored);
        ++closed;
    }
    return closed;
}

// The fields under "shared" are touched only under lock; the writer thread's own are used by Run
// and Work alone, except copy, which Work sets under lock and the caller reads under lock.
struct CLiveStoreWriter::Core {
    Options options;
    CStoreTarget target;
    bool badUrl = false;

    // Shared with the caller.
    std::mutex lock;
    std::condition_variable wake, settled;
    std::deque<CCommand> queue;
    std::vector<CStoreNotice> notices;
    bool stopping = false;
    bool flushAsked = false;
    // A count rather than a flag, so Run's wait sees any poke made since it last looked, even one
    // made during Work.
    std::uint64_t pokes = 0; // what the thread is woken for at once, counted
    bool idle = true;        // nothing waits to be written
    bool failedNow = false;  // the last attempt failed
    // Raised by Begin and Add, lowered when samples reach the store or are dropped by ApplyFront.
    int waiting = 0;
    std::string testId;

    // The writer thread's own.
    std::unique_ptr<CTestStore> store;
    std::unique_ptr<CRecordingStore> mirror;
    bool active = false;                                        // a test is being written
    bool begun = false;                                         // its row is in the store
    // Set only once the test row exists or for a test already ended; before that the file travels
    // in origin.
    std::optional<std::pair<std::string, std::string>> fileDue; // test id, file
    // Lets a file given after End reach the test just ended.
    std::string lastId;                                         // the last test ended
    bool endDue = false;
    // -1 until the row exists; then the mirror's samples up to here are in the store.
    int written = -1; // the last sample in the store
    int model = 0;
    CTestOrigin origin;
    std::string ended;
    std::optional<CRecordedTest> endTest;
    // The copy to the lab's server, made once the local store is open.
    std::unique_ptr<CServerCopy> copy;
    bool serverAway = false;
    platform::CFileLock writerLock;
    bool failing = false;
    // lastWrite paces the batches; retryAt is the next attempt while failing.
    std::chrono::steady_clock::time_point lastWrite{}, retryAt{};

    void Run();
    bool ApplyFront(); // under lock
    bool Work(bool now, std::string* error);
    void WatchServer(); // under lock
    void Nudge() {
        if (copy)
            copy->Nudge();
    }
    // Nothing queued, no file pending, and either no test or its row made with every mirror sample
    // written and no end pending; mirror is only read while a test is active, so it exists then.
    bool Settled() const {
        return queue.empty() && !fileDue &&
               (!active || (begun && written >= mirror->m_lastIndex && !endDue));
    }
    // Callers hold the lock, or run before the thread starts.
    void Tell(CStoreNotice::Kind kind, const std::string& detail) {
        notices.push_back({kind, detail});
    }
};

// m_target is filled before the thread starts, and the core keeps its own copy for the thread.
CLiveStoreWriter::CLiveStoreWriter(Options options) : m_core(std::make_unique<Core>()) {
    m_core->options = std::move(options);
    std::string error;
    if (!ResolveStoreTarget(m_core->options.url, &m_target, &error)) {
        m_core->badUrl = true;
        // A bad URL is told here once; every later call returns at once.
        m_core->Tell(CStoreNotice::Kind::kBadUrl, m_core->options.url);
    }
    m_core->target = m_target;
    // The raw pointer stays valid because the destructor joins the thread before m_core goes.
    m_thread = std::thread([core = m_core.get()] { core->Run(); });
}

CLiveStoreWriter::~CLiveStoreWriter() {
    {
        std::lock_guard<std::mutex> hold(m_core->lock);
        // Set under lock and notified, so a waiting Run sees it; Run then makes one pass with now
        // set.
        m_core->stopping = true;
        m_core->wake.notify_all();
    }
    // The thread makes one last attempt; the database's own busy wait bounds it.
    m_thread.join();
}

void CLiveStoreWriter::Begin(const CRecordingStore& rec, int model,
                             std::optional<int> intervalSeconds, std::int64_t startedUnix,
                             const std::string& file, const CRecordedTest* test) {
    if (m_core->badUrl)
        return; // told once; the recording goes on without the store
    CCommand c;
    c.kind = CCommand::Kind::kBegin;
    c.description = std::make_unique<CDescription>(Describe(rec));
    // The clamp keeps at least sample 0 and stays inside the arrays: a last index of 4 hands over
    // 5 samples and raises waiting by 5.
    const int last = std::clamp(rec.m_lastIndex, 0, kMaxSamples - 1);
    for (int k = 0; k <= last; ++k)
        c.samples.push_back(TakeSample(rec, k));
    c.model = model;
    c.interval = intervalSeconds;
    c.unixTime = startedUnix;
    c.file = file;
    if (test)
        c.test = *test;
    std::lock_guard<std::mutex> hold(m_core->lock);
    // A poke ends the thread's wait at once rather than after the batch time.
    ++m_core->pokes;
    m_core->waiting += last + 1;
    m_core->idle = false;
    m_core->queue.push_back(std::move(c));
    m_core->wake.notify_all();
}

void CLiveStoreWriter::Add(const CRecordingStore& rec, int index) {
    if (m_core->badUrl)
        return; // told once; the recording goes on without the store
    // An index outside the arrays is dropped without a word.
    if (index < 0 || index >= kMaxSamples)
        return;
    CCommand c;
    c.samples.push_back(TakeSample(rec, index));
    std::lock_guard<std::mutex> hold(m_core->lock);
    ++m_core->waiting;
    m_core->idle = false;
    m_core->queue.push_back(std::move(c));
    // Woken for a batch only: the thread looks again when the batch time is up.
}

void CLiveStoreWriter::SetFile(const std::string& file) {
    if (m_core->badUrl)
        return; // told once; the recording goes on without the store
    CCommand c;
    c.kind = CCommand::Kind::kFile;
    c.file = file;
    std::lock_guard<std::mutex> hold(m_core->lock);
    ++m_core->pokes;
    m_core->idle = false;
    m_core->queue.push_back(std::move(c));
    m_core->wake.notify_all();
}

void CLiveStoreWriter::End(const CRecordingStore& rec, std::int64_t endedUnix,
                           const CRecordedTest* test) {
    if (m_core->badUrl)
        return; // told once; the recording goes on without the store
    CCommand c;
    c.kind = CCommand::Kind::kEnd;
    // The description is taken again at the end so header changes made since Begin reach the
    // store.
    c.description = std::make_unique<CDescription>(Describe(rec));
    c.unixTime = endedUnix;
    if (test)
        c.test = *test;
    std::lock_guard<std::mutex> hold(m_core->lock);
    ++m_core->pokes;
    m_core->idle = false;
    m_core->queue.push_back(std::move(c));
    m_core->wake.notify_all();
}

std::vector<CStoreNotice> CLiveStoreWriter::TakeNotices() {
    std::lock_guard<std::mutex> hold(m_core->lock);
    std::vector<CStoreNotice> taken;
    // Swapping leaves the core's list empty for the next notices.
    taken.swap(m_core->notices);
    return taken;
}

int CLiveStoreWriter::Waiting() const {
    std::lock_guard<std::mutex> hold(m_core->lock);
    return m_core->waiting;
}

std::int64_t CLiveStoreWriter::ServerWaiting() const {
    std::lock_guard<std::mutex> hold(m_core->lock);
    // -1 without a copy; otherwise the copy's own count.
    return m_core->copy ? m_core->copy->Waiting() : -1;
}

bool CLiveStoreWriter::ServerAway() const {
    std::lock_guard<std::mutex> hold(m_core->lock);
    return m_core->copy && !m_core->copy->ServerReached() && !m_core->copy->LastError().empty();
}

bool CLiveStoreWriter::FlushServer(int timeoutMs) {
    CServerCopy* copy = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_core->lock);
        // The pointer is taken under lock and used after it is released.
        copy = m_core->copy.get();
    }
    // Made once and kept until the writer goes, so it outlives this wait. A server known to
    // be away is not waited for.
    if (!copy || (!copy->ServerReached() && !copy->LastError().empty()))
        return false;
    return copy->WaitCopied(timeoutMs);
}

std::string CLiveStoreWriter::TestId() const {
    std::lock_guard<std::mutex> hold(m_core->lock);
    return m_core->testId;
}

bool CLiveStoreWriter::Flush(int timeoutMs) {
    std::unique_lock<std::mutex> hold(m_core->lock);
    // flushAsked makes Work write the batch now; failedNow is cleared so an earlier failure does
    // not end the wait at once. With a bad URL the predicate holds at once and false is returned.
    m_core->flushAsked = true;
    m_core->failedNow = false;
    ++m_core->pokes;
    m_core->wake.notify_all();
    const bool settled = m_core->settled.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        return m_core->idle || m_core->failedNow || m_core->badUrl;
    });
    // Cleared even after a timeout, so the thread goes back to writing in batches.
    m_core->flushAsked = false;
    return settled && m_core->idle && !m_core->failedNow && !m_core->badUrl;
}

// The front command into the mirror; false when it must wait until the test before it is
// wholly in the store.
bool CLiveStoreWriter::Core::ApplyFront() {
    // Runs under lock, called by Run until the queue is empty or a Begin must wait.
    CCommand& c = queue.front();
    switch (c.kind) {
    case CCommand::Kind::kBegin: {
        // The Begin stays at the front, holding back everything after it, until the test before it
        // is ended.
        if (active)
            return false;
        if (!mirror)
            mirror = std::make_unique<CRecordingStore>();
        // Reset first, since Put only raises the last index.
        mirror->m_lastIndex = 0;
        Apply(*c.description, *mirror);
        for (const CSample& s : c.samples)
            Put(s, *mirror);
        model = c.model;
        origin = {};
        // A fresh UUID names the test row and its lock file.
        origin.id = platform::NewUuid();
        origin.station = options.station;
        origin.file = c.file;
        origin.started = IsoLocalTime(c.unixTime);
        origin.startedFromClock = true;
        origin.intervalSeconds = c.interval;
        origin.test = std::move(c.test);
        endTest.reset();
        active = true;
        begun = endDue = false;
        written = -1;
        break;
    }
    case CCommand::Kind::kSample:
        // Samples for no test, or after an End, are dropped and taken off the waiting count.
        if (active && !endDue)
            for (const CSample& s : c.samples)
                Put(s, *mirror);
        else
            waiting -= static_cast<int>(c.samples.size());
        break;
    case CCommand::Kind::kFile:
        // Also a recording saved after its end: the last test takes the file.
        if (active) {
            origin.file = c.file;
            if (begun)
                fileDue = {origin.id, c.file};
        } else if (!lastId.empty()) {
            // The test ended last takes the file.
            fileDue = {lastId, c.file};
        }
        break;
    case CCommand::Kind::kEnd:
        // An End with no test under way is dropped.
        if (active) {
            Apply(*c.description, *mirror);
            ended = IsoLocalTime(c.unixTime);
            // Without a test at the end, the one given at the start stands.
            endTest = c.test ? std::move(c.test) : origin.test;
            // Work ends the test only once every sample is written.
            endDue = true;
        }
        break;
    }
    queue.pop_front();
    return true;
}

// The store's part of what is due; false with the reason when the store failed.
bool CLiveStoreWriter::Core::Work(bool now, std::string* error) {
    // Runs without the lock except for short sections around shared fields; a false return leaves
    // all pending work in place for the next attempt.
    if (!store) {
        StoreFault fault = StoreFault::kNone;
        // The store is opened on the first call that succeeds; until then every call tries again.
        store = CTestStore::Open(target.localUrl, error, &fault);
        if (!store)
            return false;
        // A test a killed writer left running is ended, and filled from its file.
        std::string why;
        // Its failure is not reported; the reason in why is dropped.
        CloseDeadTests(*store, WriterLockFolder(target.localUrl), &why);
        // The copy is made once; it is stored under lock because the caller reads it.
        if (!target.serverUrl.empty() && !copy) {
            auto made = std::make_unique<CServerCopy>(target.localUrl, target.serverUrl);
            made->Start();
            std::lock_guard<std::mutex> hold(lock);
            copy = std::move(made);
        }
    }
    // With no test under way only a file for the last test can be due.
    if (!active) {
        if (fileDue) {
            if (!store->SetFile(fileDue->first, fileDue->second, error))
                return false;
            Nudge();
        }
        fileDue.reset();
        return true;
    }
    // Taken once; samples put into the mirror later are written on a later pass.
    const int last = mirror->m_lastIndex;
    if (!begun) {
        const std::string folder = WriterLockFolder(target.localUrl);
        // The lock file is held for as long as the test runs, so CloseDeadTests leaves the test
        // alone; failing to take it fails this attempt.
        if (!writerLock.Held() && (!platform::CreateDirectories(folder) ||
                                   !writerLock.Lock(LockPath(folder, origin.id)))) {
            *error = "cannot hold the lock " + LockPath(folder, origin.id);
            return false;
        }
        std::string id;
        if (!store->BeginTest(*mirror, model, origin, &id, error))
            return false;
        begun = true;
        // Creating the row counts samples 0 to last as written: waiting drops by last + 1.
        written = last;
        Nudge();
        {
            std::lock_guard<std::mutex> hold(lock);
            waiting -= last + 1;
            testId = origin.id;
        }
        lastWrite = std::chrono::steady_clock::now();
    }
    // Samples go out when a flush or stop asks, when an end is pending, or batchMs after the last
    // write: with 2000 ms, a sample added 500 ms after a write waits about 1.5 s more.
    const bool batchDue =
        now || endDue ||
        std::chrono::steady_clock::now() - lastWrite >= std::chrono::milliseconds(options.batchMs);
    if (written < last && batchDue) {
        if (!store->AddSamples(origin.id, *mirror, written + 1, last, error))
            return false;
        {
            std::lock_guard<std::mutex> hold(lock);
            // From written 9 to last 14, 5 samples leave the waiting count.
            waiting -= last - written;
        }
        written = last;
        lastWrite = std::chrono::steady_clock::now();
        Nudge();
    }
    if (fileDue) {
        if (!store->SetFile(fileDue->first, fileDue->second, error))
            return false;
        fileDue.reset();
    }
    // The end waits until the samples up to the last one are in the store.
    if (endDue && written >= last) {
        if (!store->EndTest(origin.id, *mirror, model, ended, endTest ? &*endTest : nullptr, error))
            return false;
        Nudge();
        endDue = false;
        active = false;
        lastId = origin.id;
        // Released only after EndTest, as CloseDeadTests expects of a live writer.
        writerLock.Release();
    }
    return true;
}

void CLiveStoreWriter::Core::Run() {
    // The lock is held throughout except while Work runs and while waiting.
    std::unique_lock<std::mutex> hold(lock);
    // With a bad URL nothing is ever queued, so the thread only waits to be stopped.
    if (badUrl) {
        // Nothing is handed over: the writer's calls let it go.
        wake.wait(hold, [&] { return stopping; });
        return;
    }
    for (;;) {
        // Applies commands until the queue is empty or a Begin must wait.
        while (!queue.empty() && ApplyFront()) {
        }
        // Read once, so the pass that saw stopping is the last one.
        const bool final = stopping;
        const bool now = final || flushAsked;
        // Taken before Work, so a poke arriving during Work ends the next wait at once.
        const std::uint64_t seen = pokes;
        bool ok = true;
        // While failing, an attempt waits for retryAt unless a flush or the stop asks for it now.
        if (!failing || now || std::chrono::steady_clock::now() >= retryAt) {
            hold.unlock();
            std::string error;
            ok = Work(now, &error);
            hold.lock();
            // Set after each attempt so a waiting Flush learns of the failure.
            failedNow = !ok;
            // Told once when the failures start, not on each retry.
            if (!ok && !failing) {
                failing = true;
                Tell(CStoreNotice::Kind::kFailing, error);
            }
            if (!ok)
                retryAt =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(options.retryMs);
            // kBack only once everything has caught up, not after the first success.
            if (ok && failing && Settled()) {
                failing = false;
                Tell(CStoreNotice::Kind::kBack, "");
            }
        }
        WatchServer();
        // Published for Flush, which waits on settled.
        idle = Settled();
        settled.notify_all();
        // The next test may wait behind the one just ended.
        if (ok && !queue.empty() && !active)
            continue;
        // The stop returns only after the pass made with now set.
        if (final)
            return;
        // While failing, the wait lasts until retryAt, otherwise one batch time; it is kept at
        // least 1 ms, and a poke or the stop ends it early.
        const auto wait =
            failing
                ? retryAt - std::chrono::steady_clock::now()
                : std::chrono::steady_clock::duration(std::chrono::milliseconds(options.batchMs));
        wake.wait_for(hold,
                      std::max(wait, std::chrono::steady_clock::duration::zero()) +
                          std::chrono::milliseconds(1),
                      [&] { return pokes != seen || stopping; });
    }
}

// The server's coming and going, told once each way.
void CLiveStoreWriter::Core::WatchServer() {
    if (!copy)
        return;
    const std::string error = copy->LastError();
    const bool away = !copy->ServerReached() && !error.empty();
    // Only a change is told: away means not reached with an error recorded.
    if (away == serverAway)
        return;
    serverAway = away;
    Tell(away ? CStoreNotice::Kind::kServerAway : CStoreNotice::Kind::kServerBack, error);
}
