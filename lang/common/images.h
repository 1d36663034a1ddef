// The pictures both libraries share: the toolbar strip and the frame icon.
#pragma once

#include <array>
#include <cstdint>

namespace qmxres {

constexpr int kButtonSize = 16;    // toolbar images are square
constexpr int kToolbarImages = 11; // one per button, in toolbar order
constexpr int kIconSize = 32;

extern const std::array<std::uint32_t, kButtonSize * kButtonSize * kToolbarImages> kToolbarBitmap;
extern const std::array<std::uint32_t, kIconSize * kIconSize> kIconPixels;

} // namespace qmxres
