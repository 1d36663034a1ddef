/*
 * Computes the contrast ratio of two colours from their relative luminance, after converting each
 * channel from sRGB to linear light.
 */
#include "platform/ui/color.h"

#include <algorithm>
#include <cmath>

namespace {

// sRGB channel to linear light.
double LinearLight(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF c) {
    return 0.2126 * LinearLight(GetRValue(c)) + 0.7152 * LinearLight(GetGValue(c)) +
           0.0722 * LinearLight(GetBValue(c));
}

} // namespace

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter luminance is always the numerator, so the ratio is at least 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
