/*
 * Copies the station's local test store to a server store, either as one call (CopyToServer) or
 * from a background thread (CServerCopy). A pass asks the local store which tests are pending for
 * this server and sends each in pieces of at most kPiece samples through PutTest. After each piece
 * it records progress with MarkCopied, so a pass that stops resumes where it left off.
 * CServerCopy's thread keeps both connections between passes, drops them after a failure, and
 * sleeps kLook after success or kRetry after failure unless Nudge, WaitCopied or the destructor
 * wakes it. m_waiting, m_reached and m_stop are atomics read without the lock, while m_error, the
 * pass counters and m_nudged live under m_lock.
 */
#include "store/server_copy.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "store/test_store.h"

namespace {

// Samples per transaction on the server: a full 64-channel piece is about 2 MB.
constexpr int kPiece = 8192;
// After a failure the copy tries again this often; without news, it looks this often anyway.
constexpr auto kRetry = std::chrono::seconds(5);
constexpr auto kLook = std::chrono::seconds(30);

} // namespace

namespace {

// One pass between two open stores; see CopyToServer.
bool CopyPass(CTestStore& local, CTestStore& server, CCopyReport* report, std::string* error,
              const std::atomic<bool>* stop,
              const std::function<void(const std::string&, int, bool)>& progress) {
    // An empty id means the opened store is no server store. The id is also what Pending and
    // MarkCopied take, so progress is kept apart for each server.
    const std::string serverId = server.ServerId();
    if (serverId.empty()) {
        *error = "the store to copy to is no server store (give postgresql://HOST/DB)";
        return false;
    }
    std::vector<CCopyState> pending;
    if (!local.Pending(serverId, &pending, &report->waiting, error))
        return false;
    for (const CCopyState& state : pending) {
        CTestRow row;
        if (!local.ReadTest(state.id, &row, error))
            return false;
        // The clamp keeps a mark past the local count from going beyond it: with copied 9000 and
        // 8500 samples, copied becomes 8500 and the first piece has count 0.
        int copied = std::min(state.copied, row.samples);
        bool counted = false;
        // At least one piece: a test whose samples are all there may still lack its end.
        do {
            // A stop between pieces returns true with the report as it stands; report->pending is
            // left unset, and Run treats a stopped pass as incomplete.
            if (stop && stop->load())
                return true;
            // Example: 20000 samples from 0 go as 8192, 8192 and 3616. A test already fully copied
            // sends one piece of 0 samples, which carries its end once it no longer runs.
            const int count = std::min(kPiece, row.samples - copied);
            std::vector<CSampleRow> samples;
            if (!local.ReadSamples(row.id, copied, count, &samples, error))
                return false;
            // The end goes only with the piece that reaches the final sample of a test no longer
            // running. A running test is sent without it and stays pending.
            const bool last = !row.running && copied + count >= row.samples;
            bool skipped = false;
            if (!server.PutTest(row, samples, last, &skipped, error))
                return false;
            // The server already holds this recording under another test, so it is treated as
            // fully copied and ended and is not offered again.
            if (skipped) {
                ++report->skipped;
                copied = row.samples;
            } else {
                copied += count;
                report->samples += static_cast<std::int64_t>(samples.size());
            }
            const bool ended = last || skipped;
            // The mark follows the server's transaction. If the program dies between the two, the
            // piece is sent again on the next pass.
            if (!local.MarkCopied(serverId, row.id, copied, ended, error))
                return false;
            // A test counts once in report->tests, however many pieces it takes.
            if (!counted && !skipped) {
                ++report->tests;
                counted = true;
            }
            // Once last is true the loop ends, so a test adds at most one to ended per pass.
            report->ended += ended && !skipped ? 1 : 0;
            if (progress)
                progress(row.id, copied, ended);
        } while (copied < row.samples);
    }
    // Asked again so that waiting and pending describe what is left after the pass, running tests
    // and unsent ends included.
    if (!local.Pending(serverId, &pending, &report->waiting, error))
        return false;
    report->pending = static_cast<int>(pending.size());
    return true;
}

// The samples waiting before the server is known: against what any server has.
bool WaitingBefore(CTestStore& local, std::int64_t* waiting, std::string* error) {
    std::vector<CCopyState> pending;
    // The empty server id makes Pending count against any server, so Waiting has a value before
    // any server has been opened.
    return local.Pending("", &pending, waiting, error);
}

} // namespace

