/*
 * Builds the start-up screen: a centred column holding the logo, a spinner and dotted text over a
 * plain background. The background is light or dark depending on the widget's palette.
 * applyBrightness runs at construction and on each palette change, and picks the matching logo and
 * colours. The spinner and the text animate on their own timers only while shown. The first paint
 * emits firstPainted once.
 */
#include "ui/loading/desktop_loading_screen.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "themes/app_colors.h"
#include "utils/assets.h"

namespace {

// Backgrounds for a dark and a light palette; the dark one also colours the text on the light
// screen.
const QColor kDarkBackground(0x04, 0x0B, 0x1B);
const QColor kLightBackground(0xF3, 0xF5, 0xFC);

}  // namespace

AnimatedGettingThereText::AnimatedGettingThereText(QString baseText, QColor colour, QWidget *parent)
    : QLabel(parent), baseText_(std::move(baseText)) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.15);
    setFont(f);
    setColour(colour);
    // One dot every 450 ms, cycling through 0 to 3 dots.
    timer_.setInterval(450);
    connect(&timer_, &QTimer::timeout, this, &AnimatedGettingThereText::tick);
    render();
}

void AnimatedGettingThereText::setColour(const QColor &colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void AnimatedGettingThereText::showEvent(QShowEvent *event) {
    QLabel::showEvent(event);
    timer_.start();
}

void AnimatedGettingThereText::hideEvent(QHideEvent *event) {
    timer_.stop();  // no timer fires while nobody can see the dots
    QLabel::hideEvent(event);
}

void AnimatedGettingThereText::tick() {
    // After 3 dots the count wraps to 0, so the text reads "", ".", "..", "...", then starts
    // again.
    dots_ = (dots_ + 1) % 4;
    render();
}

void AnimatedGettingThereText::render() {
    setText(baseText_ + QString(dots_, QLatin1Char('.')));
}

LoadingSpinner::LoadingSpinner(QWidget *parent) : QWidget(parent) {
    setFixedSize(28, 28);
    // At 6 degrees every 16 ms, a full turn takes 60 ticks, about 0.96 s.
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void LoadingSpinner::setColour(const QColor &colour) {
    colour_ = colour;
    update();
}

void LoadingSpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour_, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The 1.5-pixel inset keeps the 2.5-wide stroke, half of which lies outside the ring, within
    // the widget.
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Qt measures arc angles in sixteenths of a degree, counter-clockwise. Negating the angle
    // moves the start clockwise, and the 270-degree arc leaves a quarter gap.
    painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void LoadingSpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    timer_.start();
}

void LoadingSpinner::hideEvent(QHideEvent *event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

DesktopLoadingScreen::DesktopLoadingScreen(QString gettingThereText, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    logo_ = new QLabel(this);
    logo_->setAlignment(Qt::AlignCenter);
    spinner_ = new LoadingSpinner(this);
    // Black is only a starting colour; applyBrightness sets the real one before the screen shows.
    text_ = new AnimatedGettingThereText(std::move(gettingThereText), Qt::black, this);
    column->addStretch();
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    column->addSpacing(36);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(text_, 0, Qt::AlignHCenter);
    column->addStretch();
    applyBrightness();
}

bool DesktopLoadingScreen::systemIsDark(const QWidget *widget) {
    // Lightness runs from 0 to 255; a window colour below the middle counts as dark.
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

void DesktopLoadingScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Both the widget's own palette change and an application-wide one recolour the screen.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        applyBrightness();
    }
}

void DesktopLoadingScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), dark_ ? kDarkBackground : kLightBackground);
    // painted_ makes firstPainted fire only on the first paint.
    if (!painted_) {
        painted_ = true;
        Q_EMIT firstPainted();
    }
}

void DesktopLoadingScreen::applyBrightness() {
    dark_ = systemIsDark(this);
    const QPixmap logo(
        Assets::path(dark_ ? QStringLiteral("assets/app_logo_dark.png") : QStringLiteral("assets/app_logo_light.png")));
    // When the logo file cannot be loaded, the label keeps whatever it showed before.
    if (!logo.isNull()) {
        logo_->setPixmap(logo.scaledToWidth(160, Qt::SmoothTransformation));
    }
    spinner_->setColour(dark_ ? QColor(Qt::white) : primaryColor);
    // Near-white at 90% opacity on dark; the dark background colour on light.
    text_->setColour(dark_ ? QColor(255, 255, 255, static_cast<int>(0.9 * 255)) : kDarkBackground);
    update();
}
