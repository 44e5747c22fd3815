/*
 * Builds the quick reaction popup: a row of emoji buttons, each growing on hover by animating its
 * `scale` property, and drawing its emoji on a tinted circle when that emoji is in the set passed
 * in. ReactionPicker creates one button per entry of quickEmoji() and spaces them with equal
 * stretches. It forwards each button's `tapped` signal as its own `picked` signal after closing
 * itself. popupAt converts a global point into the overlay's coordinates and lets placement()
 * clamp the panel horizontally inside it. It then shows the frame as a popup that is deleted when
 * closed.
 */
#include "ui/message_actions/reaction_picker.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "themes/theme_manager.h"
#include "ui/common/rounded_window.h"
#include "ui/emoji/emoji_font.h"

namespace {
// The emoji's pixel size and the padding on each side of it inside the circle, so the circle is 22
// + 2 × 6 = 34 pixels across at scale 1.
constexpr int kEmojiPixels = 22;
constexpr int kEmojiPadding = 6;
}  // namespace

PickerEmojiButton::PickerEmojiButton(const QString &emoji, bool reactedByMe, QWidget *parent)
    : QWidget(parent), emoji_(emoji), reactedByMe_(reactedByMe) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The animation drives the `scale` Q_PROPERTY, so each frame goes through setScale and
    // repaints the button.
    grow_.setTargetObject(this);
    grow_.setPropertyName("scale");
    grow_.setDuration(130);
    grow_.setEasingCurve(QEasingCurve::OutCubic);
}

QSize PickerEmojiButton::sizeHint() const {
    const int side = kEmojiPixels + 2 * kEmojiPadding;
    // 34 + 8 = 42 pixels; at the hover scale the circle is 34 × 1.25 = 42.5 pixels, so the extra 8
    // keep the grown emoji almost entirely inside the widget.
    return {side + 8, side + 8};  // room for the grown emoji
}

void PickerEmojiButton::setScale(qreal scale) {
    scale_ = scale;
    update();
}

// Starting from the current scale_, not the last target, lets a leave in the middle of a grow
// shrink back from wherever the emoji is. stop() comes first so a running animation is not
// restarted halfway.
void PickerEmojiButton::animateTo(qreal scale) {
    grow_.stop();
    grow_.setStartValue(scale_);
    grow_.setEndValue(scale);
    grow_.start();
}

void PickerEmojiButton::enterEvent(QEnterEvent *event) {
    animateTo(1.25);
    QWidget::enterEvent(event);
}

void PickerEmojiButton::leaveEvent(QEvent *event) {
    animateTo(1.0);
    QWidget::leaveEvent(event);
}

void PickerEmojiButton::mouseReleaseEvent(QMouseEvent *event) {
    // Emits only when the release lands inside the button, so pressing and dragging off before
    // letting go cancels the tap.
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT tapped(emoji_);
    }
}

void PickerEmojiButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating to the centre before scaling makes the emoji grow about its middle; the circle
    // is then laid out around the origin.
    painter.translate(rect().center());
    painter.scale(scale_, scale_);
    const qreal side = kEmojiPixels + 2 * kEmojiPadding;
    const QRectF circle(-side / 2, -side / 2, side, side);
    if (reactedByMe_) {
        QColor tint = currentTheme(this).colorScheme.primary;
        tint.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
    }
    // The colour font first, as the reaction pills under the messages have it: the text
    // font may hold the same emoji in black and white.
    QFont font = EmojiFont::colourFirst(this->font());
    font.setPixelSize(kEmojiPixels);
    painter.setFont(font);
    painter.setPen(currentTheme(this).colorScheme.onSurface);
    painter.drawText(circle, Qt::AlignCenter, emoji_);
}

// Built once on first use. The order here is the order of the buttons and of their object names,
// pickerEmoji0 to pickerEmoji5.
const QStringList &ReactionPicker::quickEmoji() {
    static const QStringList emoji{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                                   QStringLiteral("😮"), QStringLiteral("😢"),      QStringLiteral("🙏")};
    return emoji;
}

QPoint ReactionPicker::placement(const QPoint &at, const QSize &overlay) {
    // The upper bound is kept at least 8 so that std::clamp never gets a high bound below its low
    // bound. Example: overlay 800 wide, point at x 790, gives maxLeft 512 and left = clamp(650, 8,
    // 512) = 512. For an overlay 200 wide, maxLeft is 8 and the panel sits at 8.
    const int maxLeft = std::max(8, overlay.width() - kWidth - 8);
    const int left = std::clamp(at.x() - kWidth / 2, 8, maxLeft);
    return {left, at.y() + 4};
}

ReactionPicker::ReactionPicker(const QSet<QString> &reactedByMe, QWidget *parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("reactionPicker"));
    RoundedWindow::prepare(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Fixed 280 × 60, so placement() can rely on kWidth as the real width.
    setFixedSize(kWidth, 60);  // one row 48 high, padding 6 above and below
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < quickEmoji().size(); ++i) {
        const QString &emoji = quickEmoji()[i];
        auto *button = new PickerEmojiButton(emoji, reactedByMe.contains(emoji), this);
        button->setObjectName(QStringLiteral("pickerEmoji%1").arg(i));
        layout->addWidget(button);
        // Stretches only between buttons, not after the last, so the first and last emoji sit at
        // the 8-pixel margins.
        if (i + 1 < quickEmoji().size()) {
            layout->addStretch(1);  // spread evenly, space between
        }
        // Closing first hides the popup before listeners react. WA_DeleteOnClose defers the
        // deletion, so `this` still exists when `picked` is emitted.
        connect(button, &PickerEmojiButton::tapped, this, [this](const QString &picked) {
            close();
            Q_EMIT this->picked(picked);
        });
        buttons_.append(button);
    }
}

void ReactionPicker::popupAt(const QPoint &globalPos, const QWidget *overlay) {
    // placement() works in the overlay's coordinates; the result is mapped back to global because
    // the popup is a top-level window.
    const QPoint local = overlay->mapFromGlobal(globalPos);
    move(overlay->mapToGlobal(placement(local, overlay->size())));
    show();
}

void ReactionPicker::paintEvent(QPaintEvent *) {
    const AppTheme &theme = currentTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.colorScheme.surfaceContainerHighest();
    // Falls back to the plain surface colour when the theme gives no valid highest-container
    // colour.
    if (!fill.isValid()) {
        fill = theme.colorScheme.surface;
    }
    QColor edge = theme.appColors().divider;
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    const qreal radius = RoundedWindow::radius(this, 28);
    // The half-pixel inset puts the 1-pixel border on whole pixels inside the widget instead of
    // half outside it.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
