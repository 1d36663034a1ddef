// What the store's files share and nothing outside the store needs.
#pragma once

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
// The channels a sample's blob carries, slot by slot.
int Slots(const CRecordingStore& s, int* channel);
// The digest of the recording's file bytes, its test block included, as the same recording is
// told apart.
std::string RecordingDigest(const CRecordingStore& rec, int model, const CRecordedTest* test);
const CRecordedTest* TestOf(const CTestOrigin& origin);
// An ended test's verdict as qmx-cli summary gives it; none without a rise test.
std::optional<std::string> VerdictOf(const CRecordingStore& rec, const CRecordedTest* test);
void BindOptional(platform::CSqlStatement& q, int p, const std::optional<std::string>& text);

} // namespace store_detail
