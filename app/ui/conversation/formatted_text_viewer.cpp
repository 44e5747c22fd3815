/*
 * Shows a long formatted message in a scroll area that lays its text out lazily: on each resize it
 * lays out what is in sight, and a zero-interval timer lays out the rest in slices of at most
 * kSliceMilliseconds per event-loop turn. Each time the layout grows, placeScrollBar recomputes
 * the range and puts the anchored text `top_` back at the top, with `placing_` set so the value it
 * writes is not taken as a reader's scroll. Reader scrolls, which arrive through scrollContentsBy,
 * move the anchor and lay out the newly visible part. FormattedTextViewer wraps the view in a
 * dialog with a Close button.
 */
#include "ui/conversation/formatted_text_viewer.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "localization/localizations.h"
#include "themes/bubble_colors.h"
#include "ui/conversation/formatting/formatted_message.h"

namespace {

// Pixel size of the text, used both for the layout and for the arrow keys' line step in
// keyPressEvent.
constexpr qreal kFontSize = 16;

}  // namespace

FormattedTextView::FormattedTextView(const QString &text, bool isDark, QWidget *parent)
    : QAbstractScrollArea(parent),
      content_(std::make_unique<FormattedMessageLayout>(text, bubbleColors(isDark).text, kFontSize, isDark,
                                                        FormattedMessageLayout::Fold::never)),
      isDark_(isDark) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(60);
    // Interval 0 fires once per event-loop turn, so each slice of layout lets paint and input
    // events run in between.
    filler_.setInterval(0);
    connect(&filler_, &QTimer::timeout, this, &FormattedTextView::layOutMore);
}

FormattedTextView::~FormattedTextView() = default;

QPointF FormattedTextView::origin() const {
    // The text's y origin moves up by the scroll value, so content y = viewport y + value -
    // kMargin, which is what showInSight and scrollContentsBy use.
    return QPointF(kMargin, kMargin - verticalScrollBar()->value());
}

bool FormattedTextView::isLaidOut() const {
    return content_->isLaidOut();
}

void FormattedTextView::placeScrollBar() {
    QScrollBar *bar = verticalScrollBar();
    // Height of laid-out plus estimated text, rounded up, plus the top and bottom margins; with a
    // content height of 1000.2 and a 600-pixel viewport, total is 1001 + 32 = 1033 and the maximum
    // is 433.
    const int total = int(std::ceil(content_->height())) + 2 * kMargin;
    // setRange and setValue can call scrollContentsBy; the flag keeps those calls from replacing
    // `top_` with a rounded position.
    placing_ = true;
    bar->setRange(0, std::max(0, total - viewport()->height()));
    bar->setPageStep(viewport()->height());
    // With no anchor yet the view stays at the very top; otherwise the anchor's current y, which
    // may have moved as heights above it were laid out, becomes the value.
    bar->setValue(top_ ? qRound(content_->yOf(*top_) + kMargin) : 0);
    placing_ = false;
}

void FormattedTextView::showInSight() {
    const qreal top = verticalScrollBar()->value() - kMargin;
    // The window in content coordinates is the viewport's height starting at the current top, so
    // only that part is laid out now.
    content_->layOutRange(top, top + viewport()->height());
    // Laying out replaces estimated heights with real ones, so the range and the anchored value
    // are placed again before painting.
    placeScrollBar();
    viewport()->update();
}

void FormattedTextView::relayout() {
    // Width is never below 40 pixels, even for a viewport narrower than the margins.
    content_->setWidth(std::max(40, viewport()->width() - 2 * kMargin));
    placeScrollBar();  // the text that was at the top, where the new width put it
    showInSight();
    if (!content_->isLaidOut()) {
        // Only the visible part was laid out for the new width, so the timer takes over the rest.
        filler_.start();
    }
}

void FormattedTextView::layOutMore() {
    const bool done = content_->layOutMore(QDeadlineTimer(kSliceMilliseconds));
    // Called after every slice, even the last, so the scroll bar grows with the laid-out text
    // while keeping the anchor at the top.
    placeScrollBar();
    if (done) {
        filler_.stop();
    }
}

void FormattedTextView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The offsets are ignored: the whole viewport is repainted at the new origin instead of moving
// pixels.
void FormattedTextView::scrollContentsBy(int, int) {
    if (!placing_) {
        // Scrolled by the reader: this text is what stays at the top from now on.
        top_ = content_->anchorAt(verticalScrollBar()->value() - kMargin);
        showInSight();
    }
    viewport()->update();
}

