#pragma once
// The picture view: a picture in any format Qt reads, read on a thread of its
// own, fit to the window, at 1:1 or zoomed. Qt's allocation limit stays on,
// and a picture whose size alone is over it is refused before decoding.

#include <QImage>
#include <QWidget>

namespace zx::viewer {

// Reads a picture; on failure returns a null image and a sentence in *error.
QImage readPicture(const QString& path, QString* error);
// Whether data (the start of a file) is a picture Qt can read; its format.
bool looksLikePicture(const QByteArray& head, QByteArray* format);

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // Reads the picture in the background; loaded or failed follows.
    void load(const QString& path);
    bool hasPicture() const { return !image_.isNull(); }
    QSize pictureSize() const { return image_.size(); }
    bool fit() const { return fit_; }
    // The scale shown (1.0 = 1:1).
    double scale() const;
    void setFit();
    void setActualSize();
    void zoom(double factor);
    void scrollBy(int dx, int dy);
    QPoint scrollPosition() const { return scroll_; }

Q_SIGNALS:
    void loaded();
    void failed(const QString& error);
    void viewChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void clampScroll();
    QImage image_;
    bool fit_ = true;
    double zoom_ = 1.0;
    QPoint scroll_;
    int request_ = 0;
};

}  // namespace zx::viewer
