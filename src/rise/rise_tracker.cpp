/*
 * Computes a rise test's results from a recording store. Advance hands the samples not yet taken
 * to Block in runs of at most kBlockSamples. Block works out each sample's ambient once, lets
 * Limits update every used channel's maxima and crossing state, and, until steady state is found,
 * asks Steady for the first sample that meets the rule. Steady has FindEarlierReadings locate the
 * earlier samples the rule compares, then narrows the per-sample flags in m_ok one watched channel
 * at a time. Summarise runs a fresh tracker over the whole store and merges in the told events.
 */
#include "rise/rise_tracker.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples taken together when a whole recording is summarised: each channel's piece of its row
// is read in one run.
constexpr int kBlockSamples = 2048;

// The latest sample among 0..last at or before time `at`; -1 when there is none.
int LatestAtOrBefore(const CRecordingStore& store, int last, std::int64_t at) {
    // A target time before the recording's start has no sample.
    if (at < 0)
        return -1;
    const std::int32_t* times = store.m_sampleTime.data();
    const std::int32_t* end = times + last + 1;
    // upper_bound finds the first time after `at`, and one less is the latest at or before it;
    // with times 0, 10, 20 and at 15 this gives 1. Times must be ascending.
    return static_cast<int>(std::upper_bound(times, end, at) - times) - 1;
}

} // namespace

CRiseTracker::CRiseTracker(const CRiseSetup& setup) : m_setup(setup) {
    for (int c = 0; c < kMaxChannels; ++c)
        if (setup.IsAmbient(c))
            m_ambientChannels[m_ambientCount++] = c;
}

std::optional<double> CRiseTracker::AmbientAt(const CRecordingStore& store, int k) const {
    double sum = 0.0;
    for (int i = 0; i < m_ambientCount; ++i) {
        const float v = store.Reading(m_ambientChannels[i], k);
        if (!HasValue(v))
            return std::nullopt;
        sum += v;
    }
    // The plain mean: ambients 20.0 and 22.0 give 21.0.
    return m_ambientCount ? sum / m_ambientCount : 0.0;
}

bool CRiseTracker::Passed() const {
    for (const CChannelRise& c : m_channel)
        if (c.exceeded)
            return false;
    return true;
}

bool CRiseTracker::StopDue() const {
    // Widened to 64 bits so that adding the stop delay to the steady time cannot overflow.
    return m_setup.stopWhenSteady && m_steadyAt &&
           static_cast<std::int64_t>(m_newest) >=
               static_cast<std::int64_t>(*m_steadyAt) + m_setup.stopAfterSeconds;
}

void CRiseTracker::AddEvent(const CRiseEvent& event) { m_events.push_back(event); }

void CRiseTracker::Advance(const CRecordingStore& store) {
    const int last = std::clamp(store.m_lastIndex, 0, kMaxSamples - 1);
    // Fewer samples than already taken means a new recording: the tracker restarts with the same
    // setup and takes everything from sample 0.
    if (last + 1 < m_next)
        *this = CRiseTracker(m_setup);
    // Recomputed on every call, since the store's used channels may change between calls.
    m_used = 0;
    for (int c = 0; c < kMaxChannels; ++c)
        if (store.m_channelUsed[c])
            m_used |= ChannelBit(c);
    m_watched = m_setup.Watched(store.m_channelUsed);
    while (m_next <= last) {
        // From m_next 0 with last 4999, the blocks hold 2048, 2048 and 904 samples.
        const int count = std::min(kBlockSamples, last + 1 - m_next);
        Block(store, m_next, count);
        m_next += count;
    }
}

