/*
 * Draws one direction's call-quality badge: a dark rounded box holding a direction icon, a quality
 * icon, the bitrate and a label. A VoiceQualityWatch owned by the badge supplies the snapshot and
 * the bitrate text. Each change re-derives the look, updates the accessible name, and asks for a
 * new layout and a repaint. sizeHint and paintEvent walk the same sequence of paddings, icons and
 * gaps, so they must change together. The watch runs only while the badge is visible.
 */
#include "ui/call/network_quality_badge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "blocs/voip/voice_quality_watch.h"
#include "themes/material_icons.h"

using relvane::NetworkQuality;
using relvane::NetworkQualityReason;
using relvane::NetworkQualitySnapshot;
using relvane::RtpStreamDirection;

namespace {

// Horizontal and vertical padding and the two icon sides, in logical pixels, shared by sizeHint
// and paintEvent.
constexpr int kPadH = 8;
constexpr int kPadV = 6;
constexpr int kDirectionIcon = 14;
constexpr int kQualityIcon = 16;

QColor white(qreal alpha) {
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

// The 11-pixel text: semi-bold for the bitrate, normal weight for the label.
QFont textFont(const QWidget *widget, bool semiBold) {
    QFont font = widget->font();
    font.setPixelSize(11);
    font.setWeight(semiBold ? QFont::DemiBold : QFont::Normal);
    return font;
}

// Room for a voice's usual bitrate, so that the badge keeps its width from one sample to
// the next (and while measuring).
constexpr const char *kUsualBitrate = "88 kbps";

// Never narrower than the usual bitrate: "8 kbps" still takes the room of "88 kbps", while a wider
// "120 kbps" takes its own width.
int bitrateWidth(const QFontMetrics &metrics, const QString &text) {
    return std::max(metrics.horizontalAdvance(QLatin1String(kUsualBitrate)), metrics.horizontalAdvance(text));
}

}  // namespace

NetworkQualityBadge::Look NetworkQualityBadge::lookOf(const std::optional<NetworkQualitySnapshot> &snapshot) {
    // With no snapshot, the badge reads as very poor with insufficient data, and the branch below
    // turns that into a grey "Measuring…".
    const NetworkQuality quality = snapshot ? snapshot->quality : NetworkQuality::veryPoor;
    const NetworkQualityReason reason = snapshot ? snapshot->reason : NetworkQualityReason::insufficientData;
    Look look;
    switch (quality) {
        case NetworkQuality::excellent:
            look = {MaterialIcons::nameFor(0xE5A7), QColor(105, 240, 174), QStringLiteral("Excellent")};
            break;
        case NetworkQuality::good:
            look = {MaterialIcons::nameFor(0xF07C5), QColor(178, 255, 89), QStringLiteral("Good")};
            break;
        case NetworkQuality::poor:
            look = {MaterialIcons::nameFor(0xF07C4), QColor(255, 171, 64), QStringLiteral("Poor")};
            break;
        case NetworkQuality::veryPoor:
            look = {MaterialIcons::nameFor(0xE5A8), QColor(255, 82, 82), QStringLiteral("Very Poor")};
            break;
    }
    // Any reason other than a measurement keeps the quality's icon but greys it to 30 % white; a
    // stale snapshot reads "No data", and every other reason reads "Measuring…".
    if (reason != NetworkQualityReason::measurement) {
        look.color = white(0.3);
        look.label = reason == NetworkQualityReason::stale ? QStringLiteral("No data") : QStringLiteral("Measuring…");
    }
    return look;
}

NetworkQualityBadge::NetworkQualityBadge(RtpStreamDirection direction, QWidget *parent)
    : QWidget(parent), watch_(new VoiceQualityWatch(direction, this)) {
    setObjectName(direction == RtpStreamDirection::outbound ? QStringLiteral("outboundQualityBadge")
                                                            : QStringLiteral("inboundQualityBadge"));
    // With a fixed policy the layout takes sizeHint as it is, so the updateGeometry in onChanged
    // is what resizes the badge.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(watch_, &VoiceQualityWatch::changed, this, &NetworkQualityBadge::onChanged);
    // Run once now, so the accessible name and the size are set before the watch reports its first
    // change.
    onChanged();
}

void NetworkQualityBadge::setEngine(VoipCubit *engine) {
    watch_->setEngine(engine);
}

NetworkQualityBadge::Look NetworkQualityBadge::look() const {
    return lookOf(watch_->snapshot());
}

QString NetworkQualityBadge::bitrateText() const {
    return watch_->bitrateText();
}

void NetworkQualityBadge::onChanged() {
    const Look current = look();
    setAccessibleName(current.label + QStringLiteral(", ") + bitrateText());
    // The label's width changes with the quality (for example "Poor" against "Measuring…"), so the
    // size hint is read again.
    updateGeometry();
    update();
}

QSize NetworkQualityBadge::sizeHint() const {
    const QFontMetrics bold(textFont(this, true));
    const QFontMetrics regular(textFont(this, false));
    // With the usual bitrate this is 8 + 14 + 4 + 16 + 6 + the width of "88 kbps" + 6 + the
    // label's width + 8.
    const int width = kPadH + kDirectionIcon + 4 + kQualityIcon + 6 + bitrateWidth(bold, bitrateText()) + 6 +
                      regular.horizontalAdvance(look().label) + kPadH;
    // The row is as tall as its tallest part, either the quality icon or one of the two text
    // fonts, plus 6 above and 6 below.
    const int height = kPadV + std::max({kQualityIcon, bold.height(), regular.height()}) + kPadV;
    return {width, height};
}

void NetworkQualityBadge::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Sampling starts only when the badge is on screen.
    watch_->setActive(true);
}

void NetworkQualityBadge::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    watch_->setActive(false);
}

void NetworkQualityBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(box, QColor(0, 0, 0, 138));  // black at 54 %

    const Look current = look();
    const qreal middle = height() / 2.0;
    qreal x = kPadH;
    const bool outbound = watch_->direction() == RtpStreamDirection::outbound;
    // The direction icon is chosen by the watch's direction and drawn in 70 % white, whatever the
    // quality.
    MaterialIcons::paint(painter, QRectF(x, middle - kDirectionIcon / 2.0, kDirectionIcon, kDirectionIcon),
                         MaterialIcons::nameFor(outbound ? 0xE0A0 : 0xE097), white(0.7));
    x += kDirectionIcon + 4;
    MaterialIcons::paint(painter, QRectF(x, middle - kQualityIcon / 2.0, kQualityIcon, kQualityIcon), current.iconName,
                         current.color);
    x += kQualityIcon + 6;

    const QFont bold = textFont(this, true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    const QString bitrate = bitrateText();
    const int bitrateSpace = bitrateWidth(QFontMetrics(bold), bitrate);
    // The bitrate is left-aligned in its reserved room, so the label starts at the same x whatever
    // the sample.
    painter.drawText(QRectF(x, 0, bitrateSpace + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, bitrate);
    x += bitrateSpace + 6;

    painter.setFont(textFont(this, false));
    painter.setPen(current.color);
    // The label gets the rest of the width, up to the right padding.
    painter.drawText(QRectF(x, 0, width() - x - kPadH + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, current.label);
}
