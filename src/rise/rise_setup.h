// A temperature-rise test's setup: which channels are the ambient, each channel's limits, the
// stabilisation rule and which channels it watches, and whether a recording stops once steady.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shared/qmx.h"

// When a test counts as steady. Rises are compared, in kelvin; times are the samples' own.
struct CSteadyRule {
    enum Form : std::uint8_t {
        kNone = 0,
        kChange = 1,   // a change of at most D over W
        kReadings = 2, // N readings P apart, no change above D [and not rising]
    };
    Form form = kNone;
    // D in kelvin; infinity when only "not rising" counts.
    double maxChange = 0.0;
    std::int32_t windowSeconds = 0;  // W
    std::int32_t readings = 0;       // N, 2 or more
    std::int32_t spacingSeconds = 0; // P
    bool notRising = false;

    bool operator==(const CSteadyRule&) const = default;
};

constexpr double kNoChangeBound = std::numeric_limits<double>::infinity();
// Readings are tenths held in floats: values this close count as equal in every comparison.
constexpr double kRiseTolerance = 0.001;
// The most readings an N×P rule compares.
constexpr int kMaxRuleReadings = 16;
// The longest W or P: a week.
constexpr std::int32_t kMaxRuleSeconds = 7 * 24 * 3600;

struct CSteadyPreset {
    const char* key;  // as --steady takes it
    const char* text; // the criterion in words
    CSteadyRule rule;
};

// The criteria labs use most.
extern const CSteadyPreset kSteadyPresets[5];

struct CRiseSetup {
    std::uint64_t ambient = 0; // bit c: channel c is (one of) the ambient
    // bit c: the rule watches channel c; 0: every used channel but the ambient.
    std::uint64_t watched = 0;
    std::optional<double> maxTemp[kMaxChannels]; // degrees Celsius
    std::optional<double> maxRise[kMaxChannels]; // kelvin
    CSteadyRule rule;
    bool stopWhenSteady = false;
    std::int32_t stopAfterSeconds = 0; // how long after steady state the recording stops

    bool operator==(const CRiseSetup&) const = default;

    bool IsAmbient(int channel) const { return (ambient >> channel) & 1u; }
    // The channels the rule watches, among the used ones.
    std::uint64_t Watched(const std::int32_t used[kMaxChannels]) const;
    // Whether anything at all is set.
    bool Empty() const;
};

constexpr std::uint64_t ChannelBit(int channel) { return std::uint64_t{1} << channel; }

// What happened during a test, at a sample time.
enum class RiseEventKind : std::uint8_t {
    kLimitCrossed = 1, // a temperature above its maximum
    kLimitBack = 2,
    kRiseLimitCrossed = 3, // a rise above its maximum
    kRiseLimitBack = 4,
    kSteady = 5,
    kInstrumentLost = 6,
    kInstrumentFound = 7,
    kPaused = 8,
    kResumed = 9,
    kNote = 10,
};
constexpr int kLastRiseEventKind = 10;

struct CRiseEvent {
    std::int32_t time = 0; // seconds from the start
    RiseEventKind kind = RiseEventKind::kNote;
    int channel = -1;   // -1: the event names no channel
    double value = 0.0; // the temperature or rise that crossed
    double limit = 0.0;
    std::string text; // an operator's note

    bool operator==(const CRiseEvent&) const = default;
};

// Limit and steady events follow from the samples and the setup; the others are told by the
// recording as they happen.
bool IsDerivedEvent(RiseEventKind kind);
// "limit", "limit_back", "rise_limit", "rise_limit_back", "steady", "lost", "found", "paused",
// "resumed", "note".
const char* EventKindName(RiseEventKind kind);
// The event in English words; channels by their names.
std::string EventText(const CRiseEvent& event, const std::string names[kMaxChannels]);

// What a recording keeps of its test.
struct CRecordedTest {
    CRiseSetup setup;
    std::vector<CRiseEvent> events;

    bool operator==(const CRecordedTest&) const = default;
};

// "2/60" (at most 2 K over 60 minutes), "3x30:2:rising" (3 readings 30 minutes apart, no
// change above 2 K, not rising; D may be "-" for no bound), or a preset's key. Minutes may have a
// fraction down to one second. False, with the reason in *error, for anything else.
bool ParseSteadyRule(const std::string& text, CSteadyRule* rule, std::string* error);
// The rule as ParseSteadyRule takes it back; "none" for no rule.
std::string FormatSteadyRule(const CSteadyRule& rule);
// Whether the rule's numbers are in range (used when a rule comes from a file).
bool ValidSteadyRule(const CSteadyRule& rule);

// Why the setup cannot be used with these channels, or "" when it can: an ambient or limited
// channel that is not used, a rise limit without an ambient, a rule without watched channels.
std::string CheckSetup(const CRiseSetup& setup, const std::int32_t used[kMaxChannels]);
