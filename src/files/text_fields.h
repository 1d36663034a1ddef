// Field rules shared by the two text formats: fixed-position time digits and the C runtime's
// number conversions, independent of the process locale.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/text.h"

// 3600 H + 60 M + S from characters 0-1, 3-4 and 6-7 of the token, each pair two decimal digits;
// characters 2 and 5 are not looked at. A missing or non-digit character counts as 0.
std::int32_t TimeOfDay(std::string_view token);

// Numbers follow the C runtime's atof and atoi rules, in the "C" locale.
using platform::AtofC;
using platform::AtoiC;
