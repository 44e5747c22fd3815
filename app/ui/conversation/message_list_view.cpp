#include "ui/conversation/message_list_view.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "blocs/chat/message_list_model.h"
#include "ui/conversation/message_bubble.h"

MessageListView::MessageListView(MessageBubblePainter &painter, QWidget *parent)
    : QAbstractScrollArea(parent), painter_(painter) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("messageList"));

    scrollAnimation_.setDuration(100);
    scrollAnimation_.setEasingCurve([] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        return curve;
    }());
    connect(&scrollAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int target = value.toInt();
        scrollByPixels(target - animatedSoFar_);
        animatedSoFar_ = target;
    });
    connect(&scrollAnimation_, &QVariantAnimation::finished, this, [this] {
        pinnedToBottom_ = true;
        scheduleUpdate();
    });
}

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

int MessageListView::footerHeight() const {
    return footer_.isEmpty() ? 0 : 4 + 8 + QFontMetrics(font()).height() + 8 + 4;
}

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
        height = painter_.rowHeight(model_->messageAt(row), width);
        measuredSum_ += height;
        ++measuredCount_;
    }
    return height;
}

std::optional<MessageId> MessageListView::anchorMessageId() const {
    if (!model_ || anchorRow_ < 0 || anchorRow_ >= rowCount()) {
        return std::nullopt;
    }
    return model_->messageAt(anchorRow_)->id;
}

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
    while (anchorRow_ < n - 1 && anchorOffset_ + heightOf(anchorRow_) <= 0) {
        anchorOffset_ += heightOf(anchorRow_);
        ++anchorRow_;
    }
    if (anchorRow_ == 0 && anchorOffset_ > kEdgePadding) {
        anchorOffset_ = kEdgePadding;
    }
}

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
        if (row >= n && y < bottomEdge) {
            pinnedToBottom_ = true;
        }
    }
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
    for (int row = anchorRow_; row < n && y < viewHeight; ++row) {
        const int height = heightOf(row);
        placed_.push_back({row, y, height});
        y += height;
    }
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
            QTimer::singleShot(0, this, [this] {
                if (!placed_.empty() && placed_.front().row == 0) {
                    Q_EMIT oldestRowVisible();
                }
            });
        }
    } else {
        oldestSignalledCount_ = -1;
    }
    syncScrollBar();
}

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
    syncingScrollBar_ = true;
    verticalScrollBar()->setRange(0, maximum);
    verticalScrollBar()->setPageStep(viewHeight);
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setValue(pinnedToBottom_ ? maximum
                                                  : int(std::clamp<qint64>(anchorTop - anchorOffset_, 0, maximum)));
    syncingScrollBar_ = false;
}

void MessageListView::scrollContentsBy(int, int dy) {
    if (syncingScrollBar_ || rowCount() == 0) {
        return;
    }
    // The user moved the scroll bar: find the row at the new position by the estimates.
    const int value = verticalScrollBar()->value();
    if (value >= verticalScrollBar()->maximum()) {
        pinnedToBottom_ = true;
    } else {
        const int average = measuredCount_ > 0 ? int(measuredSum_ / measuredCount_) : 80;
        qint64 top = kEdgePadding;
        int row = 0;
        const int n = rowCount();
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
    Q_EMIT scrolledBy(-dy);
    scheduleUpdate();
}

void MessageListView::scheduleUpdate() {
    // One layout and paint per event-loop turn, however many changes came in it.
    viewport()->update();
}

void MessageListView::paintEvent(QPaintEvent *) {
    ++paintCount_;
    layoutPass();
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    const int width = area.width();
    for (const Placed &placed : placed_) {
        const QRect row(0, placed.top, width, placed.height);
        painter_.paint(painter, model_->messageAt(placed.row), row);
    }
    if (!prefetchPending_ && !placed_.empty()) {
        prefetchPending_ = true;
        QTimer::singleShot(0, this, [this] {
            prefetchPending_ = false;
            prefetch();
        });
    }
    if (!footer_.isEmpty() && (placed_.empty() || placed_.back().row == rowCount() - 1)) {
        const int top = placed_.empty() ? area.height() - kEdgePadding - footerHeight()
                                        : placed_.back().top + placed_.back().height;
        const QFontMetrics metrics(font());
        QFont italic = font();
        italic.setItalic(true);
        const QRect box(16, top + 4, QFontMetrics(italic).horizontalAdvance(footer_) + 24, metrics.height() + 16);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::AlternateBase));
        painter.drawRoundedRect(box, 12, 12);
        painter.setFont(italic);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(box.adjusted(12, 8, -12, -8), Qt::AlignVCenter | Qt::AlignLeft, footer_);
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
    normalise();
    Q_EMIT scrolledBy(delta);
    scheduleUpdate();
}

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

