// Pictures are kept as rows of palette letters so that they can be read and changed in the
// source; they become 0xAARRGGBB pixels at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qmxres {

constexpr std::uint32_t PaletteColour(char letter) {
    switch (letter) {
    case '.': return 0x00000000u; // transparent
    case 'k': return 0xFF000000u; // black
    case 'g': return 0xFF808080u; // grey
    case 'l': return 0xFFC8C8C8u; // light grey
    case 'w': return 0xFFFFFFFFu; // white
    case 'r': return 0xFFD42020u; // red
    case 'G': return 0xFF22A032u; // green
    case 'b': return 0xFF2456C0u; // blue
    case 'c': return 0xFF8CC8F0u; // light blue
    case 'y': return 0xFFF2C832u; // yellow
    case 'o': return 0xFFD89A30u; // ochre
    }
    throw "unknown palette letter"; // stops the build when a picture has a typo
}

template <std::size_t H>
using Art = std::array<std::string_view, H>;

// Pictures of W x H side by side, as a toolbar strip holds its button images.
template <std::size_t W, std::size_t H, std::size_t N>
constexpr std::array<std::uint32_t, W * H * N> Strip(const std::array<Art<H>, N>& pictures) {
    std::array<std::uint32_t, W * H * N> pixels{};
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t y = 0; y < H; ++y) {
            if (pictures[i][y].size() != W)
                throw "picture row of the wrong width";
            for (std::size_t x = 0; x < W; ++x)
                pixels[y * W * N + i * W + x] = PaletteColour(pictures[i][y][x]);
        }
    return pixels;
}

} // namespace qmxres
