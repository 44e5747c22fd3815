/*
 * Shows how long the current call has run, as a pill with a pulsing dot while connected.
 * setCallStatus is the only thing that moves its state. A connected status records a start once
 * and runs a half-second ticker. A disconnecting status stops the ticker and pins an end moment.
 * Any other status clears both and hides the widget. elapsedSeconds measures from the start to the
 * pinned end or to the injected clock, and both the shown text and the accessible name come from
 * it on each refresh. The pulse animation only triggers repaints, and paintEvent reads its current
 * value to size and fade the ring.
 */
#include "ui/call/call_duration_counter.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>

namespace {

constexpr QColor kGreen(76, 175, 80);
// Upper bound for elapsedSeconds, so a clock far past the start still gives a bounded count.
constexpr qint64 kMaxSeconds = 1073741824;

// Both sizeHint and paintEvent take their font from here, so the measured width matches the drawn
// text. The widget argument is not used.
QFont timeFont(const QWidget *widget) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    Q_UNUSED(widget);
    return font;
}

QString plural(qint64 n, const char *unit) {
    // Adds the "s" only when n differs from 1, so 0 gives "0 seconds" and 1 gives "1 second".
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

CallDurationCounter::CallDurationCounter(QWidget *parent, Clock clock)
    : QWidget(parent), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {
    setObjectName(QStringLiteral("callDurationCounter"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each tick calls refresh, so the shown second trails the real one by at most half a second.
    ticker_.setInterval(500);
    connect(&ticker_, &QTimer::timeout, this, &CallDurationCounter::refresh);
    pulse_.setStartValue(0.0);
    pulse_.setEndValue(1.0);
    pulse_.setDuration(1600);
    // A loop count of -1 repeats the 0 to 1 ramp until setCallStatus stops it.
    pulse_.setLoopCount(-1);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    hide();
}

void CallDurationCounter::setCallStatus(CallStatus status) {
    status_ = status;
    if (status == CallStatus::connected) {
        // An existing start is kept, so repeated connected statuses, or a start set by the
        // overload, don't restart the count.
        if (!start_) {
            start_ = clock_();
        }
        // Clearing the end lets a call that returns from disconnecting to connected count on from
        // its first start.
        end_.reset();
        if (!ticker_.isActive()) {
            ticker_.start();
        }
    } else if (status == CallStatus::disconnecting) {
        ticker_.stop();
        // Only the first disconnecting status pins the end, and only when there is a start to
        // freeze.
        if (start_ && !end_) {
            end_ = clock_();  // the display freezes here
        }
    } else {
        ticker_.stop();
        start_.reset();
        end_.reset();
    }
    // The state checks keep repeated statuses from restarting the pulse mid-cycle.
    if (isLive() && pulse_.state() != QAbstractAnimation::Running) {
        pulse_.start();
    } else if (!isLive() && pulse_.state() == QAbstractAnimation::Running) {
        pulse_.stop();
    }
    setVisible(start_.has_value());
    refresh();
}

void CallDurationCounter::setCallStatus(CallStatus status, const std::optional<QDateTime> &connectedAt,
                                        const std::optional<QDateTime> &hangingUpAt) {
    if (status == CallStatus::connected || status == CallStatus::disconnecting) {
        if (connectedAt) {
            start_ = connectedAt;
        }
        if (status == CallStatus::disconnecting && start_ && hangingUpAt) {
            end_ = hangingUpAt;
        }
    }
    setCallStatus(status);
}

qint64 CallDurationCounter::elapsedSeconds() const {
    if (!start_) {
        return 0;
    }
    const QDateTime until = end_ ? *end_ : clock_();
    // secsTo goes negative if the clock is behind the start, and the clamp turns that into 0. For
    // example, a start of 10:00:00 and a clock of 10:01:05 give 65.
    return std::clamp<qint64>(start_->secsTo(until), 0, kMaxSeconds);
}

QString CallDurationCounter::formatElapsed(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    // For example, 3725 seconds gives h=1, m=2, s=5, shown as 01:02:05, while 65 gives 01:05 with
    // no hour field.
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return h > 0 ? two(h) + u':' + two(m) + u':' + two(s) : two(m) + u':' + two(s);
}

QString CallDurationCounter::accessibilityLabel(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    QStringList parts;
    if (h > 0) {
        parts << plural(h, "hour");
    }
    // Hours and minutes are left out when zero, but seconds always appear: 3605 reads "Call
    // duration 1 hour 5 seconds", and 0 reads "Call duration 0 seconds".
    if (m > 0) {
        parts << plural(m, "minute");
    }
    parts << plural(seconds % 60, "second");
    return QStringLiteral("Call duration ") + parts.join(u' ');
}

void CallDurationCounter::refresh() {
    setAccessibleName(accessibilityLabel(elapsedSeconds()));
    // The text can widen from mm:ss to hh:mm:ss, and the dot comes and goes with isLive, so the
    // layout is told the hint may have changed.
    updateGeometry();
    update();
}

QSize CallDurationCounter::sizeHint() const {
    const QFontMetrics metrics(timeFont(this));
    // The width is 12 padding, plus 16 for the dot when live, plus the text and 2, plus 12
    // padding. The height is the text height (at least 8) with 4 above, 4 below and 2 more.
    const int textWidth = metrics.horizontalAdvance(text()) + 2;
    const int dot = isLive() ? 8 + 8 : 0;
    return QSize(12 + dot + textWidth + 12, 4 + std::max(metrics.height(), 8) + 4 + 2);
}

void CallDurationCounter::paintEvent(QPaintEvent *) {
    if (!start_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool live = isLive();
    const QColor background = live ? QColor(76, 175, 80, 26) : QColor(120, 130, 140, 20);
    const QColor border = live ? QColor(76, 175, 80, 71) : QColor(120, 130, 140, 56);
    // On the dark call page the darker greens and greys would not read.
    const bool darkBehind = onDark_;
    const QColor textColor = live ? (darkBehind ? QColor(129, 199, 132) : QColor(46, 125, 50))
                                  : (darkBehind ? QColor(176, 190, 197) : QColor(84, 110, 122));
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(background);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    qreal x = 12;
    if (live) {
        const QPointF centre(x + 4, pill.center().y());
        const qreal t = pulse_.currentValue().toReal();
        QColor ring(76, 175, 80, 140);
        // The ring fades as it grows. At t=0 its alpha is 0.6 of the base and its radius is 4. At
        // t=1 it is fully transparent with a radius of 10.4.
        ring.setAlphaF(ring.alphaF() * std::clamp((1 - t) * 0.6, 0.0, 1.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        painter.drawEllipse(centre, 4 * (1 + 1.6 * t), 4 * (1 + 1.6 * t));
        painter.setBrush(kGreen);
        painter.drawEllipse(centre, 4, 4);
        x += 16;
    }
    painter.setPen(textColor);
    painter.setFont(timeFont(this));
    // The text starts after the left padding, or 16 further when the dot is drawn, and keeps 12
    // free on the right.
    painter.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
