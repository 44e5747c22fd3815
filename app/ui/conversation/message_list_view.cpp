/*
 * Shows the conversation as a virtual list painted by the shared MessageBubblePainter, keeping the
 * scroll position either as an anchor row plus the pixel offset of its top or pinned to the bottom
 * so the newest messages stay in view. Row heights are measured lazily through the painter and
 * cached in heights_, and their running sum and count give an average for rows not yet measured.
 * Every paint runs layoutPass, which resolves the anchor, fills placed_ with the rows on screen,
 * reports reaching the bottom or the oldest row, and rebuilds the scroll bar from the estimates.
 * Hit tests, keys and mouse handling read placed_, so they see the last layout. Model signals only
 * adjust heights and the anchor, then schedule a repaint.
 */
#include "ui/conversation/message_list_view.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEasingCurve>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

#include "blocs/chat/message_list_model.h"
#include "ui/conversation/attachment_cell.h"
#include "ui/conversation/message_bubble.h"
#include "ui/emoji/whole_emoji.h"

MessageListView::MessageListView(MessageBubblePainter &painter, QWidget *parent)
    : QAbstractScrollArea(parent), painter_(painter) {
    setFrameShape(QFrame::NoFrame);
    // No horizontal bar: rows always take the view's width, and wide code scrolls sideways inside
    // its own bubble.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover, true);
    // Reached with Tab for walking the messages; a click on a message (a link, its menu)
    // leaves the keys where they were, with the composer the user types in.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("messageList"));

    // Animated jumps to the bottom take 100 ms on an ease-out curve, running from 0 to the
    // remaining distance in pixels.
    scrollAnimation_.setDuration(100);
    scrollAnimation_.setEasingCurve([] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        return curve;
    }());
    // The animation gives the total distance covered so far, so only the step since the last value
    // is scrolled: values 30 then 75 scroll 30 then 45 pixels. animatedSoFar_ must be reset to 0
    // before each start.
    connect(&scrollAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int target = value.toInt();
        scrollByPixels(target - animatedSoFar_);
        animatedSoFar_ = target;
    });
    // At the end the view snaps to the bottom pin, so rows that arrived or grew during the
    // animation are still shown fully.
    connect(&scrollAnimation_, &QVariantAnimation::finished, this, [this] {
        pinnedToBottom_ = true;
        scheduleUpdate();
    });
}

// Drops every connection from the previous model to this view before attaching the new one, then
// resets as if the new model had been reset; a null model leaves an empty list.
void MessageListView::setModel(MessageListModel *model) {
    if (model_) {
        disconnect(model_, nullptr, this, nullptr);
    }
    model_ = model;
    if (model_) {
        connect(model_, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });
        connect(model_, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { onRowsRemoved(first, last); });
        connect(model_, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &a, const QModelIndex &b) { onDataChanged(a.row(), b.row()); });
        connect(model_, &QAbstractItemModel::modelReset, this, [this] { onReset(); });
    }
    onReset();
}

void MessageListView::setFooterText(const QString &text) {
    if (text == footer_) {
        return;
    }
    footer_ = text;
    scheduleUpdate();
}

int MessageListView::rowCount() const {
    return model_ ? model_->rowCount() : 0;
}

// The footer bubble's height: a 4 px margin, 8 px padding, one line of the widget font, 8 px
// padding and a 4 px margin, matching the box drawn in paintEvent; zero without a footer, so it
// takes no room from the bottom edge.
int MessageListView::footerHeight() const {
    return footer_.isEmpty() ? 0 : 4 + 8 + QFontMetrics(font()).height() + 8 + 4;
}

// Measures a row once and caches its height. A changed viewport width first discards every cached
// height and the average, since bubble widths follow the row width. heights_ must already be sized
// to the row count, which layoutPass ensures.
int MessageListView::heightOf(int row) {
    const int width = viewport()->width();
    if (width != measuredWidth_) {
        measuredWidth_ = width;
        std::fill(heights_.begin(), heights_.end(), -1);
        measuredSum_ = 0;
        measuredCount_ = 0;
    }
    int &height = heights_[size_t(row)];
    if (height < 0) {
        // Each new measurement feeds the running sum and count from which the scroll bar estimates
        // unmeasured rows.
        height = painter_.rowHeight(model_->messageAt(row), width);
        measuredSum_ += height;
        ++measuredCount_;
    }
    return height;
}

