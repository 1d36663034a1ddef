/*
 * Checks that ReadingText prints a reading as a number with one decimal, or as a text from the
 * English resource library. Status codes get their own texts. Values below -100.0 or above 1000.0,
 * and NaN, get the out-of-range text. The library must be set as the resource handle before
 * ReadingText is called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "acquisition/reading_text.h"
#include "acquisition/store.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

TEST(ReadingText, StatusCodesAndRangeUseTheLibraryTexts) {
    auto library = platform::CResourceLibrary::Load(
        std::string(std::getenv("QMX_BIN_DIR")) + "/QMXEnRes.so", nullptr);
    ASSERT_NE(library, nullptr);
    platform::AfxSetResourceHandle(library.get());
    const std::string code = library->String(IDS_READING_CODE7777);
    const std::string error = library->String(IDS_READING_ERROR);
    const std::string out = library->String(IDS_READING_OUT_OF_RANGE);
    // An empty text would let a failed lookup pass as a match.
    ASSERT_FALSE(code.empty() || error.empty() || out.empty());
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {kReadingCode7777, code}, {kReadingError, error}, {kReadingOver, out}, {1000.0f, "1000.0"},
        {1000.1f, out},           {-100.0f, "-100.0"},    {-100.1f, out},      {25.0f, "25.0"},
        {-0.2f, "-0.2"},          {0.0f, "0.0"},          {600.5f, "600.5"},   {std::nanf(""), out},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadingText(c.value), c.text) << c.value;
    // The handle is cleared before library is freed at the end of the scope.
    platform::AfxSetResourceHandle(nullptr);
}

} // namespace
