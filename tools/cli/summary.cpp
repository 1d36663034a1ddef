// summary: the rise test of a recording, from the file's own setup and the options over it.
#include <cstdio>

#include "files/file_kind.h"
#include "rise_options.h"

namespace cli {

// Starts from the file's own rise setup, or an empty one, lays the options over it, checks it, and
// summarises the recording. A failed verdict exits with kExitLimitExceeded, not kExitOk, so a
// script can test the result.
int RunSummary(CArgs& args) {
    constexpr const char* kName = "summary";
    FileKind from;
    if (const int status = LoadLanguageAndFrom(args, kName, &from); status != kExitOk)
        return status;
    const bool json = args.Flag("--json");
    RiseOptions options;
    if (const int status = TakeRiseOptions(args, kName, false, &options); status != kExitOk)
        return status;
    // A leftover argument starting with "--" is an option nothing took, not a recording.
    if (args.Rest().size() != 1 || args.Rest()[0].starts_with("--"))
        return Fail(kName, "give one recording (see qmx-cli summary --help)", kExitUsage);
    const std::string path = args.Rest()[0];
    Input input;
    if (const int status = ReadInput(kName, path, from, &input); status != kExitOk)
        return status;
    WarnAboutTestBlock(kName, path, input.info);
    CRiseSetup setup = input.info.test ? input.info.test->setup : CRiseSetup{};
    ApplyRiseOptions(options, &setup);
    if (const int status = CheckRiseSetup(kName, setup, *input.store); status != kExitOk)
        return status;
    const CRiseSummary summary = Summarise(
        *input.store, setup, input.info.test ? input.info.test->events : std::vector<CRiseEvent>{});
    const std::string text =
        json ? SummaryJson(summary, *input.store) : SummaryText(summary, *input.store);
    // Both writers end in a newline, and the last character is dropped before printing.
    if (!PrintLine(stdout, text.substr(0, text.size() - 1)))
        return Fail(kName, "standard output cannot be written", kExitFailed);
    return summary.pass ? kExitOk : kExitLimitExceeded;
}

// Returns false only when the file has no test and no option was given. A file's test without
// options is kept as stored, events included. With options, its events are made again by Summarise
// over the new setup.
bool ConvertedTest(const Input& input, const RiseOptions& options, CRecordedTest* test) {
    if (!input.info.test && !options.Any())
        return false;
    *test = input.info.test.value_or(CRecordedTest{});
    if (!options.Any())
        return true;
    ApplyRiseOptions(options, &test->setup);
    test->events = Summarise(*input.store, test->setup, test->events).events;
    return true;
}

} // namespace cli