// None with no model, no rows or no anchor set yet, as after a reset.
std::optional<MessageId> MessageListView::anchorMessageId() const {
    if (!model_ || anchorRow_ < 0 || anchorRow_ >= rowCount()) {
        return std::nullopt;
    }
    return model_->messageAt(anchorRow_)->id;
}

// Moves the anchor so its row actually crosses the viewport's top edge: a positive offset steps
// back to earlier rows, and a row ending at or above the top steps forward. Example: row 5 at
// offset 30, with row 4 being 80 tall, becomes row 4 at offset -50.
void MessageListView::normalise() {
    const int n = rowCount();
    if (n == 0) {
        anchorRow_ = -1;
        anchorOffset_ = 0;
        return;
    }
    anchorRow_ = std::clamp(anchorRow_, 0, n - 1);
    while (anchorOffset_ > 0 && anchorRow_ > 0) {
        --anchorRow_;
        anchorOffset_ -= heightOf(anchorRow_);
    }
    // Stops at the last row even if it lies wholly above the view, leaving a negative offset for
    // layoutPass to correct by pinning.
    while (anchorRow_ < n - 1 && anchorOffset_ + heightOf(anchorRow_) <= 0) {
        anchorOffset_ += heightOf(anchorRow_);
        ++anchorRow_;
    }
    // The oldest row can't be pulled lower than the edge padding, so scrolling past the start
    // shows no gap.
    if (anchorRow_ == 0 && anchorOffset_ > kEdgePadding) {
        anchorOffset_ = kEdgePadding;
    }
}

// Places the rows for the current frame. It must run before placed_ is read, because hit tests and
// rowRect answer only from the last layout.
void MessageListView::layoutPass() {
    placed_.clear();
    const int n = rowCount();
    const int viewHeight = viewport()->height();
    if (n == 0) {
        anchorRow_ = -1;
        return;
    }
    if (heights_.size() != size_t(n)) {
        heights_.assign(size_t(n), -1);  // out of step with the model: measure again
        measuredSum_ = 0;
        measuredCount_ = 0;
    }
    // The newest row must end here, above both the padding and the footer.
    const int bottomEdge = viewHeight - kEdgePadding - footerHeight();
    if (!pinnedToBottom_) {
        normalise();
        // Would the newest row end above the bottom? Then the bottom holds the view.
        int y = anchorOffset_;
        int row = anchorRow_;
        while (row < n && y <= bottomEdge) {
            y += heightOf(row);
            ++row;
        }
        // Pins only when the walk ran out of rows still short of bottomEdge; a last row ending
        // exactly on it keeps the free anchor.
        if (row >= n && y < bottomEdge) {
            pinnedToBottom_ = true;
        }
    }
    // Pinned: walk up from the newest row until a row's top reaches the viewport top, and anchor
    // that row at its offset. Example: bottomEdge 500 and newest rows 300 and 250 tall give y 200
    // then -50, so the older row anchors at -50.
    if (pinnedToBottom_) {
        int y = bottomEdge;
        int row = n - 1;
        while (row >= 0) {
            y -= heightOf(row);
            if (y <= 0) {
                break;
            }
            --row;
        }
        anchorRow_ = std::max(row, 0);  // everything fits: the oldest row, at its top
        anchorOffset_ = y;
    }
    int y = anchorOffset_;
    // Rows from the anchor downward until the viewport is filled; the first one may start above
    // the top.
    for (int row = anchorRow_; row < n && y < viewHeight; ++row) {
        const int height = heightOf(row);
        placed_.push_back({row, y, height});
        y += height;
    }
    // The bottom counts as shown when the newest row is placed and ends inside the view; the
    // signal fires only on a change.
    const bool bottomShown = !placed_.empty() && placed_.back().row == n - 1 && y <= viewHeight;
    if (bottomShown != atBottom_) {
        atBottom_ = bottomShown;
        Q_EMIT atBottomChanged(atBottom_);
    }
    // Told once each time the oldest row comes into view, and again when rows were added
    // while it stayed (a page that failed is asked again once the user comes back).
    if (!placed_.empty() && placed_.front().row == 0) {
        if (oldestSignalledCount_ != n) {
            oldestSignalledCount_ = n;
            // Emitted on the next event-loop turn, outside the paint, and only if the oldest row
            // is still placed then.
            QTimer::singleShot(0, this, [this] {
                if (!placed_.empty() && placed_.front().row == 0) {
                    Q_EMIT oldestRowVisible();
                }
            });
        }
    } else {
        // Leaving the oldest row re-arms the signal for the next time it comes into view.
        oldestSignalledCount_ = -1;
    }
    syncScrollBar();
}

