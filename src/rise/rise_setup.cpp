/*
 * Holds the steady-state rule presets and turns rules to and from text, checks their ranges, names
 * and words rise events, and checks a rise setup against the channels in use. ParseSteadyRule
 * tries the preset keys first, then the D/W and NxP:D[:rising] forms, and passes what it builds
 * through ValidSteadyRule. FormatSteadyRule writes the same two forms back, with rule times held
 * in seconds and printed in minutes. CheckSetup relies on ValidSteadyRule and CRiseSetup::Watched,
 * and returns its first problem as text, or an empty string when it finds none.
 */
#include "rise/rise_setup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Each preset's key is also accepted as rule text. ul1029 sets no change bound (kNoChangeBound),
// which the parser also gives for a "-" and which FormatSteadyRule writes as "-" when it is not
// finite.
const CSteadyPreset kSteadyPresets[5] = {
    {"iec61010",
     "rise changes by no more than 2 K in 1 h",
     {CSteadyRule::kChange, 2.0, 3600, 0, 0, false}},
    {"iec60598",
     "rise changes by no more than 1 K in 1 h",
     {CSteadyRule::kChange, 1.0, 3600, 0, 0, false}},
    {"ul1004",
     "three readings 30 min apart, no change above 2 K and not rising",
     {CSteadyRule::kReadings, 2.0, 0, 3, 1800, true}},
    {"ul1029",
     "three readings 15 min apart with no upward change",
     {CSteadyRule::kReadings, kNoChangeBound, 0, 3, 900, true}},
    {"iec61810",
     "three readings 5 min apart, any two within 1 K",
     {CSteadyRule::kReadings, 1.0, 0, 3, 300, false}},
};

// A watched value of zero means every channel that is not ambient, and the result is always cut
// down to used channels. For example, with channels 1 to 4 used, channel 1 ambient and watched
// zero, the result holds channels 2 to 4.
std::uint64_t CRiseSetup::Watched(const std::int32_t used[kMaxChannels]) const {
    std::uint64_t usedBits = 0;
    for (int c = 0; c < kMaxChannels; ++c)
        if (used[c])
            usedBits |= ChannelBit(c);
    return (watched ? watched : ~ambient) & usedBits;
}

// Compares against a default-constructed setup, so any field changed from its default makes the
// setup non-empty.
bool CRiseSetup::Empty() const { return *this == CRiseSetup{}; }

// True for the limit, rise-limit and steady kinds; false for the instrument, pause, resume and
// note kinds.
bool IsDerivedEvent(RiseEventKind kind) {
    return kind == RiseEventKind::kLimitCrossed || kind == RiseEventKind::kLimitBack ||
           kind == RiseEventKind::kRiseLimitCrossed || kind == RiseEventKind::kRiseLimitBack ||
           kind == RiseEventKind::kSteady;
}

const char* EventKindName(RiseEventKind kind) {
    switch (kind) {
    case RiseEventKind::kLimitCrossed: return "limit";
    case RiseEventKind::kLimitBack: return "limit_back";
    case RiseEventKind::kRiseLimitCrossed: return "rise_limit";
    case RiseEventKind::kRiseLimitBack: return "rise_limit_back";
    case RiseEventKind::kSteady: return "steady";
    case RiseEventKind::kInstrumentLost: return "lost";
    case RiseEventKind::kInstrumentFound: return "found";
    case RiseEventKind::kPaused: return "paused";
    case RiseEventKind::kResumed: return "resumed";
    case RiseEventKind::kNote: return "note";
    }
    // Reached only for a value outside the enumerators, such as one read from a damaged file.
    return "unknown";
}

