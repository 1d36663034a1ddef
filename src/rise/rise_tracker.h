// The rise test over a recording: each sample's ambient and rises, the channels' maxima and
// limit crossings, and the first time the steady-state rule is met. The same code follows a
// live recording sample by sample and summarises a whole file in blocks.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "acquisition/store.h"
#include "rise/rise_setup.h"

// A reading that is a status code (or no number at all) has no value. Smaller than the codes is
// the common case, and one comparison.
inline bool HasValue(float reading) {
    return std::fabs(reading) < kReadingCode7777 ||
           (std::isfinite(reading) && reading != kReadingCode7777 && reading != kReadingError &&
            reading != kReadingOver);
}

// What one channel came to.
struct CChannelRise {
    bool anyValue = false;
    float max = 0.0f;
    std::int32_t maxAt = 0;
    bool anyRise = false;
    double maxRise = 0.0;
    std::int32_t maxRiseAt = 0;
    bool overTemp = false; // now above its maximum temperature
    bool overRise = false;
    bool exceeded = false;      // above a limit at any sample
    std::optional<double> rise; // at the newest sample taken
};

class CRiseTracker {
public:
    explicit CRiseTracker(const CRiseSetup& setup);

    // Takes the samples of the store it has not taken yet, up to m_lastIndex; limit and steady
    // events are appended to Events(). A store whose sample count went down (a new recording)
    // starts the test over.
    void Advance(const CRecordingStore& store);
    // An event the recording tells (lost, found, paused, resumed, a note).
    void AddEvent(const CRiseEvent& event);

    const CRiseSetup& Setup() const { return m_setup; }
    const std::vector<CRiseEvent>& Events() const { return m_events; }
    const CChannelRise& Channel(int c) const { return m_channel[c]; }
    std::optional<std::int32_t> SteadyAt() const { return m_steadyAt; }
    std::optional<double> Ambient() const { return m_ambient; } // at the newest sample
    bool Passed() const;
    int Taken() const { return m_next; }
    // Whether a recording that stops when steady has reached its end: steady state, and the
    // setup's minutes after it, at the newest sample taken.
    bool StopDue() const;

    // The mean of the ambient channels at sample k; none when one has no value, 0 when the
    // setup names no ambient (rises are then the temperatures).
    std::optional<double> AmbientAt(const CRecordingStore& store, int k) const;

private:
    void Block(const CRecordingStore& store, int first, int count);
    // The first of the samples that meets the rule, or -1.
    int Steady(const CRecordingStore& store, int first, int count, const double* ambient);
    void FindEarlierReadings(const CRecordingStore& store, int first, int count,
                             const double* ambient, int refs, std::int64_t span);
    bool ChangeWithin(const float* row, int first, int count, const double* ambient);
    bool SpreadWithin(const float* row, int first, int count, const double* ambient, int refs);
    void Limits(const CRecordingStore& store, int c, int first, int count, const double* ambient,
                std::vector<std::pair<int, CRiseEvent>>& found);

    CRiseSetup m_setup;
    int m_ambientChannels[kMaxChannels] = {};
    int m_ambientCount = 0;
    std::uint64_t m_watched = 0;
    std::uint64_t m_used = 0;
    int m_next = 0; // the first sample not yet taken
    CChannelRise m_channel[kMaxChannels];
    std::optional<std::int32_t> m_steadyAt;
    std::optional<double> m_ambient;
    std::int32_t m_newest = 0; // time of the newest sample taken
    std::vector<CRiseEvent> m_events;
    // The steady check's room, kept from block to block.
    std::vector<unsigned char> m_ok;
    std::vector<int> m_refIndex;
    std::vector<double> m_refAmbient;
    int m_blocker = 0; // the channel that ruled out the last block
};

// A test's result for its report and for qmx-cli summary.
struct CRiseSummary {
    CRiseSetup setup;
    std::uint64_t used = 0;
    std::uint64_t watched = 0;
    CChannelRise channel[kMaxChannels];
    std::optional<std::int32_t> steadyAt;
    std::optional<double> ambientEnd;
    std::int32_t duration = 0;
    // No channel over a limit and none with a limit it never gave a reading to check.
    bool pass = true;
    // The events from the samples, with those the recording told kept in time order.
    std::vector<CRiseEvent> events;
};

// How a used channel came out: a limit nobody could check (no valid reading, or no rise for a
// rise limit) is not passed.
enum class ChannelResult { kNoLimit, kPass, kFail, kNoReading };
ChannelResult ResultOf(const CRiseSetup& setup, const CChannelRise& channel, int c);

// The whole recording in the store under setup; `told` may hold the events of a recorded test,
// whose limit and steady events are made afresh from the samples.
CRiseSummary Summarise(const CRecordingStore& store, const CRiseSetup& setup,
                       const std::vector<CRiseEvent>& told);
