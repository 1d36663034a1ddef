// How the lists show a reading (the Start row, QM-X live rows, the data table): status codes
// and values outside -100..1000 as texts of the language library, others with one decimal; and
// how everything shows a sample's time.
#pragma once

#include <cstdint>
#include <string>

// 65533.0 -> string 62479, 65534.0 -> 62472, outside -100..1000 (65535.0 too) -> 62471,
// otherwise "%0.1f". A NaN, which no instrument sends but a damaged file might hold, counts as
// outside the range.
std::string ReadingText(float value);

// Any value with one decimal, "%0.1f": the texts above and the channels' shifts.
std::string OneDecimal(float value);

// A QM-1 or QM-2 reading in a live row: "over" above 600 or below -100 (status codes and NaN
// too), else "%0.1f".
std::string LiveReadingTextQM12(float value);

// Elapsed time as "%02d:%02d:%02d", hours not wrapped at 24.
std::string FormatElapsed(std::int32_t seconds);