void CRiseTracker::Block(const CRecordingStore& store, int first, int count) {
    double ambient[kBlockSamples];
    for (int j = 0; j < count; ++j)
        ambient[j] = AmbientAt(store, first + j).value_or(std::nan(""));
    std::vector<std::pair<int, CRiseEvent>> found;
    for (int c = 0; c < kMaxChannels; ++c)
        if (m_used & ChannelBit(c))
            Limits(store, c, first, count, ambient, found);
    // Looks only until steady state is first met, and only with a rule and at least one watched
    // channel.
    const bool looking = !m_steadyAt && m_setup.rule.form != CSteadyRule::kNone && m_watched;
    if (const int j = looking ? Steady(store, first, count, ambient) : -1; j >= 0) {
        m_steadyAt = store.m_sampleTime[first + j];
        CRiseEvent steady;
        steady.time = *m_steadyAt;
        steady.kind = RiseEventKind::kSteady;
        found.emplace_back(j, steady); // after the limit events of the same sample
    }
    // Events are keyed by their sample in the block; the stable sort keeps channel order within a
    // sample and the steady event after that sample's limit events.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [j, event] : found)
        m_events.push_back(std::move(event));
    // The block's last sample becomes the tracker's newest time and ambient; Advance never passes
    // a count of zero.
    m_newest = store.m_sampleTime[first + count - 1];
    const double newest = ambient[count - 1];
    m_ambient = std::isnan(newest) ? std::nullopt : std::optional<double>(newest);
}

void CRiseTracker::Limits(const CRecordingStore& store, int c, int first, int count,
                          const double* ambient, std::vector<std::pair<int, CRiseEvent>>& found) {
    // Readings are stored channel by channel: channel c's row starts at c * kMaxSamples.
    const float* row = &store.m_reading[c * kMaxSamples + first];
    const std::int32_t* times = &store.m_sampleTime[first];
    const bool hasTemp = m_setup.maxTemp[c].has_value();
    const bool hasRiseLimit = m_setup.maxRise[c].has_value();
    const double maxTemp = m_setup.maxTemp[c].value_or(0.0);
    const double maxRise = m_setup.maxRise[c].value_or(0.0);
    // Ambient channels get maxima and temperature limits but no rise.
    const bool hasRise = !m_setup.IsAmbient(c);
    auto event = [&](int j, RiseEventKind kind, double value, double limit) {
        CRiseEvent e;
        e.time = times[j];
        e.kind = kind;
        e.channel = c;
        e.value = value;
        e.limit = limit;
        found.emplace_back(j, e);
    };
    // The channel's state in locals, so the loop keeps it in registers.
    CChannelRise ch = m_channel[c];
    for (int j = 0; j < count; ++j) {
        const float v = row[j];
        if (!HasValue(v))
            continue;
        if (!ch.anyValue || v > ch.max) {
            ch.anyValue = true;
            ch.max = v;
            ch.maxAt = times[j];
        }
        if (hasTemp) {
            // An event is made only when the state changes, so a channel that stays over gives one
            // kLimitCrossed and, later, one kLimitBack. With a maximum of 50, a reading of 50.0005
            // is not over and 50.002 is.
            const bool over = v > maxTemp + kRiseTolerance;
            if (over != ch.overTemp) {
                event(j, over ? RiseEventKind::kLimitCrossed : RiseEventKind::kLimitBack, v,
                      maxTemp);
                ch.overTemp = over;
                ch.exceeded = ch.exceeded || over;
            }
        }
        // Without an ambient for this sample, no rise is taken, and the rise-limit state carries
        // over unchanged.
        if (!hasRise || std::isnan(ambient[j]))
            continue;
        const double rise = v - ambient[j];
        if (!ch.anyRise || rise > ch.maxRise) {
            ch.anyRise = true;
            ch.maxRise = rise;
            ch.maxRiseAt = times[j];
        }
        if (hasRiseLimit) {
            const bool over = rise > maxRise + kRiseTolerance;
            if (over != ch.overRise) {
                event(j, over ? RiseEventKind::kRiseLimitCrossed : RiseEventKind::kRiseLimitBack,
                      rise, maxRise);
                ch.overRise = over;
                ch.exceeded = ch.exceeded || over;
            }
        }
    }
    const float newest = row[count - 1];
    // Reset first, so a newest sample lacking a value or an ambient leaves no rise rather than an
    // older one.
    ch.rise.reset();
    if (hasRise && HasValue(newest) && !std::isnan(ambient[count - 1]))
        ch.rise = newest - ambient[count - 1];
    // The locals are written back once per block.
    m_channel[c] = ch;
}

