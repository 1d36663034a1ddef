#include <cstdio>
#include <string>

#include "acquisition/reading_text.h"
#include "cli.h"
#include "config/config.h"
#include "acquisition/recording_start.h"
#include "link/serial_port.h"

namespace cli {
namespace {

constexpr const char* kName = "read";

} // namespace

int RunRead(CArgs& args) {
    InstallStopHandlers();
    if (!LoadLanguage(args))
        return kExitFailed;
    Overrides overrides;
    if (const int status = ParseOverrides(args, kName, &overrides); status != kExitOk)
        return status;
    if (!NoneLeft(args, kName))
        return kExitUsage;

    std::unique_ptr<CRecordingStore> store = LoadSettings();
    ApplyOverrides(overrides, *store);

    float values[kMaxChannels];
    StartResult result = OpenInstrument(ResolvePortDevice(store->m_comPort));
    if (result == kStartOk && !StopRequested())
        result = TakeFirstSample(values);
    g_serialPort.Close();
    if (StopRequested())
        return Fail(kName, "interrupted", kExitFailed);
    if (result != kStartOk)
        return Fail(kName, StartFailureText(result, store->m_comPort), StartExitStatus(result));

    // The channels of the first row: those used, among the model's.
    const int channels = ModelChannelCount(g_instrumentType, g_groupCount);
    for (int c = 0; c < channels; ++c)
        if (store->m_channelShown[c])
            std::printf("%d\t%s\t%s\n", c + 1, store->m_channelName[c].c_str(),
                        ReadingText(values[c]).c_str());
    return kExitOk;
}

} // namespace cli
