#include <cstdio>
#include <string>

#include "acquisition/reading_text.h"
#include "cli.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "resources/resource.h"

namespace cli {
namespace {

constexpr const char* kName = "read";

int ParseModel(const std::string& tag) {
    for (int m : {kModelQM1, kModelQM2, kModelQMX})
        if (tag == ModelTag(m))
            return m;
    return -1;
}

} // namespace

int RunRead(CArgs& args) {
    if (!LoadLanguage(args))
        return kExitFailed;
    bool missing = false;
    const auto port = args.Value("--port", &missing);
    const auto model = args.Value("--model", &missing);
    const auto groups = args.Value("--groups", &missing);
    if (missing)
        return Fail(kName, "an option lacks its value (see qmx-cli read --help)", kExitUsage);
    if (!NoneLeft(args, kName))
        return kExitUsage;
    int modelNumber = -1, groupCount = 0;
    if (model && (modelNumber = ParseModel(*model)) < 0)
        return Fail(kName, "unknown model " + *model + " (QM-1, QM-2 or QM-X)", kExitUsage);
    if (groups) {
        groupCount = std::atoi(groups->c_str());
        if (groupCount < 1 || groupCount > kMaxGroups || std::to_string(groupCount) != *groups)
            return Fail(kName, "group count must be 1 to 8, not " + *groups, kExitUsage);
    }

    std::unique_ptr<CRecordingStore> store = LoadSettings();
    if (port)
        store->m_comPort = *port;
    if (model) {
        g_instrumentType = modelNumber;
        if (modelNumber != kModelQMX)
            g_groupCount = modelNumber + 1; // as the settings dialog does on a model change
    }
    if (groups)
        g_groupCount = groupCount;

    // The steps of Start up to the first sample.
    g_serialPort.Close();
    g_serialPort.m_portName = store->m_comPort;
    g_serialPort.m_baud = 2400;
    if (!g_serialPort.Open())
        return Fail(kName, store->m_comPort + Message(IDS_PORT_OPEN_FAILED), kExitPortOpen);
    std::uint8_t id = 0;
    if (g_instrument.Identify(&id) != kLinkOk) {
        g_serialPort.Close();
        return Fail(kName, Message(IDS_NO_ANSWER), kExitNoAnswer);
    }
    if (g_instrumentType != kModelQMX)
        g_instrument.SetChannelMask(static_cast<std::uint16_t>(g_channelMask)); // result unused
    float values[kMaxChannels];
    const int result = ReadSample(values);
    g_serialPort.Close();
    if (result != kLinkOk)
        return Fail(kName, Message(IDS_FIRST_READ_FAILED), kExitReadFailed);

    // The channels of the first row: those used, among the model's.
    const int channels = ModelChannelCount(g_instrumentType, g_groupCount);
    for (int c = 0; c < channels; ++c)
        if (store->m_channelShown[c])
            std::printf("%d\t%s\t%s\n", c + 1, store->m_channelName[c].c_str(),
                        ReadingText(values[c]).c_str());
    return kExitOk;
}

} // namespace cli
