// The chart page's curves: each channel cut to a few points per device column, the x of the
// page's samples worked out once for all channels.
#pragma once

#include <vector>

#include "chart/report.h"

// The x of each sample of the page's time window, shared by every channel.
struct CPrintedTimes {
    CVisibleRange range;
    std::vector<int> x; // of samples range.first … range.last
};

CPrintedTimes PrintedTimes(const CChartState& state, const CRecordingStore& store,
                           const CPaperChart& paper);
// PrintedCurve with the page's sample x worked out once for all channels.
std::vector<CPrintedSegment> PrintedCurveOf(const CChartState& state, const CPrintedTimes& times,
                                            const CRecordingStore& store, const CPaperChart& paper,
                                            int channel);
