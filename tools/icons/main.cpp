// qmx-icons LIBRARY OUTDIR SIZE...: the program's icon, as a language library carries it, written
// as OUTDIR/SIZE.png for each size, for the desktop's icon theme. Runs at build time.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/reslib.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: qmx-icons LIBRARY OUTDIR SIZE...\n");
        return 1;
    }
    std::string error;
    const auto library = platform::CResourceLibrary::Load(argv[1], &error);
    if (!library) {
        std::fprintf(stderr, "qmx-icons: %s\n", error.c_str());
        return 1;
    }
    const platform::Image& icon = library->Icon();
    if (icon.width <= 0 || icon.height != icon.width ||
        icon.pixels.size() !=
            static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height)) {
        std::fprintf(stderr, "qmx-icons: %s carries no square icon\n", argv[1]);
        return 1;
    }
    QImage source(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x)
            source.setPixel(x, y, icon.pixels[static_cast<std::size_t>(y * icon.width + x)]);

    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "qmx-icons: size %s is not 8 to 1024\n", argv[i]);
            return 1;
        }
        // Whole multiples first, so that the drawn pixels stay sharp; then smoothly down to the
        // size when it is no multiple.
        const int factor = (size + icon.width - 1) / icon.width;
        QImage image = source.scaled(icon.width * factor, icon.width * factor,
                                     Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (image.width() != size)
            image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString path = QString::fromLocal8Bit(argv[2]) + "/" + QString::number(size) + ".png";
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "qmx-icons: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
