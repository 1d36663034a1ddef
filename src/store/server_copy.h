// The copy of the station's store to a lab's server. The station always writes its own SQLite
// store; this sends what the server lacks, piece by piece, each piece one transaction on the
// server, then noted in the station's store. A piece sent again (after a kill, a lost connection,
// two copiers at once) adds nothing, as the server keeps a test by its UUID and a sample by
// (test, index); so nothing is lost and nothing is there twice.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// What one pass of the copy did.
struct CCopyReport {
    int tests = 0;            // tests with something copied
    std::int64_t samples = 0; // samples sent
    int ended = 0;            // tests whose end reached the server
    int skipped = 0;          // recordings the server has under another test already
    std::int64_t waiting = 0; // samples still to copy after the pass
    int pending = 0;          // tests not wholly on the server after the pass (ends too)
};

// One pass: everything the server lacks, then *report. False with the reason in *error when a
// store cannot be opened or a step fails (what was copied before stays copied); *reached tells
// whether the server could be reached at all. stop, when given, ends the pass between pieces.
// progress, when given, hears after each piece about the test and its samples on the server.
bool CopyToServer(
    const std::string& localUrl, const std::string& serverUrl, CCopyReport* report, bool* reached,
    std::string* error, const std::atomic<bool>* stop = nullptr,
    const std::function<void(const std::string& id, int copied, bool ended)>& progress = nullptr);

class CServerCopy { // a thread of its own; never blocks its caller
public:
    CServerCopy(std::string localUrl, std::string serverUrl);
    ~CServerCopy(); // stops and joins (a connection attempt under way may take its timeout)
    CServerCopy(const CServerCopy&) = delete;
    CServerCopy& operator=(const CServerCopy&) = delete;

    void Start();
    void Nudge(); // new rows are in the local store: copy soon
    // Samples not yet on the server; 0 when all are there, -1 until the first pass has looked.
    // Before the server was ever reached, counted against what any server got last.
    std::int64_t Waiting() const;
    bool ServerReached() const;    // the last pass reached the server
    std::string LastError() const; // why the last pass failed, "" after one that did not
    // Waits at most timeoutMs for a pass begun after this call to leave nothing pending.
    bool WaitCopied(int timeoutMs);

private:
    void Run();
    const std::string m_localUrl, m_serverUrl;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_wake, m_passDone;
    bool m_nudged = true;
    std::uint64_t m_passesBegun = 0, m_lastDone = 0; // the last pass done, numbered from 1
    bool m_lastComplete = false;                     // it left nothing pending
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_waiting{-1};
    std::atomic<bool> m_reached{false};
    std::string m_error;
};
