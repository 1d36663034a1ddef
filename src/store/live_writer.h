// Each recording into the store of tests while it runs, on a thread of its own: the caller hands
// over the start, each sample, the file and the end, and never waits for the database. A store
// that is slow or away is caught up with later; what went wrong is told once as a notice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/store.h"
#include "rise/rise_setup.h"

class CServerCopy;
class CTestStore;

// Where the live writer writes: the station always writes a local SQLite store, and a server
// URL is kept for the copy to the server.
struct CStoreTarget {
    std::string localUrl;  // sqlite:PATH
    std::string serverUrl; // postgresql://..., empty for none
};

// The store a [STORE] URL names: empty is the user's default SQLite store; sqlite:PATH is that
// file; a PostgreSQL URL keeps the default SQLite store locally and names the server. False
// with the reason for any other text.
bool ResolveStoreTarget(const std::string& url, CStoreTarget* target, std::string* error);

// What the writer has to tell; each kind of trouble once, until it is over.
struct CStoreNotice {
    enum class Kind {
        kBadUrl,     // the URL names no store: the recordings go on without it
        kFailing,    // the store cannot be opened or written; tried again later
        kBack,       // it works again after kFailing, and has caught up
        kServerAway, // the lab's server cannot be reached: samples wait in the local store
        kServerBack, // it is reached again
    };
    Kind kind;
    std::string detail; // the URL, or the reason
    // In English, for qmx-cli.
    std::string Text() const;
};

class CLiveStoreWriter {
public:
    struct Options {
        std::string url;     // as in [STORE] URL
        std::string station; // empty: the host name
        int batchMs = 2000;  // samples are written at most this often
        int retryMs = 10000; // a failing store is tried again after this long
    };
    explicit CLiveStoreWriter(Options options);
    // Writes what it still can (one attempt), then ends its thread.
    ~CLiveStoreWriter();
    CLiveStoreWriter(const CLiveStoreWriter&) = delete;
    CLiveStoreWriter& operator=(const CLiveStoreWriter&) = delete;

    // A recording began: its channels, header and samples so far (sample 0 at Start).
    // startedUnix is the wall-clock start; file the file it is written to, if any; test the
    // rise test's setup it runs under (none without one).
    void Begin(const CRecordingStore& recording, int model, std::optional<int> intervalSeconds,
               std::int64_t startedUnix, const std::string& file,
               const CRecordedTest* test = nullptr);
    // Sample index of the recording under way.
    void Add(const CRecordingStore& recording, int index);
    // The recording is now kept in this file.
    void SetFile(const std::string& file);
    // The recording ended (its header as it is now, which the report dialog may have changed;
    // the rise test's setup and events as they stand at the end).
    void End(const CRecordingStore& recording, std::int64_t endedUnix,
             const CRecordedTest* test = nullptr);

    // Notices since the last look.
    std::vector<CStoreNotice> TakeNotices();
    // Samples handed over and not in the store yet.
    int Waiting() const;
    // Waits at most timeoutMs for everything handed over to be in the store; false when the
    // store failed or the time ran out.
    bool Flush(int timeoutMs);
    // The test under way, or the last one begun; empty before the first is in the store.
    std::string TestId() const;
    const CStoreTarget& Target() const { return m_target; }
    // With a lab server: samples of the local store not on the server yet, 0 when all are
    // there, -1 before the copy has looked or without a server.
    std::int64_t ServerWaiting() const;
    // The lab's server could not be reached at the copy's last try.
    bool ServerAway() const;
    // Waits at most timeoutMs for the copy to have put everything, ends included, on the
    // server; false at once without a server.
    bool FlushServer(int timeoutMs);

private:
    struct Core;
    CStoreTarget m_target;
    std::unique_ptr<Core> m_core;
    std::thread m_thread;
};

// The store where the tests of the lab are read: the server when there is one, else the
// station's own.
inline std::string LabStoreUrlOf(const CStoreTarget& target) {
    return target.serverUrl.empty() ? target.localUrl : target.serverUrl;
}

// Tests a dead writer left running in the store (no program holds their lock any more): each is
// ended at its last sample, after the samples its recording file (or its copy in the recovery
// folder) holds beyond the store's were added. lockFolder is the writers' lock folder of the
// store. Returns how many were closed; a test that cannot be read is told in *error and
// skipped, a failure to write is told and the rest are left.
int CloseDeadTests(CTestStore& store, const std::string& lockFolder, std::string* error);

// The folder of the writers' locks beside a local store URL (sqlite:PATH).
std::string WriterLockFolder(const std::string& localUrl);