int CRiseTracker::Steady(const CRecordingStore& store, int first, int count,
                         const double* ambient) {
    const CSteadyRule& rule = m_setup.rule;
    const bool change = rule.form == CSteadyRule::kChange;
    // kChange compares each sample with one reading W back; N readings compare it with N - 1
    // readings at P, 2P and so on back. "3x30" gives 2 references, 1800 and 3600 s earlier.
    const int refs = change ? 1 : rule.readings - 1; // earlier readings compared with the newest
    FindEarlierReadings(store, first, count, ambient, refs,
                        change ? rule.windowSeconds : rule.spacingSeconds);
    // Channel by channel, each row read in one run; a block none of whose samples can still
    // meet the rule is left at once.
    // The channel that ruled out the last block goes first: a channel still rising rules out
    // block after block, and the others need not be read then.
    for (int i = -1; i < kMaxChannels; ++i) {
        // Pass -1 checks the last block's blocker first; later passes skip it so that no channel
        // is checked twice.
        const int c = i < 0 ? m_blocker : i;
        if (!(m_watched & ChannelBit(c)) || (i >= 0 && c == m_blocker))
            continue;
        const float* row = &store.m_reading[c * kMaxSamples];
        const bool any = change ? ChangeWithin(row, first, count, ambient)
                                : SpreadWithin(row, first, count, ambient, refs);
        // Each channel clears the flags of the samples it fails, so once none are left the block
        // is given up without reading the other channels.
        if (!any) {
            m_blocker = c;
            return -1;
        }
    }
    // The flags left set meet the rule on every watched channel; the earliest of them is the
    // steady time.
    for (int j = 0; j < count; ++j)
        if (m_ok[AsIndex(j)])
            return j;
    return -1;
}

// Per sample j of the block: whether it can still meet the rule, and for each earlier reading
// r (1..refs), `span` seconds apart, its sample and ambient, at [r - 1] * count + j.
void CRiseTracker::FindEarlierReadings(const CRecordingStore& store, int first, int count,
                                       const double* ambient, int refs, std::int64_t span) {
    const std::size_t n = static_cast<std::size_t>(count);
    // m_ok is reused from block to block, so each block starts with every flag set.
    m_ok.assign(n, 1);
    m_refIndex.resize(n * static_cast<std::size_t>(refs));
    m_refAmbient.resize(n * static_cast<std::size_t>(refs));
    for (int j = 0; j < count; ++j)
        m_ok[AsIndex(j)] = !std::isnan(ambient[j]); // no ambient, no rises
    for (int r = 1; r <= refs; ++r) {
        int* index = &m_refIndex[AsIndex(r - 1) * n];
        double* amb = &m_refAmbient[AsIndex(r - 1) * n];
        for (int j = 0; j < count; ++j) {
            const int k = first + j;
            // Searches samples up to k for the time r * span earlier: with a span of 1800 s and a
            // sample at 4000 s, r = 2 looks for 400 s.
            index[j] = LatestAtOrBefore(store, k, store.m_sampleTime[k] - r * span);
            if (index[j] < 0) {
                m_ok[AsIndex(j)] = 0;
                continue;
            }
            // A reference inside the block reuses its ambient array; an older one is recomputed
            // from the store.
            const std::optional<double> a = index[j] >= first
                                                ? std::optional<double>(ambient[index[j] - first])
                                                : AmbientAt(store, index[j]);
            amb[j] = a ? *a : std::nan("");
            if (std::isnan(amb[j]))
                m_ok[AsIndex(j)] = 0;
        }
    }
}

