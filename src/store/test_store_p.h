// What the store's files share and nothing outside the store needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/store.h"
#include "platform/db/database.h"
#include "store/test_store.h"

namespace store_detail {

bool StartsWith(const std::string& s, const char* prefix);
// The URL as it may be shown: a password written into it is left out.
std::string Shown(const std::string& url);
std::string ModelName(int model);
int ModelOf(const std::string& tag);
const std::string* HeaderFields(const CRecordingStore& s, int i);
// The channels a sample's blob carries, slot by slot: channel 0, then each used channel.
int Slots(const std::int32_t used[kMaxChannels], int* channel);
// The digest of the recording's file bytes, its test block included, as the same recording is
// told apart.
std::string RecordingDigest(const CRecordingStore& rec, int model, const CRecordedTest* test);
const CRecordedTest* TestOf(const CTestOrigin& origin);
// An ended test's verdict as qmx-cli summary gives it; none without a rise test.
std::optional<std::string> VerdictOf(const CRecordingStore& rec, const CRecordedTest* test);
// The columns every listing of tests begins with, "key, id, model, groups, interval_s", the six
// header fields, "station, file, started", into *t; *key the row's key. Returns the next column.
constexpr const char* kTestListColumns =
    "key, id, model, groups, interval_s, humidity, manufacturer, number, operator, type, date, "
    "station, file, started";
int ReadListedTest(platform::CSqlStatement& q, std::int64_t* key, CStoredTest* t);
void BindOptional(platform::CSqlStatement& q, int p, const std::optional<std::string>& text);
// "SELECT columns FROM tests" of the test with this id, standing on its row; none with *error
// set, "no test ID in the store" (and *missing, when given) when there is no such test.
std::unique_ptr<platform::CSqlStatement> TestRow(platform::CSqlDatabase& db,
                                                 const std::string& columns, const std::string& id,
                                                 std::string* error, bool* missing = nullptr);

} // namespace store_detail
