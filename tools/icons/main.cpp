// qmx-icons LIBRARY OUTDIR SIZE...: the program's icon, as a language library carries it, written
// as OUTDIR/SIZE.png for each size, for the desktop's icon theme. Runs at build time.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/reslib.h"

namespace {

// The icon's picture drawn for a large size, in the 32-unit grid of the library's pixel icon: a
// thermometer beside a chart of two rising curves on a blue tile. Lines stay as thin at 256 as
// a pixel is at 32 times the scale, so nothing is an enlarged pixel.
QImage DrawnIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    const QColor blue(0x24, 0x56, 0xC0), red(0xD4, 0x20, 0x20), green(0x22, 0xA0, 0x32),
        grid(0xC8, 0xC8, 0xC8);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 3, 3);
    // The thermometer: a white tube with a red column and bulb, outlined in black.
    QPainterPath tube;
    tube.addRoundedRect(QRectF(4.5, 2.5, 4, 23), 2, 2);
    tube.addEllipse(QPointF(6.5, 26), 3, 3);
    tube.setFillRule(Qt::WindingFill);
    p.setPen(QPen(Qt::black, 0.6));
    p.setBrush(Qt::white);
    p.drawPath(tube.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRoundedRect(QRectF(5.6, 11, 1.8, 14), 0.9, 0.9);
    p.drawEllipse(QPointF(6.5, 26), 2.2, 2.2);
    p.setPen(QPen(Qt::black, 0.4));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(8.5, 6 + 4 * i), QPointF(9.5, 6 + 4 * i));
    // The chart: white paper, light grid, black frame.
    const QRectF paper(12.5, 4.5, 17, 23);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(paper);
    p.setPen(QPen(grid, 0.35));
    for (double x = 16.5; x < paper.right(); x += 4)
        p.drawLine(QPointF(x, paper.top()), QPointF(x, paper.bottom()));
    for (double y = 8.5; y < paper.bottom(); y += 5)
        p.drawLine(QPointF(paper.left(), y), QPointF(paper.right(), y));
    p.setPen(QPen(Qt::black, 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(paper);
    // Two rising curves.
    QPainterPath hot(QPointF(13.5, 26.5));
    hot.cubicTo(QPointF(15.5, 16), QPointF(18, 12), QPointF(28.5, 11));
    QPainterPath warm(QPointF(13.5, 27));
    warm.cubicTo(QPointF(17, 22), QPointF(21, 19.5), QPointF(28.5, 19));
    p.setPen(QPen(red, 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hot);
    p.setPen(QPen(green, 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(warm);
    return image;
}

// From this size on the icon is drawn at its size rather than made from the pixel icon.
constexpr int kDrawnFrom = 128;

} // namespace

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
        // Small sizes from the pixel icon: whole multiples first, so that the drawn pixels stay
        // sharp; then smoothly down to the size when it is no multiple.
        const int factor = (size + icon.width - 1) / icon.width;
        QImage image = size >= kDrawnFrom
                           ? DrawnIcon(size)
                           : source.scaled(icon.width * factor, icon.width * factor,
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
