#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <chrono>

// The backdrop behind the thread: a vertical gradient with two soft glows beyond the left
// and right edges that drift over a 90-second cycle and shift as the thread scrolls (a
// full cycle per 2800 pixels), plus a top and bottom shade in dark themes. It is drawn
// into a small cached image a few times a second and scaled up only when that image
// changed. The drift rests, holding its place in the cycle, while the window is hidden,
// minimised or in the background, and a few seconds after the last sign of use (shown,
// activated, scrolled, restyled); scrolling still shifts the glows while it rests.
class WindowVisibilityWatch;

class ChatBackground : public QWidget {
    Q_OBJECT
public:
    // The glows drift a pixel or two a second: a few frames a second show it smoothly.
    static constexpr int kFramesPerSecond = 4;
    static constexpr double kCycleSeconds = 90.0;
    static constexpr double kCyclePixels = 2800.0;
    static constexpr std::chrono::milliseconds kRestAfter{3000};

    explicit ChatBackground(QWidget *parent = nullptr);

    void setDark(bool dark);
    bool isDark() const { return dark_; }
    // Adds to the running sum of scroll deltas.
    void addScroll(double delta);
    double scroll() const { return scroll_; }
    // The cycle position in [0, 1); set by tests and the benchmark.
    void setProgress(double progress);
    double progress() const;
    bool isAnimating() const { return frameTimer_.isActive(); }
    // The drift runs again for a rest period (a sign of use).
    void wake();
    void setRestAfter(std::chrono::milliseconds rest) { restAfter_ = rest; }
    // Backdrops drawn into the small image, and those of them scaled up to be shown.
    int renderedFrames() const { return renderedFrames_; }
    int shownFrames() const { return shownFrames_; }

    struct Glow {
        QPointF centre;
        QColor color;  // with its alpha
        double radius = 0;
    };
    struct Geometry {
        Glow left, right;
    };
    static Geometry geometry(double width, double height, double progress, double scroll, bool dark);
    // Paints the backdrop at full detail.
    static void paintBackdrop(QPainter &painter, const QSizeF &size, double progress, double scroll, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateRunning();
    void tick();
    QSize cacheSize() const;
    // Draws the backdrop into the small image; false when it came out as it was.
    bool renderCache();
    void scaleCache();

    bool dark_ = false;
    double scroll_ = 0;
    double progressOffset_ = 0;  // the cycle position reached when the drift last rested
    bool fixedProgress_ = false;
    bool windowInactive_ = false;
    std::chrono::milliseconds restAfter_ = kRestAfter;
    QElapsedTimer clock_;         // runs while the drift does
    QElapsedTimer lastActivity_;  // since the last sign of use
    QTimer frameTimer_;
    QImage cache_;   // the backdrop at a quarter of the size
    QImage next_;    // the frame being drawn, compared with cache_
    QImage scaled_;  // cache_ at full size
    bool cacheValid_ = false;
    bool scaledValid_ = false;
    int renderedFrames_ = 0;
    int shownFrames_ = 0;
    WindowVisibilityWatch *windowWatch_;
};
