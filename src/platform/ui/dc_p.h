// Inside the platform layer only: the image behind a bitmap, for the windows that show one.
#pragma once

#include <QImage>
#include <cstdint>

#include "platform/ui/dc.h"

namespace platform {

struct BitmapImpl {
    QImage image;
    // The image is never shared, so its pixels stay where they are; kept for the line drawing.
    std::uint32_t* bits = nullptr;
    long long stride = 0; // in pixels
    int width = 0, height = 0;
};

} // namespace platform