// Builds the scroll bar from estimated heights: measured rows count as measured, others as the
// average of the measured ones, or 80 px before any is measured. The value is the estimated
// distance from the content's top to the view's top, that is the sum of the rows above the anchor
// minus its offset. Every row is visited on each layout.
void MessageListView::syncScrollBar() {
    const int n = rowCount();
    const int average = measuredCount_ > 0 ? int(measuredSum_ / measuredCount_) : 80;
    qint64 total = 2 * kEdgePadding + footerHeight();
    qint64 anchorTop = kEdgePadding;
    for (int row = 0; row < n; ++row) {
        const int height = heights_[size_t(row)] >= 0 ? heights_[size_t(row)] : average;
        if (row < anchorRow_) {
            anchorTop += height;
        }
        total += height;
    }
    const int viewHeight = viewport()->height();
    const int maximum = int(std::max<qint64>(0, total - viewHeight));
    // The flag keeps these changes from coming back through scrollContentsBy as a user scroll.
    syncingScrollBar_ = true;
    verticalScrollBar()->setRange(0, maximum);
    verticalScrollBar()->setPageStep(viewHeight);
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setValue(pinnedToBottom_ ? maximum
                                                  : int(std::clamp<qint64>(anchorTop - anchorOffset_, 0, maximum)));
    syncingScrollBar_ = false;
}

void MessageListView::scrollContentsBy(int, int dy) {
    // Changes made by syncScrollBar aren't user scrolls and must not move the anchor.
    if (syncingScrollBar_ || rowCount() == 0) {
        return;
    }
    // The user moved the scroll bar: find the row at the new position by the estimates.
    const int value = verticalScrollBar()->value();
    // Dragging the bar to its very end pins again, so new messages keep appearing.
    if (value >= verticalScrollBar()->maximum()) {
        pinnedToBottom_ = true;
    } else {
        const int average = measuredCount_ > 0 ? int(measuredSum_ / measuredCount_) : 80;
        qint64 top = kEdgePadding;
        int row = 0;
        const int n = rowCount();
        // Walks the estimated row tops to the row covering value, taking the last row when value
        // lies past all of them. Example: rows 0 and 1 estimated at 80 each, with value inside row
        // 2, give row 2 at offset kEdgePadding + 160 - value, which is zero or less.
        while (row < n - 1) {
            const int height = heights_[size_t(row)] >= 0 ? heights_[size_t(row)] : average;
            if (top + height > value) {
                break;
            }
            top += height;
            ++row;
        }
        pinnedToBottom_ = false;
        anchorRow_ = row;
        anchorOffset_ = int(top - value);
    }
    // Negated so that, as in scrollByPixels, a positive amount means a move toward newer rows.
    Q_EMIT scrolledBy(-dy);
    scheduleUpdate();
}

void MessageListView::scheduleUpdate() {
    // One layout and paint per event-loop turn, however many changes came in it.
    viewport()->update();
}

