#include "acquisition/recording_start.h"

#include <cstdint>

#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

constexpr int kLineBaud = 2400; // the instrument's only speed

} // namespace

StartResult OpenInstrument(const std::string& device) {
    if (g_serialPort.m_isOpen)
        g_serialPort.Close();
    g_serialPort.m_portName = device;
    g_serialPort.m_baud = kLineBaud;
    if (!g_serialPort.Open())
        return kStartPortFailed;
    std::uint8_t id = 0;
    if (g_instrument.Identify(&id) < 0) {
        g_serialPort.Close();
        return kStartNoAnswer;
    }
    return kStartOk;
}

StartResult TakeFirstSample(float values[kMaxChannels]) {
    if (g_instrumentType != kModelQMX)
        g_instrument.SetChannelMask(static_cast<std::uint16_t>(g_channelMask.load()));
    return ReadSample(values) == kLinkOk ? kStartOk : kStartFirstReadFailed;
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
