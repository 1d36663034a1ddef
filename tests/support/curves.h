// Recordings made of curves whose maxima and steady times are known on paper.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "acquisition/store.h"

namespace rise_test {

// Temperature of a channel at t minutes.
using Curve = std::function<float(double minutes)>;

// Linear rise of `slope` K a minute from `base` until `until` minutes, then flat.
inline Curve Ramp(double base, double slope, double until) {
    return [=](double m) { return static_cast<float>(base + slope * std::min(m, until)); };
}

// A ramp that goes on creeping at `creep` K a minute after `until`.
inline Curve RampThenCreep(double base, double slope, double until, double creep) {
    return [=](double m) {
        return static_cast<float>(base + slope * std::min(m, until) +
                                  creep * std::max(0.0, m - until));
    };
}

// First order towards base + final with time constant tau minutes.
inline Curve FirstOrder(double base, double final, double tau) {
    return [=](double m) { return static_cast<float>(base + final * (1.0 - std::exp(-m / tau))); };
}

inline Curve Constant(double value) {
    return [=](double) { return static_cast<float>(value); };
}

// A store with a sample at each of `minutes` (seconds = 60 × minutes), channel c following
// curves[c]; the channels given are used, the others not.
inline std::unique_ptr<CRecordingStore> Recording(const std::vector<double>& minutes,
                                                  const std::vector<Curve>& curves) {
    auto store = std::make_unique<CRecordingStore>();
    for (std::size_t c = 0; c < curves.size(); ++c) {
        store->m_channelUsed[c] = 1;
        store->m_channelName[c] = "CH" + std::to_string(c + 1);
    }
    for (std::size_t k = 0; k < minutes.size(); ++k) {
        store->m_sampleTime[k] = static_cast<std::int32_t>(std::lround(minutes[k] * 60.0));
        for (std::size_t c = 0; c < curves.size(); ++c)
            store->Reading(static_cast<int>(c), static_cast<int>(k)) = curves[c](minutes[k]);
    }
    store->m_lastIndex = static_cast<std::int32_t>(minutes.size()) - 1;
    return store;
}

// Whole minutes from..to, both included, and `step` apart.
inline std::vector<double> Minutes(int from, int to, int step = 1) {
    std::vector<double> m;
    for (int t = from; t <= to; t += step)
        m.push_back(t);
    return m;
}

inline std::vector<double> Join(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The sample index at `minute` of a store filled by Recording.
inline int SampleAt(const CRecordingStore& store, double minute) {
    for (int k = 0; k <= store.m_lastIndex; ++k)
        if (store.m_sampleTime[k] == std::lround(minute * 60.0))
            return k;
    return -1;
}

} // namespace rise_test