// Every paint re-runs the layout first, so all state changes since the last frame take effect
// here.
void MessageListView::paintEvent(QPaintEvent *event) {
    ++paintCount_;
    layoutPass();
    QPainter painter(viewport());
    // A message taller than the view paints only what is in sight (the bubble reads the clip).
    painter.setClipRect(event->rect());
    const QRect area = viewport()->rect();
    const int width = area.width();
    // The focus frame is drawn only while the view has keyboard focus.
    const int current = hasFocus() ? currentRow() : -1;
    for (const Placed &placed : placed_) {
        const QRect row(0, placed.top, width, placed.height);
        painter_.paint(painter, model_->messageAt(placed.row), row);
        if (placed.row == current) {
            // The keyboard's message, framed as focus is.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(
                QRectF(painter_.bubbleRect(model_->messageAt(placed.row), row)).adjusted(-3, -3, 3, 3), 14, 14);
            painter.restore();
        }
    }
    // Prefetching is queued at most once at a time and runs after this frame, using placed_ from
    // this paint.
    if (!prefetchPending_ && !placed_.empty()) {
        prefetchPending_ = true;
        QTimer::singleShot(0, this, [this] {
            prefetchPending_ = false;
            prefetch();
        });
    }
    // The footer appears below the newest row only when that row is placed, or at the bottom edge
    // when there are no rows.
    if (!footer_.isEmpty() && (placed_.empty() || placed_.back().row == rowCount() - 1)) {
        const int top = placed_.empty() ? area.height() - kEdgePadding - footerHeight()
                                        : placed_.back().top + placed_.back().height;
        const QFontMetrics metrics(font());
        QFont italic = font();
        italic.setItalic(true);
        // "… is typing" names a person: each emoji as wide as its picture, the name cut to the view.
        const qreal textWidth =
            std::min<qreal>(WholeEmoji::advance(footer_, QFontMetricsF(italic), QFontInfo(italic).pixelSize()),
                            std::max(0, area.width() - 56));
        // The text is capped at the view width less 56 px, which with the box's 24 px of side
        // padding keeps it at least 16 px clear of both edges.
        const QRect box(16, top + 4, qCeil(textWidth) + 24, metrics.height() + 16);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::AlternateBase));
        painter.drawRoundedRect(box, 12, 12);
        painter.setFont(italic);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        WholeEmoji::FittedText().draw(painter, box.adjusted(12, 8, -12, -8), Qt::AlignVCenter | Qt::AlignLeft, footer_);
    }
}

void MessageListView::prefetch() {
    // Rows within kPrefetchPixels above and below the viewport are laid out between
    // frames, so that scrolling into them paints from the cache.
    if (placed_.empty() || !model_) {
        return;
    }
    const int n = rowCount();
    int pixels = 0;
    // Each walk stops once the measured heights reach kPrefetchPixels, and the row that crossed
    // the limit is measured too.
    for (int row = placed_.front().row - 1; row >= 0 && pixels < kPrefetchPixels; --row) {
        pixels += heightOf(row);
    }
    pixels = 0;
    for (int row = placed_.back().row + 1; row < n && pixels < kPrefetchPixels; ++row) {
        pixels += heightOf(row);
    }
}

void MessageListView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    scheduleUpdate();
}

// A positive delta moves toward newer rows. While pinned, a move down does nothing, and a move up
// first lays out to find the anchor the bottom implies, then unpins and shifts from there.
void MessageListView::scrollByPixels(int delta) {
    if (delta == 0 || rowCount() == 0) {
        return;
    }
    if (pinnedToBottom_ && delta > 0) {
        return;
    }
    if (pinnedToBottom_) {
        layoutPass();  // the anchor as the bottom placed it
        pinnedToBottom_ = false;
    }
    anchorOffset_ -= delta;
    // normalise re-picks the anchor row and clamps at the oldest row; at the newest end, the next
    // layoutPass pins again once the last row would end above the bottom.
    normalise();
    Q_EMIT scrolledBy(delta);
    scheduleUpdate();
}

// Centres the row in the view, or puts its top at the edge padding when it is taller than the
// view, and stops any animation; rows out of range are ignored.
void MessageListView::scrollToRow(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    scrollAnimation_.stop();
    pinnedToBottom_ = false;
    anchorRow_ = row;
    anchorOffset_ = std::max(kEdgePadding, (viewport()->height() - heightOf(row)) / 2);
    normalise();
    layoutPass();
    scheduleUpdate();
}