void MessageListView::scrollToBottom(bool animated) {
    if (pinnedToBottom_ || rowCount() == 0) {
        return;
    }
    layoutPass();
    int distance = -1;
    if (!placed_.empty() && placed_.back().row == rowCount() - 1) {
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

int MessageListView::rowAt(const QPoint &point) const {
    for (const Placed &placed : placed_) {
        if (point.y() >= placed.top && point.y() < placed.top + placed.height) {
            return placed.row;
        }
    }
    return -1;
}

QRect MessageListView::rowRect(int row) const {
    for (const Placed &placed : placed_) {
        if (placed.row == row) {
            return QRect(0, placed.top, viewport()->width(), placed.height);
        }
    }
    return {};
}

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
    heights_.insert(heights_.begin() + first, size_t(count), -1);
    if (!pinnedToBottom_ && anchorRow_ >= 0 && first <= anchorRow_) {
        anchorRow_ += count;  // an older page: what the user sees stays put
    }
    scheduleUpdate();
}

void MessageListView::onRowsRemoved(int first, int last) {
    const int count = last - first + 1;
    for (int row = first; row <= last && row < int(heights_.size()); ++row) {
        if (heights_[size_t(row)] >= 0) {
            measuredSum_ -= heights_[size_t(row)];
            --measuredCount_;
        }
    }
    heights_.erase(heights_.begin() + first, heights_.begin() + std::min<int>(last + 1, int(heights_.size())));
    if (anchorRow_ > last) {
        anchorRow_ -= count;
    } else if (anchorRow_ >= first) {
        anchorRow_ = first;
    }
    scheduleUpdate();
}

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
    const QPoint pixels = event->pixelDelta();
    const int delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() * 60 / 120;  // 60 px a notch
    scrollAnimation_.stop();
    scrollByPixels(-delta);
    event->accept();
}

void MessageListView::keyPressEvent(QKeyEvent *event) {
    const int page = std::max(40, viewport()->height() - 40);
    switch (event->key()) {
        case Qt::Key_Up:
            scrollByPixels(-40);
            break;
        case Qt::Key_Down:
            scrollByPixels(40);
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

void MessageListView::mousePressEvent(QMouseEvent *event) {
    pressedRow_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    QAbstractScrollArea::mousePressEvent(event);
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && pressedRow_ >= 0 && rowAt(point) == pressedRow_) {
        Q_EMIT rowClicked(pressedRow_, point);
    }
    pressedRow_ = -1;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent *event) {
    const int row = rowAt(event->position().toPoint());
    if (row >= 0) {
        Q_EMIT rowDoubleClicked(row, event->globalPosition().toPoint());
    }
}

void MessageListView::mouseMoveEvent(QMouseEvent *event) {
    const int row = rowAt(event->position().toPoint());
    if (row != hoveredRow_) {
        hoveredRow_ = row;
        Q_EMIT rowHovered(row);
    }
    if (row >= 0 && model_) {
        const BubbleHit hit = painter_.hitTest(model_->messageAt(row), rowRect(row), event->position().toPoint());
        viewport()->setCursor(hit.kind == BubbleHit::Kind::link || hit.kind == BubbleHit::Kind::reaction ||
                                      hit.kind == BubbleHit::Kind::quote || hit.kind == BubbleHit::Kind::showMore
                                  ? Qt::PointingHandCursor
                                  : Qt::ArrowCursor);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void MessageListView::leaveEvent(QEvent *event) {
    if (hoveredRow_ >= 0) {
        hoveredRow_ = -1;
        Q_EMIT rowHovered(-1);
    }
    QAbstractScrollArea::leaveEvent(event);
}

void MessageListView::contextMenuEvent(QContextMenuEvent *event) {
    const int row = rowAt(event->pos());
    if (row >= 0) {
        Q_EMIT rowContextMenuRequested(row, event->globalPos());
    }
}
