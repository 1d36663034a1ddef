#include "acquisition/recording_start.h"

#include <cstdint>

#include "link/instrument_link.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

constexpr int kLineBaud = 2400; // the instrument's only speed

} // namespace

StartResult OpenInstrument(CInstrumentLink& link, const std::string& device) {
    ILine& line = link.Line();
    line.Close();
    if (!line.Open(device, kLineBaud))
        return kStartPortFailed;
    std::uint8_t id = 0;
    if (link.Identify(&id) < 0) {
        line.Close();
        return kStartNoAnswer;
    }
    return kStartOk;
}

StartResult TakeFirstSample(CInstrumentLink& link, float values[kMaxChannels]) {
    if (g_instrumentType != kModelQMX)
        link.SetChannelMask(static_cast<std::uint16_t>(g_channelMask.load()));
    return ReadSample(link, values) == kLinkOk ? kStartOk : kStartFirstReadFailed;
}

std::string StartFailureText(StartResult result, const std::string& portName) {
    switch (result) {
    case kStartPortFailed: return portName + LoadResString(IDS_PORT_OPEN_FAILED);
    case kStartNoAnswer: return LoadResString(IDS_NO_ANSWER);
    case kStartFirstReadFailed: return LoadResString(IDS_FIRST_READ_FAILED);
    case kStartOk: break;
    }
    return std::string();
}
