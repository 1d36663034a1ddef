// A rise test's setup as the texts a person types: the Test setup dialog's fields and the keys
// config.ini keeps them under. Channels are numbered from 1, as on the instrument.
#pragma once

#include <string>

#include "rise/rise_setup.h"

struct CRiseSetupText {
    std::string ambient;    // "1" or "1,2" (their mean); "" for none
    std::string watched;    // "3,4"; "": every used channel but the ambient
    std::string limits;     // maximum temperatures: "8=50, 9=62.5"
    std::string riseLimits; // maximum rises: "3=40"
    std::string rule;       // as qmx-cli --steady takes it ("2/60", "3x30:2:rising", a preset); ""
    bool stopWhenSteady = false;
    std::string stopAfter; // minutes after steady state; "" is 0

    bool operator==(const CRiseSetupText&) const = default;
};

CRiseSetupText SetupText(const CRiseSetup& setup);
// The setup the texts describe; false with the field's trouble in *error (English, for a log;
// the window names the field in its own language through *field).
enum class RiseField { kAmbient, kWatched, kLimits, kRiseLimits, kRule, kStopAfter };
bool ParseSetupText(const CRiseSetupText& text, CRiseSetup* setup, RiseField* field,
                    std::string* error);
