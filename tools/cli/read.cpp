/*
 * Takes a single reading: it starts the instrument, which fills the values with sample 0, closes
 * the port at once, and prints one line per shown channel with its number from 1, its name and its
 * reading text.
 */
#include <cstdio>
#include <string>

#include "acquisition/reading_text.h"
#include "acquisition/recording_start.h"
#include "cli.h"
#include "config/config.h"
#include "link/instrument_link.h"

namespace cli {
namespace {

constexpr const char* kName = "read";

} // namespace

int RunRead(CArgs& args) {
    InstallStopHandlers();
    Overrides overrides;
    if (const int status = LoadLanguageAndOverrides(args, kName, &overrides); status != kExitOk)
        return status;
    if (!NoneLeft(args, kName))
        return kExitUsage;

    std::unique_ptr<CRecordingStore> store = LoadSettings(overrides);

    float values[kMaxChannels];
    const int started = StartInstrument(kName, store->m_comPort, values, "interrupted");
    if (started != kExitOk)
        return started;
    Link().Line().Close();

    // The channels of the first row: those used, among the model's.
    const int channels = ModelChannelCount(g_instrumentType, g_groupCount);
    // Only the model's channels are looped over, so a shown flag beyond the model's count is never
    // printed.
    for (int c = 0; c < channels; ++c)
        if (store->m_channelShown[c])
            std::printf("%d\t%s\t%s\n", c + 1, store->m_channelName[c].c_str(),
                        ReadingText(values[c]).c_str());
    return kExitOk;
}

} // namespace cli
