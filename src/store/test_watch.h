// Watching the tests that are running in a store: the newest state of each for the lab
// overview, and the samples of one test as they arrive. Every poll reads only what is new (the
// newest row of each test, the rows after the last one read) in a read transaction that takes
// no write lock, so a station's writes never wait for a watcher.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "rise/rise_setup.h"
#include "store/test_store.h"

class CRiseTracker;

enum class LimitState { kNoLimits, kWithin, kOver };

// One running test as the overview shows it.
struct CRunningTest {
    CStoredTest test;               // station, header, interval, samples, used channels
    std::int32_t newestElapsed = 0; // seconds from the start to the newest sample
    int hottest = -1;               // channel (from 0) with the highest newest reading; -1: none
    std::string hottestName;
    float hottestReading = 0.0f;
    LimitState limit = LimitState::kNoLimits;
    std::optional<std::int32_t> steadySince; // elapsed seconds at which steady state was reached
    bool hasRule = false;                    // a steady-state rule is set
    // The newest sample is older than three intervals: the station has stopped writing.
    bool silent = false;
};

// "no limits", "within", "over".
const char* LimitStateName(LimitState state);

// Seconds since 1970 of an ISO 8601 time with its offset (2026-12-13T16:47:54+01:00, or Z);
// none when the text is not one.
std::optional<std::int64_t> ParseIsoTime(const std::string& text);

class CTestWatch {
public:
    // The store the URL names, as CTestStore::Open opens it.
    static std::unique_ptr<CTestWatch> Open(const std::string& url, std::string* error,
                                            StoreFault* fault);
    ~CTestWatch();

    // Every test running now, oldest first, judged at nowUnix (seconds since 1970). The rise
    // state of a test with a setup is followed from poll to poll, reading each sample once.
    bool Running(std::int64_t nowUnix, std::vector<CRunningTest>* tests, std::string* error);

    // The test with this id into rec as CTestStore::Load leaves it, with every sample stored
    // so far, and its rise test and station when asked; *running is whether it still records.
    bool Start(const std::string& id, CRecordingStore& rec, int* model, bool* running,
               std::string* error, std::optional<CRecordedTest>* test = nullptr,
               std::string* station = nullptr);
    // The samples stored after rec.m_lastIndex appended to rec in order (a gap waits for the
    // samples missing); *ended once the test has ended and rec holds all its samples.
    // *added counts the samples appended. When it fails, *lost (if given) says whether the
    // test itself is gone or damaged, which reading again cannot mend.
    bool More(const std::string& id, CRecordingStore& rec, int* added, bool* ended,
              std::string* error, bool* lost = nullptr);

private:
    explicit CTestWatch(std::unique_ptr<CTestStore> store);
    bool BeginRead(std::string* error);
    bool MoreInRead(const std::string& id, CRecordingStore& rec, int* added, bool* ended,
                    std::string* error, bool* lost);
    void EndRead();
    bool Newest(std::int64_t key, CRunningTest* row, std::string* error);
    bool FollowRise(std::int64_t key, CRunningTest* row, std::string* error);
    bool RecordedTestOf(std::int64_t key, std::optional<CRecordedTest>* test, std::string* error);

    struct Followed; // a test's samples and its rise tracker, kept between polls
    std::unique_ptr<CTestStore> m_store;
    std::map<std::string, std::unique_ptr<Followed>> m_followed;
};