// Animates only when the newest row is already placed and lies within three view heights;
// otherwise, or when not animated, it simply pins.
void MessageListView::scrollToBottom(bool animated) {
    if (pinnedToBottom_ || rowCount() == 0) {
        return;
    }
    layoutPass();
    int distance = -1;
    if (!placed_.empty() && placed_.back().row == rowCount() - 1) {
        // Pixels left until the newest row's end, the footer and the padding meet the view's
        // bottom; a negative value means it already fits, and the view just pins.
        distance = placed_.back().top + placed_.back().height + footerHeight() + kEdgePadding - viewport()->height();
    }
    if (!animated || distance < 0 || distance > 3 * viewport()->height()) {
        scrollAnimation_.stop();
        pinnedToBottom_ = true;
        scheduleUpdate();
        return;
    }
    scrollAnimation_.stop();
    animatedSoFar_ = 0;
    scrollAnimation_.setStartValue(0);
    scrollAnimation_.setEndValue(distance);
    scrollAnimation_.start();
}

QList<int> MessageListView::visibleRows() const {
    QList<int> rows;
    for (const Placed &placed : placed_) {
        rows.append(placed.row);
    }
    return rows;
}

// Answers from the last layout; a point in the padding or the footer gives -1.
int MessageListView::rowAt(const QPoint &point) const {
    for (const Placed &placed : placed_) {
        if (point.y() >= placed.top && point.y() < placed.top + placed.height) {
            return placed.row;
        }
    }
    return -1;
}

// An empty rect for a row not placed in the last layout, which callers treat as off screen.
QRect MessageListView::rowRect(int row) const {
    for (const Placed &placed : placed_) {
        if (placed.row == row) {
            return QRect(0, placed.top, viewport()->width(), placed.height);
        }
    }
    return {};
}

// Drops every bubble layout and row height, so everything is measured again at the next paint.
void MessageListView::relayoutAll() {
    painter_.invalidateAll();
    std::fill(heights_.begin(), heights_.end(), -1);
    measuredSum_ = 0;
    measuredCount_ = 0;
    scheduleUpdate();
}

void MessageListView::relayoutRow(int row) {
    onDataChanged(row, row);
}

void MessageListView::onRowsInserted(int first, int last) {
    const int count = last - first + 1;
    // New rows start unmeasured and leave the sum and count of measured heights untouched.
    heights_.insert(heights_.begin() + first, size_t(count), -1);
    // While pinned, the bottom places the rows anyway; a free anchor shifts by count when the
    // insertion lands at or before it.
    if (!pinnedToBottom_ && anchorRow_ >= 0 && first <= anchorRow_) {
        anchorRow_ += count;  // an older page: what the user sees stays put
    }
    scheduleUpdate();
}

void MessageListView::onRowsRemoved(int first, int last) {
    const int count = last - first + 1;
    // Measured heights of removed rows leave the running average before their entries are erased.
    for (int row = first; row <= last && row < int(heights_.size()); ++row) {
        if (heights_[size_t(row)] >= 0) {
            measuredSum_ -= heights_[size_t(row)];
            --measuredCount_;
        }
    }
    heights_.erase(heights_.begin() + first, heights_.begin() + std::min<int>(last + 1, int(heights_.size())));
    // An anchor after the removed range shifts down by count. One inside the range moves to the
    // row that now follows the gap, numbered first, and normalise clamps it when the range ran to
    // the end.
    if (anchorRow_ > last) {
        anchorRow_ -= count;
    } else if (anchorRow_ >= first) {
        anchorRow_ = first;
    }
    scheduleUpdate();
}

// Changed rows lose their height and leave the average, so the next layout measures them again.
void MessageListView::onDataChanged(int first, int last) {
    for (int row = first; row <= last && row < int(heights_.size()); ++row) {
        int &height = heights_[size_t(row)];
        if (height >= 0) {
            measuredSum_ -= height;
            --measuredCount_;
            height = -1;
        }
    }
    scheduleUpdate();
}

// A reset shows the newest messages: pinned to the bottom, no anchor, no animation, every height
// unknown, and the oldest-row signal re-armed.
void MessageListView::onReset() {
    oldestSignalledCount_ = -1;
    heights_.assign(size_t(rowCount()), -1);
    measuredSum_ = 0;
    measuredCount_ = 0;
    pinnedToBottom_ = true;
    anchorRow_ = -1;
    anchorOffset_ = 0;
    scrollAnimation_.stop();
    scheduleUpdate();
}

