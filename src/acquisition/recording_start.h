// What Start does before a recording runs, shared by the program and qmx-cli: open the port,
// make sure an instrument answers, take sample 0.
#pragma once

#include <string>

#include "acquisition/store.h"

class CInstrumentLink;

enum StartResult {
    kStartOk = 0,
    kStartPortFailed,      // the port cannot be opened
    kStartNoAnswer,        // no instrument answers Identify; the port is closed again
    kStartFirstReadFailed, // sample 0 could not be read (or its sum is wrong); the port stays open
    kStartWrongInstrument, // the instrument is another model, or a QM-X with fewer groups than set
};

// Closes the link's line if open, opens the device at 2400 baud and sends Identify. The caller
// resolves the port name to the device (ResolvePortDevice of the configuration).
StartResult OpenInstrument(CInstrumentLink& link, const std::string& device);

// kStartWrongInstrument when the instrument the link identified cannot give the readings of
// g_instrumentType / g_groupCount (Resume asks this after OpenInstrument), else kStartOk.
StartResult CheckInstrument(const CInstrumentLink& link);

// Takes sample 0 from the open instrument of g_instrumentType / g_groupCount (CheckInstrument
// first); QM-1 and QM-2 get g_channelMask first. Slots not read hold kReadingError.
StartResult TakeFirstSample(CInstrumentLink& link, float values[kMaxChannels]);

// The message for a failed step: the port name followed by its failure text, or the text alone;
// a wrong instrument is named beside the one the settings name.
std::string StartFailureText(StartResult result, const std::string& portName,
                             const CInstrumentLink& link);
