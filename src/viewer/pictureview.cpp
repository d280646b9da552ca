// The picture view: reading off the window's thread, fit, 1:1 and zoom.
#include "viewer/pictureview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <thread>

namespace zx::viewer {

QImage readPicture(const QString& path, QString* error)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so the image comes out turned the way it is
    // meant to be shown.
    reader.setAutoTransform(true);
    const QSize s = reader.size();
    // allocationLimit is in megabytes; when it is 0 no size check is made.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // Checks 4 bytes per pixel from the header size alone, before decoding. For example, 20000 ×
    // 20000 needs 1.6e9 bytes, which is over a 256 MB limit. When no size is known, the read is
    // tried anyway.
    if (s.isValid() && limitBytes > 0 && qint64(s.width()) * s.height() * 4 > limitBytes) {
        *error = QStringLiteral("The picture is too large to show: %1 × %2 pixels need more than %3 MB.")
                     .arg(s.width())
                     .arg(s.height())
                     .arg(QImageReader::allocationLimit());
        return QImage();
    }
    QImage img;
    if (!reader.read(&img)) {
        *error = QStringLiteral("The picture cannot be read: %1.").arg(reader.errorString());
        return QImage();
    }
    return img;
}

bool looksLikePicture(const QByteArray& head, QByteArray* format)
{
    // The QBuffer reads from a copy because it needs a non-const QByteArray.
    QByteArray copy = head;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    const QByteArray f = QImageReader::imageFormat(&buf);
    // Formats that any text can pass for are left to the text view.
    if (f.isEmpty() || f == "pbm" || f == "pgm" || f == "ppm" || f == "xbm" || f == "xpm" || f == "tga")
        return false;
    *format = f;
    return true;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void PictureView::load(const QString& path)
{
    // Each load takes a new request number, and a result that arrives for an older one is dropped,
    // so only the latest load shows.
    const int req = ++request_;
    QPointer<PictureView> self(this);
    std::thread([self, path, req] {
        QString error;
        QImage img = readPicture(path, &error);
        // The result is posted to the application's thread, where the QPointer is checked, so a
        // view deleted during the read is left alone.
        QMetaObject::invokeMethod(qApp, [self, req, img = std::move(img), error] {
            if (!self || self->request_ != req)
                return;
            if (img.isNull()) {
                Q_EMIT self->failed(error);
                return;
            }
            self->image_ = img;
            // A new picture starts fitted to the window and scrolled to the top left.
            self->fit_ = true;
            self->scroll_ = {};
            self->update();
            Q_EMIT self->loaded();
            Q_EMIT self->viewChanged();
        }, Qt::QueuedConnection);
    }).detach();
}

double PictureView::scale() const
{
    if (image_.isNull())
        return 1.0;
    if (fit_) {
        const double sx = double(width()) / image_.width(), sy = double(height()) / image_.height();
        return std::min(1.0, std::min(sx, sy));   // small pictures are not blown up
    }
    return zoom_;
}

void PictureView::setFit()
{
    fit_ = true;
    scroll_ = {};
    update();
    Q_EMIT viewChanged();
}

void PictureView::setActualSize()
{
    fit_ = false;
    zoom_ = 1.0;
    clampScroll();
    update();
    Q_EMIT viewChanged();
}

void PictureView::zoom(double factor)
{
    // Zooming starts from the scale shown, so zooming out of fit continues from the fitted size;
    // the result is kept between 1% and 32×.
    const double s = scale();
    fit_ = false;
    zoom_ = std::clamp(s * factor, 0.01, 32.0);
    clampScroll();
    update();
    Q_EMIT viewChanged();
}

void PictureView::scrollBy(int dx, int dy)
{
    scroll_ += QPoint(dx, dy);
    clampScroll();
    update();
}

void PictureView::clampScroll()
{
    const double s = scale();
    // The scroll runs from 0 to how far the scaled picture exceeds the widget, and stays 0 where
    // the picture fits.
    const int w = int(image_.width() * s), h = int(image_.height() * s);
    scroll_.setX(std::clamp(scroll_.x(), 0, std::max(0, w - width())));
    scroll_.setY(std::clamp(scroll_.y(), 0, std::max(0, h - height())));
}

void PictureView::resizeEvent(QResizeEvent*) { clampScroll(); }

void PictureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window).darker(110));
    if (image_.isNull())
        return;
    const double s = scale();
    const QSizeF size(image_.width() * s, image_.height() * s);
    // In each direction, a picture smaller than the widget is centred in it, and a larger one is
    // placed at minus the scroll offset.
    QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    if (size.width() > width())
        origin.setX(-scroll_.x());
    if (size.height() > height())
        origin.setY(-scroll_.y());
    // Smooth filtering is used only when shrinking, so enlarged pixels stay sharp.
    p.setRenderHint(QPainter::SmoothPixmapTransform, s < 1.0);
    p.drawImage(QRectF(origin, size), image_);
}

}  // namespace zx::viewer
