// The simulator's instrument as a line in process and a link over it: protocol, link and
// sampling tests run without a pseudo-terminal and without real time.
#pragma once

#include <string>

#include "link/instrument_link.h"
#include "sim/simulated_line.h"

struct InProcessInstrument {
    InProcessInstrument(int model, int groups, bool crcHighFirst = true)
        : line(model, groups, crcHighFirst), link(line) {}

    // Opens the line on the simulated device at the instrument's speed.
    bool Open() { return line.Open(sim::CSimulatedLine::kDevice, 2400) == 1; }

    // A fault as the simulator's option gives it: "KIND" or "KIND:COUNT".
    bool SetFault(const std::string& option) {
        const std::size_t colon = option.find(':');
        const auto fault = sim::ParseFault(option.substr(0, colon));
        if (!fault)
            return false;
        line.SetFault(*fault,
                      colon == std::string::npos ? -1 : std::stoi(option.substr(colon + 1)));
        return true;
    }

    sim::CSimulatedLine line;
    CInstrumentLink link;
};
