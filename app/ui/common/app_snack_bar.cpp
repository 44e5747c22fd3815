#include "ui/common/app_snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

#include "themes/contrast.h"
#include "ui/common/wrapping_label.h"

namespace {

constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 14;
// The action's text: a light blue that reads on the bar's dark backgrounds.
const QColor kActionColour(0x90, 0xCA, 0xF9);

// A reading time that grows with the message: 3 s for a short one, at most 10 s.
std::chrono::milliseconds readingTime(const QString &message) {
    const qint64 ms = 1500 + 70 * static_cast<qint64>(message.size());
    return std::chrono::milliseconds(std::clamp<qint64>(ms, 3000, 10000));
}

}  // namespace

double SnackBarContrast::ratio(const QColor &a, const QColor &b) {
    QColor opaque = a;
    opaque.setAlpha(255);
    return Contrast::ratio(opaque, b);
}

QColor SnackBarContrast::readableBackground(const QColor &background, const QColor &text) {
    // Darker (for light text) or lighter (for dark text) in the same hue until the text
    // reads at the ratio body text needs.
    QColor colour = background.toHsl();
    const bool darken = Contrast::luminance(text) > 0.5;
    for (int step = 0; step < 100 && ratio(colour, text) < kMinimumRatio; ++step) {
        const int lightness = colour.lightness() + (darken ? -3 : 3);
        colour.setHsl(colour.hslHue(), colour.hslSaturation(), std::clamp(lightness, 0, 255), colour.alpha());
    }
    return colour.toRgb();
}

SnackBarOptions appSnackBar(const QString &message, std::optional<QColor> backgroundColor) {
    SnackBarOptions options;
    options.message = message;
    options.background =
        SnackBarContrast::readableBackground(backgroundColor.value_or(QColor(0x1E, 0x1E, 0x2E)), options.textColor);
    options.duration = readingTime(message);
    return options;
}

SnackBarWidget::SnackBarWidget(const SnackBarOptions &options, QWidget *parent) : QFrame(parent), options_(options) {
    setObjectName(QStringLiteral("appSnackBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFrameShape(QFrame::NoFrame);
    // A folder's path or a link is one long word: it breaks across lines rather than losing its end.
    label_ = new WrappingLabel(this);
    label_->setObjectName(QStringLiteral("appSnackBarText"));
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    label_->setText(options.message);
    QFont font = label_->font();
    font.setPixelSize(options.textPixelSize);
    label_->setFont(font);
    // The style sheet of the theme must not recolour the bar's text.
    label_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(options.textColor.name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    layout->addWidget(label_, 1);
    if (!options.actionLabel.isEmpty()) {
        action_ = new QPushButton(options.actionLabel, this);
        action_->setObjectName(QStringLiteral("appSnackBarAction"));
        action_->setFlat(true);
        action_->setCursor(Qt::PointingHandCursor);
        action_->setFocusPolicy(Qt::NoFocus);  // the bar never takes the focus from what the user types in
        QFont actionFont = action_->font();
        actionFont.setPixelSize(options.textPixelSize);
        actionFont.setBold(true);
        action_->setFont(actionFont);
        action_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                              "padding: 0 0 0 %2px; }")
                                   .arg(kActionColour.name(QColor::HexRgb))
                                   .arg(kHorizontalPadding));
        connect(action_, &QPushButton::clicked, this, &SnackBarWidget::actionTriggered);
        layout->addWidget(action_, 0, Qt::AlignVCenter);
    }
    setAccessibleName(options.message);
}

QString SnackBarWidget::text() const {
    return label_->text();
}

int SnackBarWidget::heightForWidth(int width) const {
    // The label's width as the layout gives it: the action and the space before it go.
    const int actionWidth = action_ != nullptr ? action_->sizeHint().width() + layout()->spacing() : 0;
    const int labelWidth = qMax(1, width - 2 * kHorizontalPadding - actionWidth);
    return label_->heightForWidth(labelWidth) + 2 * kVerticalPadding;
}

void SnackBarWidget::paintEvent(QPaintEvent *event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), options_.cornerRadius, options_.cornerRadius);
    painter.fillPath(shape, options_.background);  // no border, no shadow (elevation 0)
}
