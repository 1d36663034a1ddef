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
};

// Closes the link's line if open, opens the device at 2400 baud and sends Identify. The caller
// resolves the port name to the device (ResolvePortDevice of the configuration).
StartResult OpenInstrument(CInstrumentLink& link, const std::string& device);

// Takes sample 0 from the open instrument of g_instrumentType / g_groupCount; QM-1 and QM-2 get
// g_channelMask first. Slots beyond the model's channels are 0.0.
StartResult TakeFirstSample(CInstrumentLink& link, float values[kMaxChannels]);

// The message for a failed step: the port name followed by its failure text, or the text alone.
std::string StartFailureText(StartResult result, const std::string& portName);
