#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QVariantAnimation;

// The horizontal slide of stacked pages, drawn from pictures: a page that comes on top
// slides in from the right over the picture of what was shown; a popped page slides out
// to the right over the picture of what is shown now. The cover is opaque and spans the
// host, so the live widgets below it are not painted again for every frame.
class SlideTransition : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;
    enum class Direction { in, out };

    // Starts the slide over `host`. `below` is a picture of the whole host; `moving` is
    // the picture of the page at `pageRect` (host coordinates). The cover deletes itself
    // when the slide ends.
    static SlideTransition *start(QWidget *host, const QPixmap &below, const QPixmap &moving, const QRect &pageRect,
                                  Direction direction);

    // Ends a running slide at once (a new navigation must not be drawn from old pictures).
    static void finishAll(QWidget *host);

    // Renders `widget` over its window colour: an opaque picture copies to the screen
    // without blending.
    static QPixmap opaquePicture(QWidget *widget);

    // Lays out `widget`'s ancestors up to `host` and renders it, as it will look at rest.
    static QPixmap pictureOf(QWidget *widget, QWidget *host);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SlideTransition(QWidget *host, const QPixmap &below, const QPixmap &moving, const QRect &pageRect);

    QPixmap below_;
    QPixmap moving_;
    QRect pageRect_;
    int offset_ = 0;
    QVariantAnimation *animation_ = nullptr;
};
