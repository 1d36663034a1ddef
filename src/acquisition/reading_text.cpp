/*
 * Turns readings and sample times into display text: status codes and out-of-range values become
 * language-library strings, and other values become one-decimal numbers.
 */
#include "acquisition/reading_text.h"

#include <cstdio>

#include "acquisition/store.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

std::string OneDecimal(float value) {
    char text[48]; // a float's widest "%0.1f" is 41 characters
    std::snprintf(text, sizeof text, "%0.1f", static_cast<double>(value));
    return text;
}

std::string ReadingText(float value) {
    if (value == kReadingCode7777)
        return LoadResString(IDS_READING_CODE7777);
    if (value == kReadingError)
        return LoadResString(IDS_READING_ERROR);
    // Written negated so that a NaN, which fails both comparisons, is reported as out of range.
    if (!(value >= -100.0f && value <= 1000.0f))
        return LoadResString(IDS_READING_OUT_OF_RANGE);
    return OneDecimal(value);
}

std::string LiveReadingTextQM12(float value) {
    if (!(value >= -100.0f && value <= 600.0f)) // a NaN too
        return "over";
    return OneDecimal(value);
}

std::string FormatElapsed(std::int32_t seconds) {
    char buffer[32];
    // For 3725 seconds: 3725/3600 = 1, 125/60 = 2, 5 remain, giving "01:02:05".
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return buffer;
}
