#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

// A zoomable, pannable view of one image file, fitted inside at first. The file is
// decoded at the size of the view first (quick for large photos), then in full and as
// a pyramid of halved copies on a worker thread; each paint draws only the visible part
// from the smallest copy that is still sharp, so zoom and pan steps cost in proportion
// to the view, not to the photo. A file that cannot be decoded shows a broken-image icon.
class ZoomableImageView : public QWidget {
    Q_OBJECT
public:
    explicit ZoomableImageView(QWidget *parent = nullptr);
    ~ZoomableImageView() override;

    void setFile(const QString &path);
    void setImage(const QImage &image);
    void clear();

    bool hasImage() const { return !levels_.isEmpty(); }
    bool isBroken() const { return broken_; }
    bool isFullyLoaded() const { return fullLoaded_; }
    QSize imageSize() const { return imageSize_; }

    // The zoom relative to the fitted size (1 = fitted), and the pan offset in pixels.
    qreal zoom() const { return zoom_; }
    QPointF offset() const { return offset_; }
    void zoomBy(qreal factor, QPointF anchor);
    void panBy(QPointF delta);
    void resetZoom();

    static constexpr qreal kMaxZoom = 8.0;

Q_SIGNALS:
    void imageShown();  // the first paint with pixels of the current file
    void clicked();     // a click that did not drag

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Level {
        QImage image;
        qreal scale = 1.0;  // this copy's size over the full image's size
    };
    void acceptLevels(quint64 generation, QList<Level> levels, bool full);
    qreal fitScale() const;  // full-image pixels to view pixels at zoom 1
    QRectF imageRect() const;  // where the full image lies in the view
    void clampOffset();
    const Level &levelFor(qreal viewScale) const;

    QList<Level> levels_;  // largest first
    QSize imageSize_;
    quint64 generation_ = 0;
    bool broken_ = false;
    bool fullLoaded_ = false;
    bool announced_ = false;
    qreal zoom_ = 1.0;
    QPointF offset_;
    QPointF pressPos_;
    QPointF lastPos_;
    bool dragged_ = false;
};