bool CopyToServer(const std::string& localUrl, const std::string& serverUrl, CCopyReport* report,
                  bool* reached, std::string* error, const std::atomic<bool>* stop,
                  const std::function<void(const std::string&, int, bool)>& progress) {
    *report = CCopyReport{};
    *reached = false;
    StoreFault fault;
    std::unique_ptr<CTestStore> local = CTestStore::Open(localUrl, error, &fault, false);
    // The waiting count is taken before the server is tried, so the caller has it even when the
    // server cannot be opened, with *reached still false.
    if (!local || !WaitingBefore(*local, &report->waiting, error))
        return false;
    std::unique_ptr<CTestStore> server = CTestStore::Open(serverUrl, error, &fault);
    if (!server)
        return false;
    *reached = true;
    // Both stores are closed again when this returns; only CServerCopy keeps connections from pass
    // to pass.
    return CopyPass(*local, *server, report, error, stop, progress);
}

CServerCopy::CServerCopy(std::string localUrl, std::string serverUrl)
    : m_localUrl(std::move(localUrl)), m_serverUrl(std::move(serverUrl)) {}

CServerCopy::~CServerCopy() {
    // The notify is made under the lock, so a Run between checking its wait predicate and sleeping
    // cannot miss the stop.
    m_stop = true;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void CServerCopy::Start() {
    // A second call while the thread runs starts nothing.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void CServerCopy::Nudge() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Run clears m_nudged only when a pass begins, so a nudge during a pass makes the next wait
    // return at once and another pass follows.
    m_nudged = true;
    m_wake.notify_all();
}

std::int64_t CServerCopy::Waiting() const { return m_waiting.load(); }

bool CServerCopy::ServerReached() const { return m_reached.load(); }

std::string CServerCopy::LastError() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_error;
}

bool CServerCopy::WaitCopied(int timeoutMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    // want is the number of the next pass to begin, so a pass already under way does not count:
    // with m_passesBegun 3, want is 4, and pass 3 ending sets m_lastDone to only 3. A failed pass
    // or one that left tests pending does not satisfy the wait either. False on timeout.
    const std::uint64_t want = m_passesBegun + 1;
    m_nudged = true;
    m_wake.notify_all();
    return m_passDone.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_lastDone >= want && m_lastComplete; });
}

void CServerCopy::Run() {
    std::unique_ptr<CTestStore> local, server;
    while (!m_stop) {
        std::uint64_t pass = 0;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_nudged = false;
            // The nudge flag is cleared and the pass numbered together, so any nudge after this
            // point leads to a later pass.
            pass = ++m_passesBegun;
        }
        // The connections stay open from pass to pass; a failure drops them and the next pass
        // opens them again (the server back after an outage, the station's store made since).
        CCopyReport report;
        std::string error;
        StoreFault fault;
        bool ok = true;
        if (!local)
            local = CTestStore::Open(m_localUrl, &error, &fault, false);
        // ok is false when the local store cannot be opened or counted; the server is then not
        // tried and m_waiting keeps its old value.
        ok = local && WaitingBefore(*local, &report.waiting, &error);
        if (ok && !server)
            server = CTestStore::Open(m_serverUrl, &error, &fault);
        if (ok && local) // what waits, as soon as it is known
            m_waiting = report.waiting;
        if (ok && server)
            m_reached = true;
        // A long catch-up shows its progress piece by piece.
        const auto piece = [&](const std::string&, int, bool) {
            // During a pass Waiting shows the starting count less the samples sent so far, never
            // below 0.
            m_waiting = std::max<std::int64_t>(0, report.waiting - report.samples);
        };
        ok = ok && server && CopyPass(*local, *server, &report, &error, &m_stop, piece);
        // Any failed pass clears m_reached, even one that failed on the local side.
        m_reached = ok;
        if (local)
            m_waiting = report.waiting;
        if (!ok) {
            // Dropping both connections makes the next pass open them again.
            local.reset();
            server.reset();
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_error = ok ? std::string() : error;
            m_lastDone = pass;
            // A stopped pass counts as incomplete even if it reported nothing pending.
            m_lastComplete = ok && !m_stop && report.pending == 0;
            m_passDone.notify_all();
        }
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate lets a stop or a nudge made during the pass skip the wait entirely.
        m_wake.wait_for(hold, ok ? kLook : kRetry, [this] { return m_stop || m_nudged; });
    }
}