void MessageListView::wheelEvent(QWheelEvent *event) {
    // Sideways (a tilted wheel, or Shift with the wheel) over a code block scrolls its lines.
    const bool shifted = event->modifiers().testFlag(Qt::ShiftModifier);
    const QPoint angle = event->angleDelta();
    const QPoint sidePixels = event->pixelDelta();
    int sideways = 0;
    if (angle.x() != 0 || (shifted && angle.y() != 0)) {
        const int notch = angle.x() != 0 ? angle.x() : angle.y();
        const int pixels = angle.x() != 0 ? sidePixels.x() : sidePixels.y();
        // Touchpad pixel deltas are used as they come; a wheel notch of 120 angle units becomes 60
        // px, so a Shift-wheel notch of -120 gives -60.
        sideways = pixels != 0 ? pixels : notch * 60 / 120;
    }
    if (sideways != 0) {
        const QPoint point = event->position().toPoint();
        const int row = rowAt(point);
        if (row >= 0 && model_ && painter_.scrollCodeAt(model_->messageAt(row), rowRect(row), point, -sideways)) {
            viewport()->update();
        }
        // A sideways gesture is consumed even when no code block moved, so it never scrolls the
        // list vertically.
        event->accept();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const int delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() * 60 / 120;  // 60 px a notch
    // A wheel turn cancels any running animation to the bottom.
    scrollAnimation_.stop();
    // Negated because a wheel delta is positive toward older content, while scrollByPixels takes
    // positive as toward newer.
    scrollByPixels(-delta);
    event->accept();
}

// The current row is kept by message id, so it follows its message when rows are inserted or
// removed; -1 once that message is gone.
int MessageListView::currentRow() const {
    if (!current_ || !model_) {
        return -1;
    }
    return model_->rowOf(*current_).value_or(-1);
}

void MessageListView::setCurrentRow(int row) {
    if (!model_ || row < 0 || row >= rowCount()) {
        return;
    }
    current_ = model_->messageAt(row)->id;
    ensureRowVisible(row);
    viewport()->update();
}

// The newest placed row that overlaps the viewport, or -1 before any layout.
int MessageListView::lastVisibleRow() const {
    const int height = viewport()->height();
    int last = -1;
    for (const Placed &placed : placed_) {
        if (placed.top < height && placed.top + placed.height > 0) {
            last = placed.row;
        }
    }
    return last;
}

// A row not placed is centred by scrollToRow. One above the top, or taller than the view, is
// scrolled so its top sits at the edge padding, and one below is scrolled up until its bottom is
// the padding above the view's bottom.
void MessageListView::ensureRowVisible(int row) {
    const QRect rect = rowRect(row);
    const int height = viewport()->height();
    if (rect.isEmpty()) {
        scrollToRow(row);
    } else if (rect.top() < 0 || rect.height() > height) {
        scrollByPixels(rect.top() - kEdgePadding);
    } else if (rect.bottom() >= height) {
        scrollByPixels(rect.bottom() - height + kEdgePadding);
    }
}

// Opens on the current row, or else on the newest row on screen, which then becomes current.
// layoutPass runs so that rowRect reflects any scroll made by setCurrentRow before the menu is
// placed at the bubble's centre.
void MessageListView::requestMenuForCurrentRow() {
    int row = currentRow();
    if (row < 0) {
        row = lastVisibleRow();
    }
    if (row < 0 || !model_) {
        return;
    }
    setCurrentRow(row);
    layoutPass();
    const QRect bubble = painter_.bubbleRect(model_->messageAt(row), rowRect(row));
    Q_EMIT rowMenuRequested(row, viewport()->mapToGlobal(bubble.center()));
}

// Repaints so the focus frame around the current message appears.
void MessageListView::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

// Repaints so the focus frame goes away.
void MessageListView::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void MessageListView::keyPressEvent(QKeyEvent *event) {
    // A page is the view's height less 40 px, and never less than 40 px.
    const int page = std::max(40, viewport()->height() - 40);
    const int current = currentRow();
    if (current < 0) {
        layoutPass();  // a key before the first paint still finds the rows on screen
    }
    switch (event->key()) {
        case Qt::Key_Up:
            // From message to message, starting at the newest one on screen.
            setCurrentRow(current < 0 ? lastVisibleRow() : std::max(0, current - 1));
            break;
        case Qt::Key_Down:
            setCurrentRow(current < 0 ? lastVisibleRow() : std::min(rowCount() - 1, current + 1));
            break;
        case Qt::Key_Menu:
            requestMenuForCurrentRow();
            break;
        case Qt::Key_F10:
            // Only Shift+F10 with no other modifier opens the menu; any other F10 goes to the base
            // class.
            if (event->modifiers() != Qt::ShiftModifier) {
                QAbstractScrollArea::keyPressEvent(event);
                return;
            }
            requestMenuForCurrentRow();
            break;
        case Qt::Key_PageUp:
            scrollByPixels(-page);
            break;
        case Qt::Key_PageDown:
            scrollByPixels(page);
            break;
        case Qt::Key_Home:
            scrollToRow(0);
            break;
        case Qt::Key_End:
            scrollToBottom(false);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

// Only a left press picks a row and may start a grab: an attachment drag when the attachment cell
// accepts it, or a code drag over a code block wider than its box. The grab is decided here and
// held until the left button is released.
void MessageListView::mousePressEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    pressedRow_ = event->button() == Qt::LeftButton ? rowAt(point) : -1;
    grab_ = Grab::none;
    grabPress_ = point;
    grabLast_ = point;
    grabMoved_ = false;
    if (pressedRow_ >= 0 && model_) {
        const GetChatMessagesItem message = model_->messageAt(pressedRow_);
        const QRect row = rowRect(pressedRow_);
        const BubbleHit hit = painter_.hitTest(message, row, point);
        const AttachmentCell *cells = painter_.context().attachments;
        if (hit.kind == BubbleHit::Kind::attachment && cells != nullptr && message->media &&
            hit.attachmentIndex < message->media->size() &&
            cells->beginDrag(point, hit.attachmentRect, message->media->at(hit.attachmentIndex), message,
                             hit.attachmentIndex)) {
            grab_ = Grab::attachment;
        } else if (hit.kind == BubbleHit::Kind::bubble && painter_.isOverScrollableCode(message, row, point)) {
            grab_ = Grab::code;
        }
    }
    // The pill under the pointer shows as pressed only for the left button.
    pointAtPill(rowAt(point), point, event->button() == Qt::LeftButton);
    QAbstractScrollArea::mousePressEvent(event);
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    // An attachment drag ends in the attachment cell and never counts as a click.
    if (event->button() == Qt::LeftButton && grab_ == Grab::attachment) {
        if (const AttachmentCell *cells = painter_.context().attachments) {
            cells->endDrag(point);
        }
    } else if (event->button() == Qt::LeftButton && pressedRow_ >= 0 && rowAt(point) == pressedRow_ &&
               !(grab_ == Grab::code && grabMoved_)) {
        // A click is a left press and release on the same row, unless a code drag moved sideways
        // in between.
        Q_EMIT rowClicked(pressedRow_, point);
    }
    if (event->button() == Qt::LeftButton) {
        grab_ = Grab::none;
    }
    pressedRow_ = -1;
    pointAtPill(rowAt(point), point, false);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent *event) {
    const int row = rowAt(event->position().toPoint());
    if (row >= 0) {
        Q_EMIT rowDoubleClicked(row, event->globalPosition().toPoint());
    }
}

void MessageListView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    // While a grab holds the left button, moves feed only the grab: no hover, pill or cursor
    // changes.
    if (grab_ != Grab::none && (event->buttons() & Qt::LeftButton)) {
        if (grab_ == Grab::attachment) {
            if (const AttachmentCell *cells = painter_.context().attachments) {
                cells->dragTo(point);
            }
        } else if (pressedRow_ >= 0 && pressedRow_ < rowCount() && model_) {
            // The lines follow the pointer; the block is the one pressed (the press's height).
            grabMoved_ = grabMoved_ || point.x() != grabLast_.x();
            // Each move scrolls by the horizontal step since the previous one, so moving the
            // pointer 10 px left scrolls the lines by +10.
            if (painter_.scrollCodeAt(model_->messageAt(pressedRow_), rowRect(pressedRow_), grabPress_,
                                      grabLast_.x() - point.x())) {
                viewport()->update();
            }
            grabLast_.setX(point.x());
        }
        event->accept();
        return;
    }
    const int row = rowAt(event->position().toPoint());
    if (row != hoveredRow_) {
        hoveredRow_ = row;
        Q_EMIT rowHovered(row);
    }
    pointAtPill(row, point, event->buttons().testFlag(Qt::LeftButton));
    if (row >= 0 && model_) {
        // The cursor becomes a hand over links, reactions, quotes and show-more; over the space
        // between rows it stays as it was.
        const BubbleHit hit = painter_.hitTest(model_->messageAt(row), rowRect(row), event->position().toPoint());
        viewport()->setCursor(hit.kind == BubbleHit::Kind::link || hit.kind == BubbleHit::Kind::reaction ||
                                      hit.kind == BubbleHit::Kind::quote || hit.kind == BubbleHit::Kind::showMore
                                  ? Qt::PointingHandCursor
                                  : Qt::ArrowCursor);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

// Tells the painter which reaction pill lies under the point and repaints only when the message,
// the emoji or the pressed state changes. Moving to another pill hides any tooltip and starts a
// 250 ms delay before showing who reacted, while pressing or releasing the same pill leaves the
// timer running.
void MessageListView::pointAtPill(int row, const QPoint &point, bool pressed) {
    std::optional<MessageBubblePainter::PointedPill> pill;
    if (row >= 0 && row < rowCount() && model_) {
        const GetChatMessagesItem message = model_->messageAt(row);
        const BubbleHit hit = painter_.hitTest(message, rowRect(row), point);
        if (hit.kind == BubbleHit::Kind::reaction) {
            pill = MessageBubblePainter::PointedPill{message->id.text(), hit.value, pressed};
            // The tooltip text is taken now; the timer shows it later only if some pill is still
            // pointed at.
            pillTooltipText_ = MessageBubblePainter::reactionTooltip(message, hit.value);
        }
    }
    if (pill == painter_.pointedPill()) {
        return;
    }
    const bool samePill = pill && painter_.pointedPill() && pill->messageId == painter_.pointedPill()->messageId &&
                          pill->emoji == painter_.pointedPill()->emoji;
    painter_.setPointedPill(pill);
    viewport()->update();
    if (samePill) {
        return;  // only pressed or let go
    }
    if (pillTooltip_ == nullptr) {
        // Created on first use, with the view as its parent.
        pillTooltip_ = new QTimer(this);
        pillTooltip_->setSingleShot(true);
        pillTooltip_->setInterval(250);
        connect(pillTooltip_, &QTimer::timeout, this, [this] {
            if (painter_.pointedPill() && !pillTooltipText_.isEmpty()) {
                QToolTip::showText(QCursor::pos(), pillTooltipText_, viewport());
            }
        });
    }
    QToolTip::hideText();
    if (pill) {
        pillTooltip_->start();
    } else {
        pillTooltip_->stop();
    }
}

// Leaving the view clears the pointed pill and its tooltip timer and reports that no row is
// hovered.
void MessageListView::leaveEvent(QEvent *event) {
    pointAtPill(-1, {}, false);
    if (hoveredRow_ >= 0) {
        hoveredRow_ = -1;
        Q_EMIT rowHovered(-1);
    }
    QAbstractScrollArea::leaveEvent(event);
}

void MessageListView::contextMenuEvent(QContextMenuEvent *event) {
    // Keyboard menus go through the current row; mouse menus report the row under the pointer, and
    // nothing over empty space.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        requestMenuForCurrentRow();
        return;
    }
    const int row = rowAt(event->pos());
    if (row >= 0) {
        Q_EMIT rowContextMenuRequested(row, event->globalPos());
    }
}
