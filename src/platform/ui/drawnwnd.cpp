// Plain child windows that the program draws on. The toolkit paints a widget only inside its
// paint event, while the program draws from timers and handlers; so such a window keeps its
// picture in a backing bitmap, every drawing goes there, and a paint only copies it.
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "platform/ui/dc_p.h"
#include "platform/ui/qtwnd_p.h"

namespace platform {
namespace {

class DrawnWidget : public QWidget {
public:
    explicit DrawnWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Like a static window it answers no hit test: the form gets the mouse over it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The program gives it the focus (a click on the chart), so that keys reach the form
        // through it; the Tab key passes it by, as it does a static window.
        setFocusPolicy(Qt::ClickFocus);
        Fit(QSize(1, 1));
    }
    CBitmap* Backing() { return &m_bitmap; }
    // A hidden window hears of its size only when shown; drawing must not wait for that.
    void FitToWindow() { Fit(size()); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(this);
        painter.drawImage(e->rect(), m_bitmap.Impl()->image, e->rect());
    }
    void resizeEvent(QResizeEvent* e) override { Fit(e->size()); }

private:
    // Keeps what was drawn where it still fits; new room shows the form's background until the
    // program draws there.
    void Fit(QSize size) {
        size = size.expandedTo(QSize(1, 1));
        QImage old = m_bitmap.Impl() ? m_bitmap.Impl()->image : QImage();
        if (old.size() == size || !m_bitmap.CreateBitmap(size.width(), size.height()))
            return;
        QImage& image = m_bitmap.Impl()->image;
        image.fill(palette().color(QPalette::Window));
        if (!old.isNull()) {
            QPainter painter(&image);
            painter.drawImage(0, 0, old);
        }
    }
    CBitmap m_bitmap;
};

} // namespace

QWidget* MakeDrawnWidget(QWidget* host) { return new DrawnWidget(host); }

CBitmap* DrawnBacking(QWidget* widget) {
    auto* drawn = dynamic_cast<DrawnWidget*>(widget);
    return drawn ? drawn->Backing() : nullptr;
}

void FitDrawnBacking(QWidget* widget) {
    if (auto* drawn = dynamic_cast<DrawnWidget*>(widget))
        drawn->FitToWindow();
}

} // namespace platform
