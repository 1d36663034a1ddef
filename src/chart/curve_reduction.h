// One channel's curve reduced by pixel columns: a pure function from its samples and the
// columns to line runs that give exactly the pixels of drawing every segment. No device
// context, no thread, no global: the scan kernels are chosen by the caller.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/chart_state.h"
#include "chart/scale.h"

// Pixel columns shared by all channels: column i holds samples start[i] … start[i+1]−1, at x[i].
struct CPixelColumns {
    std::vector<int> start;
    std::vector<int> x;
    int Count() const { return static_cast<int>(x.size()); }
};

// The columns of the samples of range, at their x in state; times are the store's.
CPixelColumns ColumnsOf(const CChartState& state, const std::int32_t* times,
                        const CVisibleRange& range);

// One channel's columns, read in one pass: per column its first and last reading, the highest
// and lowest of all but the last, and the one before the last (the first in a column of one),
// then the rows of these five; and whether every reading of the column is drawable (the five
// matter only then).
constexpr int kSummaryValues = 5;
struct CColumnSummary {
    std::vector<float> values; // first, last, highest, lowest, before last
    std::vector<int> rows;
    std::vector<unsigned char> clean;
};

// The two scans the reduction runs over every reading, in one processor's instructions: the
// column summary and the rows of its values. Both kernels give the same results.
struct CCurveKernels {
    void (*summarise)(const float* v, const CPixelColumns& columns, CColumnSummary& summary);
    void (*rows)(const CTempWindow& window, const float* values, int* rows, int n);
};
// Plain C++ (with SSE2 where the compiler targets it).
const CCurveKernels& PlainCurveKernels();
// The widest this processor runs (AVX2 when it has it), found out once.
const CCurveKernels& FastestCurveKernels();

// Line runs for one PolyPolyline call, as pairs of points; the buffer only grows, so it serves
// from one drawing to the next.
struct CLineRuns {
    std::vector<CPoint> points;
    std::size_t size = 0; // points in use

    // Room for n more lines after the first `used` points; the points may move.
    void Grow(std::size_t used, std::size_t n) {
        size = used;
        if (size + 2 * n > points.size())
            points.resize(std::max(2 * points.size(), size + 2 * n));
    }
};

// Channel readings v (a store row) of the columns into line runs: the pixels are exactly those
// of every segment k → k+1 whose two readings are drawable. summary is scratch space.
void ReduceCurve(const float* v, const CTempWindow& window, const CPixelColumns& columns,
                 const CCurveKernels& kernels, CColumnSummary& summary, CLineRuns& lines);
