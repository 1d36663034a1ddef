// Plain child windows that the program draws on. The toolkit paints a widget only inside its
// paint event, while the program draws from timers and handlers; so such a window keeps its
// picture in a backing image, every drawing goes there, and a paint only copies it.
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "platform/ui/qtwnd_p.h"

namespace platform {
namespace {

class DrawnWidget : public QWidget {
public:
    explicit DrawnWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Like a static window it answers no hit test: the form gets the mouse over it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Fit(QSize(1, 1));
    }
    QImage* Backing() { return &m_image; }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(this);
        painter.drawImage(e->rect(), m_image, e->rect());
    }
    void resizeEvent(QResizeEvent* e) override { Fit(e->size()); }

private:
    // Keeps what was drawn where it still fits; new room shows the form's background until the
    // program draws there.
    void Fit(QSize size) {
        size = size.expandedTo(QSize(1, 1));
        if (m_image.size() == size)
            return;
        QImage image(size, QImage::Format_RGB32);
        image.fill(palette().color(QPalette::Window));
        if (!m_image.isNull()) {
            QPainter painter(&image);
            painter.drawImage(0, 0, m_image);
        }
        m_image = image;
    }
    QImage m_image;
};

} // namespace

QWidget* MakeDrawnWidget(QWidget* host) { return new DrawnWidget(host); }

QImage* DrawnBacking(QWidget* widget) {
    auto* drawn = dynamic_cast<DrawnWidget*>(widget);
    return drawn ? drawn->Backing() : nullptr;
}

} // namespace platform
