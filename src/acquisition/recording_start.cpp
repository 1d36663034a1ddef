/*
 * Runs Start's steps on an instrument link. OpenInstrument opens the line and asks for
 * identification, CheckInstrument compares the answer with the settings' model and group count,
 * and TakeFirstSample reads sample 0. StartFailureText turns each failing StartResult into the
 * user's message.
 */
#include "acquisition/recording_start.h"

#include <cstdint>

#include "link/instrument_link.h"
#include "platform/core/afxstrings.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

constexpr int kLineBaud = 2400; // the instrument's only speed

// "QM-2", or "QM-X (groups: 4)": a QM-X is told apart by its group count.
std::string InstrumentName(int model, int groups) {
    if (model != kModelQMX)
        return ModelTag(model);
    return AfxFormatStrings(IDS_QMX_GROUPS, {ModelTag(model), std::to_string(groups)});
}

} // namespace

StartResult OpenInstrument(CInstrumentLink& link, const std::string& device) {
    ILine& line = link.Line();
    line.Close();
    if (!line.Open(device, kLineBaud))
        return kStartPortFailed;
    std::uint8_t id = 0;
    // A negative Identify result means no answer; the line is closed so no port stays held.
    if (link.Identify(&id) < 0) {
        line.Close();
        return kStartNoAnswer;
    }
    return kStartOk;
}

StartResult CheckInstrument(const CInstrumentLink& link) {
    return IdentifiedInstrumentFits(link) ? kStartOk : kStartWrongInstrument;
}

StartResult TakeFirstSample(CInstrumentLink& link, float values[kMaxChannels]) {
    if (CheckInstrument(link) != kStartOk)
        return kStartWrongInstrument;
    // QM-1 and QM-2 are sent the channel mask, narrowed to 16 bits; a QM-X is sent none.
    if (g_instrumentType != kModelQMX)
        link.SetChannelMask(static_cast<std::uint16_t>(g_channelMask.load()));
    return ReadSample(link, values) == kLinkOk ? kStartOk : kStartFirstReadFailed;
}

std::string StartFailureText(StartResult result, const std::string& portName,
                             const CInstrumentLink& link) {
    switch (result) {
    case kStartWrongInstrument: {
        int model = 0, groups = 0;
        // Without an identification there is no model to name, so this case falls through to the
        // empty text.
        if (!link.Identified(&model, &groups))
            break;
        return AfxFormatStrings(
            IDS_WRONG_INSTRUMENT,
            {InstrumentName(model, groups), InstrumentName(g_instrumentType, g_groupCount)});
    }
    // The port name comes first, directly followed by the resource text.
    case kStartPortFailed: return portName + LoadResString(IDS_PORT_OPEN_FAILED);
    case kStartNoAnswer: return LoadResString(IDS_NO_ANSWER);
    case kStartFirstReadFailed: return LoadResString(IDS_FIRST_READ_FAILED);
    case kStartOk: break;
    }
    return std::string();
}