// One earlier reading: |R(t) - R(s)| <= D. False when no sample of the block meets it.
bool CRiseTracker::ChangeWithin(const float* row, int first, int count, const double* ambient) {
    const int* index = m_refIndex.data();
    const double* amb = m_refAmbient.data();
    const double bound = m_setup.rule.maxChange + kRiseTolerance;
    bool any = false;
    for (int j = 0; j < count; ++j) {
        if (!m_ok[AsIndex(j)])
            continue;
        // With refs 1, the index array holds exactly one reference per sample.
        const float now = row[first + j], then = row[index[j]];
        const bool ok = HasValue(now) && HasValue(then) &&
                        std::fabs((now - ambient[j]) - (then - amb[j])) <= bound;
        m_ok[AsIndex(j)] = ok;
        any = any || ok;
    }
    return any;
}

// The newest rise and `refs` earlier ones all within D of each other (and, when asked, none
// above the one before it). False when no sample of the block meets it.
bool CRiseTracker::SpreadWithin(const float* row, int first, int count, const double* ambient,
                                int refs) {
    const CSteadyRule& rule = m_setup.rule;
    const std::size_t n = static_cast<std::size_t>(count);
    const double bound = rule.maxChange + kRiseTolerance;
    bool any = false;
    for (int j = 0; j < count; ++j) {
        if (!m_ok[AsIndex(j)])
            continue;
        const float now = row[first + j];
        bool ok = HasValue(now);
        // `newer` follows the reading just after reference r going back in time, for the
        // not-rising test; lo and hi gather the spread of all N rises.
        double newer = now - ambient[j], lo = newer, hi = newer;
        for (int r = 1; r <= refs && ok; ++r) {
            const std::size_t at = AsIndex(r - 1) * n + AsIndex(j);
            const float v = row[m_refIndex[at]];
            const double x = v - m_refAmbient[at];
            // Not rising: no reading above the one before it.
            ok = HasValue(v) && !(rule.notRising && newer > x + kRiseTolerance);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            newer = x;
        }
        ok = ok && hi - lo <= bound;
        m_ok[AsIndex(j)] = ok;
        any = any || ok;
    }
    return any;
}

ChannelResult ResultOf(const CRiseSetup& setup, const CChannelRise& channel, int c) {
    // One crossing fails the channel even if it later came back under.
    if (channel.exceeded)
        return ChannelResult::kFail;
    const bool temp = setup.maxTemp[c].has_value(), rise = setup.maxRise[c].has_value();
    // A limit set but never checkable, no valid reading or no rise, counts as no reading.
    if ((temp && !channel.anyValue) || (rise && !channel.anyRise))
        return ChannelResult::kNoReading;
    return temp || rise ? ChannelResult::kPass : ChannelResult::kNoLimit;
}

CRiseSummary Summarise(const CRecordingStore& store, const CRiseSetup& setup,
                       const std::vector<CRiseEvent>& told) {
    CRiseTracker tracker(setup);
    tracker.Advance(store);
    CRiseSummary s;
    s.setup = setup;
    for (int c = 0; c < kMaxChannels; ++c) {
        if (store.m_channelUsed[c])
            s.used |= ChannelBit(c);
        s.channel[c] = tracker.Channel(c);
    }
    s.watched = setup.Watched(store.m_channelUsed);
    s.steadyAt = tracker.SteadyAt();
    s.ambientEnd = setup.ambient ? tracker.Ambient() : std::nullopt;
    // The duration is the time of the last sample in the store.
    s.duration = store.m_sampleTime[std::clamp(store.m_lastIndex, 0, kMaxSamples - 1)];
    s.pass = true;
    for (int c = 0; c < kMaxChannels; ++c) {
        const ChannelResult r = ResultOf(setup, s.channel[c], c);
        // Only used channels can fail the test.
        if ((s.used & ChannelBit(c)) &&
            (r == ChannelResult::kFail || r == ChannelResult::kNoReading))
            s.pass = false;
    }
    s.events = tracker.Events();
    // Told limit and steady events are dropped, since the tracker made them afresh from the
    // samples.
    for (const CRiseEvent& e : told)
        if (!IsDerivedEvent(e.kind))
            s.events.push_back(e);
    // Derived events come first in the list, so at equal times the stable sort keeps them before
    // told ones.
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const CRiseEvent& a, const CRiseEvent& b) { return a.time < b.time; });
    return s;
}
