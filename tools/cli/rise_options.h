// The rise test's options of summary, convert and record: --ambient, --watch, --limit,
// --rise-limit, --steady, and for record --stop-when-steady.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "rise/rise_setup.h"
#include "rise/rise_tracker.h"

namespace cli {

struct RiseOptions {
    std::optional<std::uint64_t> ambient, watch;
    std::vector<std::pair<int, double>> limits, riseLimits; // channel from 0
    std::optional<CSteadyRule> steady;
    std::optional<std::int32_t> stopAfterSeconds; // --stop-when-steady

    bool Any() const;
};

// The options' lines of a command's --help.
extern const char* const kRiseOptionsHelp;

// Takes the options out of args (--stop-when-steady only when `record`); kExitOk, or kExitUsage
// after naming the fault.
int TakeRiseOptions(CArgs& args, const char* command, bool record, RiseOptions* out);

// The options over a setup (from a file, or empty).
void ApplyRiseOptions(const RiseOptions& options, CRiseSetup* setup);

// The setup checked against the recording's used channels: kExitOk, or kExitUsage after naming
// the fault.
int CheckRiseSetup(const char* command, const CRiseSetup& setup, const CRecordingStore& store);

// Says on standard error why a file's test block was not read, if it was not.
void WarnAboutTestBlock(const char* command, const std::string& path,
                        const CRecordingFileInfo& info);

// The test a converted recording carries: the input's own, with the options over its setup (and
// the limit and steady events made again for it). False when there is none.
bool ConvertedTest(const Input& input, const RiseOptions& options, CRecordedTest* test);

// The summary as the text summary prints and as JSON.
std::string SummaryText(const CRiseSummary& summary, const CRecordingStore& store);
std::string SummaryJson(const CRiseSummary& summary, const CRecordingStore& store);

} // namespace cli