namespace {

// One decimal place, for example 71.26 gives "71.3".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Minutes as the rules print them: whole when whole, else with the seconds' fraction.
std::string Minutes(std::int32_t seconds) {
    char text[32];
    if (seconds % 60 == 0)
        std::snprintf(text, sizeof text, "%d", seconds / 60);
    else
        std::snprintf(text, sizeof text, "%g", seconds / 60.0);
    return text;
}

// The whole text must be the number: strtod skips leading spaces, but a trailing space or letter
// is refused, and so are infinities and NaN. *value may be written even when the text is refused.
bool ParseNumber(const std::string& text, double* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(*value);
}

bool ParseMinutes(const std::string& text, std::int32_t* seconds) {
    double minutes = 0.0;
    if (!ParseNumber(text, &minutes) || minutes <= 0.0 || minutes * 60.0 > kMaxRuleSeconds)
        return false;
    const double whole = std::round(minutes * 60.0);
    if (whole < 1.0)
        return false;
    *seconds = static_cast<std::int32_t>(whole);
    return true;
}

} // namespace

std::string EventText(const CRiseEvent& event, const std::string names[kMaxChannels]) {
    // A channel index out of range gives an empty name, so the text then begins with a space.
    const std::string channel =
        event.channel >= 0 && event.channel < kMaxChannels ? names[event.channel] : "";
    switch (event.kind) {
    case RiseEventKind::kLimitCrossed:
        return channel + " " + Number(event.value) + " °C above its limit " + Number(event.limit) +
               " °C";
    case RiseEventKind::kLimitBack:
        return channel + " back to " + Number(event.value) + " °C, limit " + Number(event.limit) +
               " °C";
    case RiseEventKind::kRiseLimitCrossed:
        return channel + " rise " + Number(event.value) + " K above its limit " +
               Number(event.limit) + " K";
    case RiseEventKind::kRiseLimitBack:
        return channel + " rise back to " + Number(event.value) + " K, limit " +
               Number(event.limit) + " K";
    case RiseEventKind::kSteady: return "steady state reached";
    case RiseEventKind::kInstrumentLost: return "instrument lost";
    case RiseEventKind::kInstrumentFound: return "instrument found again";
    case RiseEventKind::kPaused: return "paused";
    case RiseEventKind::kResumed: return "resumed";
    case RiseEventKind::kNote: return event.text;
    }
    return "";
}

bool ValidSteadyRule(const CSteadyRule& rule) {
    // A NaN bound fails every form that checks a bound.
    const bool bound = rule.maxChange >= 0.0 && !std::isnan(rule.maxChange);
    switch (rule.form) {
    case CSteadyRule::kNone: return true;
    case CSteadyRule::kChange:
        return bound && std::isfinite(rule.maxChange) && rule.windowSeconds >= 1 &&
               rule.windowSeconds <= kMaxRuleSeconds;
    case CSteadyRule::kReadings:
        // An unbounded change is allowed only together with notRising.
        return bound && (std::isfinite(rule.maxChange) || rule.notRising) && rule.readings >= 2 &&
               rule.readings <= kMaxRuleReadings && rule.spacingSeconds >= 1 &&
               rule.spacingSeconds <= kMaxRuleSeconds;
    }
    // Reached for a form value outside the enumerators.
    return false;
}

