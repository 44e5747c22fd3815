/*
 * Lays out a list of emoji entries as a grid of a set number of columns, centred in the widget,
 * and draws each one from a cached pixmap. cellRect and indexAt both derive positions from
 * cellSize and rowHeight, so hit tests always match what was painted. A left press on a cell
 * starts a hold timer: if the timer fires on an entry with skin tones, it asks for the tones and
 * marks the press as consumed, so the release emits no pick. A right click asks for the tones at
 * once.
 */
#include "ui/emoji/emoji_grid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/emoji/emoji_font.h"

namespace {
// How long a left press must be held before an entry with skin tones asks for its tones instead of
// being picked.
constexpr int kHoldMs = 450;
}

EmojiGrid::EmojiGrid(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emojiGrid"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(kHoldMs);
    // entries_.value gives an empty entry for an index out of range, so the timer does nothing if
    // the press is stale.
    connect(&holdTimer_, &QTimer::timeout, this, [this] {
        if (pressed_ >= 0 && !entries_.value(pressed_).skinTones.isEmpty()) {
            pressConsumed_ = true;
            requestTones(pressed_);
        }
    });
}

void EmojiGrid::setEntries(QList<EmojiEntry> entries) {
    entries_ = std::move(entries);
    hovered_ = -1;
    pressed_ = -1;
    updateGeometry();
    // Keeps every row reachable inside a scroll area: the minimum height follows the current
    // width.
    setMinimumHeight(heightForWidth(width()));
    update();
}

void EmojiGrid::setColumns(int columns) {
    columns_ = std::max(1, columns);
    updateGeometry();
    update();
}

void EmojiGrid::setEmojiSize(int size) {
    emojiSize_ = size;
    update();
}

void EmojiGrid::setHoverColor(const QColor &color) {
    hoverColor_ = color;
    update();
}

int EmojiGrid::cellSize() const {
    // At least 1, so indexAt never divides by zero when the widget has no width yet.
    return std::max(1, width() / columns_);
}

int EmojiGrid::rowHeight(int width) const {
    // Cells share the width; rows stay close to the emoji so a wide panel is not sparse.
    return std::min(std::max(1, width / columns_), emojiSize_ + 20);
}

QRect EmojiGrid::cellRect(int index) const {
    const int cell = cellSize();
    const int row = rowHeight(width());
    // The pixels left over by integer division are split on both sides; for example, a width of
    // 405 with 8 columns of 50 gives a left margin of 2.
    const int left = (width() - cell * columns_) / 2;
    return {left + (index % columns_) * cell, (index / columns_) * row, cell, row};
}

int EmojiGrid::indexAt(const QPoint &pos) const {
    const int cell = cellSize();
    const int left = (width() - cell * columns_) / 2;
    if (pos.x() < left || pos.y() < 0) {
        return -1;
    }
    const int column = (pos.x() - left) / cell;
    const int index = (pos.y() / rowHeight(width())) * columns_ + column;
    // A point right of the last column, or below the last entry, hits nothing.
    return column < columns_ && index < entries_.size() ? index : -1;
}

int EmojiGrid::heightForWidth(int width) const {
    // Rows are rounded up: 17 entries in 8 columns take 3 rows.
    return int((entries_.size() + columns_ - 1) / columns_) * rowHeight(width);
}

QSize EmojiGrid::sizeHint() const {
    return {columns_ * (emojiSize_ + 12), heightForWidth(columns_ * (emojiSize_ + 12))};
}

void EmojiGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    setMinimumHeight(heightForWidth(width()));
}

void EmojiGrid::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int cell = rowHeight(width());
    // Only the rows in the exposed area are drawn.
    const int firstRow = std::max(0, event->rect().top() / cell);
    const int lastRow = event->rect().bottom() / cell;
    const qreal ratio = devicePixelRatioF();
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const int index = row * columns_ + column;
            if (index >= entries_.size()) {
                // Indices only grow from here, so every later cell is also past the end.
                return;
            }
            const QRect rect = cellRect(index);
            if (index == hovered_ && hoverColor_.isValid()) {
                QPainterPath path;
                const int side = std::min(cell, emojiSize_ + 14);
                path.addRoundedRect(QRectF(QRect(QPoint(), QSize(side, side)))
                                        .translated(rect.center() - QPointF(side / 2.0, side / 2.0)),
                                    8, 8);
                painter.fillPath(path, hoverColor_);
            }
            const QPixmap glyph = EmojiFont::pixmap(entries_[index].text, emojiSize_, ratio);
            // The pixmap is emojiSize_ logical pixels square, centred in the cell.
            painter.drawPixmap(rect.center() - QPoint(emojiSize_ / 2, emojiSize_ / 2), glyph);
            if (!entries_[index].skinTones.isEmpty()) {
                // A small corner mark: this emoji has skin tones.
                painter.setPen(Qt::NoPen);
                painter.setBrush(hoverColor_.isValid()
                                     ? QColor(hoverColor_.red(), hoverColor_.green(), hoverColor_.blue(), 150)
                                     : QColor(128, 128, 128, 120));
                // The mark sits just outside the bottom-right corner of the emoji picture.
                const QPoint corner = rect.center() + QPoint(emojiSize_ / 2 + 2, emojiSize_ / 2 + 2);
                painter.drawPolygon(QPolygon{corner, corner - QPoint(5, 0), corner - QPoint(0, 5)});
            }
        }
    }
}

void EmojiGrid::setHovered(int index) {
    if (index == hovered_) {
        return;
    }
    if (hovered_ >= 0) {
        // Both the old and the new cell are repainted, so the hover background moves.
        update(cellRect(hovered_));
    }
    hovered_ = index;
    if (hovered_ >= 0) {
        update(cellRect(hovered_));
    }
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void EmojiGrid::mouseMoveEvent(QMouseEvent *event) {
    const int index = indexAt(event->position().toPoint());
    setHovered(index);
    // Leaving the pressed cell cancels the press, so neither the hold nor the release acts on it.
    if (pressed_ >= 0 && index != pressed_) {
        holdTimer_.stop();
        pressed_ = -1;
    }
}

void EmojiGrid::leaveEvent(QEvent *) {
    setHovered(-1);
}

void EmojiGrid::mousePressEvent(QMouseEvent *event) {
    const int index = indexAt(event->position().toPoint());
    pressConsumed_ = false;
    if (event->button() == Qt::RightButton) {
        if (index >= 0 && !entries_[index].skinTones.isEmpty()) {
            requestTones(index);
        }
        return;
    }
    if (event->button() == Qt::LeftButton) {
        pressed_ = index;
        holdTimer_.start();
    }
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent *event) {
    holdTimer_.stop();
    const int index = indexAt(event->position().toPoint());
    // A click counts only when the release lands on the same cell as the press and the hold timer
    // has not already consumed it.
    const bool click = event->button() == Qt::LeftButton && index >= 0 && index == pressed_ && !pressConsumed_;
    pressed_ = -1;
    if (click) {
        Q_EMIT picked(entries_[index].text);
    }
}

void EmojiGrid::requestTones(int index) {
    const QRect cell = cellRect(index);
    // The cell's rectangle is given in global coordinates.
    Q_EMIT skinTonesRequested(entries_[index], QRect(mapToGlobal(cell.topLeft()), cell.size()));
}
