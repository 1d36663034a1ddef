// The curve reduction's pieces on their own: both scan kernels agree on every column width
// (the wide one reads blocks of 8 and 16 with a tail), and the work split between the drawing
// thread and its helper hands every item to exactly one of them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "chart/curve_reduction.h"
#include "chart/two_ended_work.h"

namespace {

// Columns of widths 1, 2, …, 40 one after another.
CPixelColumns GrowingColumns(int widest) {
    CPixelColumns columns;
    int k = 0;
    for (int w = 1; w <= widest; ++w) {
        columns.start.push_back(k);
        columns.x.push_back(w);
        k += w;
    }
    columns.start.push_back(k);
    return columns;
}

TEST(CurveKernels, WideAndPlainScansAgreeOnEveryColumnWidth) {
    const CPixelColumns columns = GrowingColumns(40);
    const int samples = columns.start.back();
    CTempWindow window{};
    window.lower = -20.0f;
    window.upper = 180.0f;
    window.range = 200.0f;
    window.unitY = 13.0f;
    window.height = 300;
    window.yTop = 20;
    window.yBottom = 280;
    // Plain readings, then the same with a reading left out here and there: a status code, a
    // NaN, an infinity, one just outside the drawable band.
    const float outs[] = {kReadingError, std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity(), kDrawableHigh + 0.5f};
    for (int variant = 0; variant <= 4; ++variant) {
        SCOPED_TRACE(variant);
        std::mt19937 random(static_cast<unsigned>(variant));
        std::uniform_real_distribution<float> reading(-99.0f, 300.0f); // drawable; some clamped
        std::vector<float> v(static_cast<std::size_t>(samples));
        for (float& x : v)
            x = reading(random);
        if (variant > 0)
            for (std::size_t k = 3; k < v.size(); k += 37)
                v[k] = outs[variant - 1];
        CColumnSummary plain, wide;
        for (CColumnSummary* s : {&plain, &wide}) {
            s->values.resize(static_cast<std::size_t>(kSummaryValues * columns.Count()));
            s->rows.resize(s->values.size());
            s->clean.resize(static_cast<std::size_t>(columns.Count()));
        }
        const CCurveKernels& p = PlainCurveKernels();
        const CCurveKernels& f = FastestCurveKernels();
        p.summarise(v.data(), columns, plain);
        f.summarise(v.data(), columns, wide);
        const int n = static_cast<int>(plain.values.size());
        p.rows(window, plain.values.data(), plain.rows.data(), n);
        f.rows(window, plain.values.data(), wide.rows.data(), n);
        EXPECT_EQ(plain.clean, wide.clean);
        EXPECT_EQ(plain.rows, wide.rows);
        int clean = 0;
        for (int i = 0; i < columns.Count(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            clean += plain.clean[at];
            if (plain.clean[at]) // the values count only in a clean column
                for (int j = 0; j < kSummaryValues; ++j) {
                    const auto value = static_cast<std::size_t>(kSummaryValues * i + j);
                    EXPECT_EQ(plain.values[value], wide.values[value]) << i << " " << j;
                }
        }
        if (variant == 0)
            EXPECT_EQ(clean, columns.Count());
        else
            EXPECT_LT(clean, columns.Count() - 10);
    }
}

TEST(TwoEndedWork, EveryItemIsDoneOnceAndTheCallerSeesItDone) {
    for (int count : {0, 1, 2, 3, 17, 200}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> done(static_cast<std::size_t>(count));
        std::vector<int> byCaller;
        {
            CTwoEndedWork work(count, 1000, [&](int i) {
                done[static_cast<std::size_t>(i)].fetch_add(1);
                return std::size_t{1};
            });
            for (int i = 0; i < count; ++i) {
                if (work.CallerTakes(i)) {
                    byCaller.push_back(i);
                    done[static_cast<std::size_t>(i)].fetch_add(1);
                } else {
                    EXPECT_EQ(done[static_cast<std::size_t>(i)].load(), 1) << i;
                }
            }
        }
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(done[static_cast<std::size_t>(i)].load(), 1) << i;
        // The caller's items are the front ones, in order.
        for (std::size_t j = 0; j < byCaller.size(); ++j)
            EXPECT_EQ(byCaller[j], static_cast<int>(j));
    }
}

TEST(TwoEndedWork, AFailedOrUnaffordableItemFallsToTheCaller) {
    struct Case {
        const char* name;
        std::size_t budget;
        bool throws;
    };
    for (const Case& c : {Case{"helper throws", 1000, true}, Case{"budget spent", 0, false}}) {
        SCOPED_TRACE(c.name);
        constexpr int kCount = 50;
        std::atomic<int> helped{0};
        int byCaller = 0;
        {
            CTwoEndedWork work(kCount, c.budget, [&](int) -> std::size_t {
                helped.fetch_add(1);
                if (c.throws)
                    throw std::runtime_error("out of memory");
                return 10; // more than a budget of 0
            });
            for (int i = 0; i < kCount; ++i)
                byCaller += work.CallerTakes(i) ? 1 : 0;
        }
        // The helper stops after its first item either way; a thrown item is the caller's too.
        EXPECT_LE(helped.load(), 1);
        EXPECT_EQ(byCaller, kCount - (c.throws ? 0 : helped.load()));
    }
}

} // namespace