// On failure *rule is left as it was and *error holds an English message.
bool ParseSteadyRule(const std::string& text, CSteadyRule* rule, std::string* error) {
    for (const CSteadyPreset& preset : kSteadyPresets)
        if (text == preset.key) {
            *rule = preset.rule;
            return true;
        }
    CSteadyRule r;
    const std::size_t slash = text.find('/');
    const std::size_t x = text.find('x');
    // The slash is looked for first, so a text holding both '/' and 'x' is read as D/W. For
    // example, "2/60" gives a change of 2 K over 3600 s.
    if (slash != std::string::npos) {
        r.form = CSteadyRule::kChange;
        if (!ParseNumber(text.substr(0, slash), &r.maxChange) || r.maxChange < 0.0 ||
            !ParseMinutes(text.substr(slash + 1), &r.windowSeconds)) {
            *error = "the rule " + text + " is not D/W (kelvin over minutes, e.g. 2/60)";
            return false;
        }
    } else if (x != std::string::npos) {
        // For example, "3x30:2:rising" gives rest "30:2:rising", P "30" (1800 s), d "2" and tail
        // "rising".
        r.form = CSteadyRule::kReadings;
        const std::string rest = text.substr(x + 1);
        const std::size_t colon = rest.find(':');
        // The second colon is looked for only after a first one.
        const std::size_t second = colon == std::string::npos ? colon : rest.find(':', colon + 1);
        const std::string d =
            colon == std::string::npos
                ? ""
                : rest.substr(colon + 1,
                              second == std::string::npos ? std::string::npos : second - colon - 1);
        const std::string tail = second == std::string::npos ? "" : rest.substr(second + 1);
        double n = 0.0;
        r.notRising = tail == "rising";
        // A tail may only be "rising", and a trailing colon with nothing after it ("3x30:2:") is
        // refused by the last test.
        bool ok = ParseNumber(text.substr(0, x), &n) && n == std::floor(n) && n >= 2 &&
                  n <= kMaxRuleReadings && colon != std::string::npos &&
                  ParseMinutes(rest.substr(0, colon), &r.spacingSeconds) &&
                  (tail.empty() || r.notRising) && (second == std::string::npos || !tail.empty());
        // "-" leaves the change unbounded; ValidSteadyRule below then judges it together with
        // notRising.
        if (ok && d == "-")
            r.maxChange = kNoChangeBound;
        else
            ok = ok && ParseNumber(d, &r.maxChange) && r.maxChange >= 0.0;
        r.readings = static_cast<std::int32_t>(n);
        if (!ok || !ValidSteadyRule(r)) {
            *error = "the rule " + text +
                     " is not NxP:D[:rising] (N readings P minutes apart, no change above D "
                     "kelvin, e.g. 3x30:2:rising; N from 2 to 16, D may be - with :rising)";
            return false;
        }
    } else {
        // Lists every preset key for the message, separated by commas.
        std::string keys;
        for (const CSteadyPreset& preset : kSteadyPresets)
            keys += std::string(keys.empty() ? "" : ", ") + preset.key;
        *error = "the rule " + text + " is neither D/W, NxP:D[:rising] nor one of " + keys;
        return false;
    }
    *rule = r;
    return true;
}

std::string FormatSteadyRule(const CSteadyRule& rule) {
    char d[32];
    // %g keeps at most six significant digits, so "2.0" is written as "2".
    std::snprintf(d, sizeof d, "%g", rule.maxChange);
    switch (rule.form) {
    case CSteadyRule::kNone: return "none";
    case CSteadyRule::kChange: return std::string(d) + "/" + Minutes(rule.windowSeconds);
    case CSteadyRule::kReadings:
        // For example, 3 readings 1800 s apart, bound 2 and notRising give "3x30:2:rising".
        return std::to_string(rule.readings) + "x" + Minutes(rule.spacingSeconds) + ":" +
               (std::isfinite(rule.maxChange) ? std::string(d) : std::string("-")) +
               (rule.notRising ? ":rising" : "");
    }
    return "none";
}

// Checks run channel by channel first, so a fault on a lower channel is reported before any
// setup-wide fault. Messages number channels from 1.
std::string CheckSetup(const CRiseSetup& setup, const std::int32_t used[kMaxChannels]) {
    bool anyRiseLimit = false;
    for (int c = 0; c < kMaxChannels; ++c) {
        const std::string name = "channel " + std::to_string(c + 1);
        if (setup.IsAmbient(c) && !used[c])
            return "the ambient " + name + " is not used";
        if ((setup.maxTemp[c] || setup.maxRise[c]) && !used[c])
            return "a limit is set for " + name + ", which is not used";
        if (setup.maxRise[c] && setup.IsAmbient(c))
            return "a rise limit is set for " + name + ", which is an ambient channel";
        anyRiseLimit = anyRiseLimit || setup.maxRise[c].has_value();
    }
    if (anyRiseLimit && !setup.ambient)
        return "a rise limit needs an ambient channel";
    if (!ValidSteadyRule(setup.rule))
        return "the steady-state rule is out of range";
    // A rule must have at least one used channel to watch, whether those channels are named or
    // taken as every non-ambient channel.
    if (setup.rule.form != CSteadyRule::kNone && !setup.Watched(used))
        return "the steady-state rule watches no used channel";
    if (setup.stopWhenSteady && setup.rule.form == CSteadyRule::kNone)
        return "stopping when steady needs a steady-state rule";
    return "";
}