void FormattedTextView::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), bubbleColors(isDark_).otherFill);
    painter.setClipRect(event->rect());
    content_->paint(painter, origin());
}

void FormattedTextView::mouseMoveEvent(QMouseEvent *event) {
    // Positions are converted to content coordinates by subtracting origin(), as in the other
    // mouse and wheel handlers.
    const bool overLink = content_->linkAt(event->position() - origin()).has_value();
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void FormattedTextView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<QString> url = content_->linkAt(event->position() - origin())) {
            // The signal goes out before the URL is opened, and the event is accepted so the base
            // class does not handle the release.
            Q_EMIT linkActivated(*url);
            QDesktopServices::openUrl(QUrl(*url));
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void FormattedTextView::wheelEvent(QWheelEvent *event) {
    // Sideways (a tilted wheel, or Shift with the wheel) over a code block scrolls its lines.
    const QPoint angle = event->angleDelta();
    const bool sidewaysWheel = angle.x() != 0 || (event->modifiers().testFlag(Qt::ShiftModifier) && angle.y() != 0);
    if (sidewaysWheel) {
        const int notch = angle.x() != 0 ? angle.x() : angle.y();
        const int pixels = angle.x() != 0 ? event->pixelDelta().x() : event->pixelDelta().y();
        // Pixel deltas from touchpads are used as they are; otherwise one 120-unit wheel notch
        // scrolls 60 pixels, the same as the vertical single step.
        const int sideways = pixels != 0 ? pixels : notch * 60 / 120;
        if (const std::optional<int> block = content_->codeBlockAt(event->position() - origin())) {
            if (content_->scrollCode(*block, -sideways)) {
                viewport()->update();
            }
        }
        // Accepted even when not over a code block, so a sideways gesture never scrolls the text
        // vertically.
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void FormattedTextView::keyPressEvent(QKeyEvent *event) {
    QScrollBar *bar = verticalScrollBar();
    // Dropping the keypad modifier lets keypad Home, End and arrows count as plain keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    if (event == QKeySequence::MoveToStartOfDocument || (plain && event->key() == Qt::Key_Home)) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event == QKeySequence::MoveToEndOfDocument || (plain && event->key() == Qt::Key_End)) {
        scrollToEnd();
    } else if (event == QKeySequence::MoveToPreviousPage) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event == QKeySequence::MoveToNextPage) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // A line of the text, not the wheel's larger step.
        QFont font = this->font();
        font.setPixelSize(int(kFontSize));
        // With a line spacing of 18.6 pixels the step is 19; it is at least 1 so the keys always
        // move.
        const int line = std::max(1, qRound(QFontMetricsF(font).lineSpacing()));
        bar->setValue(bar->value() + (event->key() == Qt::Key_Up ? -line : line));
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FormattedTextView::scrollToEnd() {
    // Where the end is depends on the heights above it, estimated until laid out: each
    // step lays out what the end shows and settles on it; the text below the top of the
    // view is then laid out, and what is laid out later above it moves nothing in sight.
    QScrollBar *bar = verticalScrollBar();
    // Each SliderToMaximum goes through scrollContentsBy, which lays out what the end shows and
    // can raise the maximum; the loop stops once the value stays at the maximum, or after 16
    // tries.
    for (int step = 0; step < 16 && bar->value() != bar->maximum(); ++step) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    }
}

FormattedTextViewer::FormattedTextViewer(const QString &text, bool isDark, QWidget *parent) : QDialog(parent) {
    setWindowTitle(t(this, QStringLiteral("messageViewerTitle")));
    resize(760, 640);
    auto *layout = new QVBoxLayout(this);
    view_ = new FormattedTextView(text, isDark, this);
    layout->addWidget(view_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    // The button keeps its Close role, so rejected() still fires and closes the dialog.
    close->setText(t(this, QStringLiteral("close")));  // Qt's own text is English
    close->setIcon(QIcon());                           // the style's dark cross on the accent-filled button
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    view_->setFocus();  // the keys scroll the text from the start, not the Close button
}

FormattedTextViewer *FormattedTextViewer::open(const QString &text, bool isDark, QWidget *parent) {
    auto *viewer = new FormattedTextViewer(text, isDark, parent);
    // The dialog is shown without blocking and deleted on close, so callers must not keep the
    // returned pointer past that.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    return viewer;
}
