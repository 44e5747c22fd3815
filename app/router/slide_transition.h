#pragma once

#include <QPixmap>
#include <QRect>

class QWidget;

// The horizontal slide of stacked pages: a page that comes on top slides in from the
// right edge; a page that is popped slides out to the right over the page below it.
namespace SlideTransition {

inline constexpr int kDurationMs = 300;

// Animates `page` (already current in its stack) in from the right of its place.
void slideIn(QWidget *page);

// Shows `snapshot` of a removed page at `geometry` (in `host`'s coordinates) and slides
// it out to the right, over whatever `host` shows now.
void slideOut(QWidget *host, const QPixmap &snapshot, const QRect &geometry);

}  // namespace SlideTransition
