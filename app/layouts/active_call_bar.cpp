#include "layouts/active_call_bar.h"

#include <QFontMetrics>
#include <QPainter>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/layout_paint.h"
#include "ui/emoji/whole_emoji.h"

namespace {

constexpr QColor kBlue700 = QColor(0x19, 0x76, 0xD2);
constexpr QColor kGreen700 = QColor(0x38, 0x8E, 0x3C);
constexpr QColor kOrange700 = QColor(0xF5, 0x7C, 0x00);

QFont barFont(const QWidget *widget, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(14);
    font.setWeight(weight);
    return font;
}

}  // namespace

std::optional<ActiveCallBar::Look> ActiveCallBar::lookFor(const std::optional<AppCallData> &call,
                                                          const QWidget *context) {
    if (!call) {
        return std::nullopt;
    }
    const auto withCaller = [&](const char *key) {
        const QString caller = call->caller_name ? *call->caller_name : t(context, QStringLiteral("unknownCaller"));
        return t(context, QLatin1String(key), {{QStringLiteral("callerName"), caller}});
    };
    switch (call->callStatus) {
        case CallStatus::ringing:
            return Look{kBlue700, withCaller("desktopLayoutIncomingCallFrom")};
        case CallStatus::connected:
            return Look{kGreen700, withCaller("desktopLayoutInCallWith")};
        case CallStatus::connecting:
            return Look{kOrange700, t(context, QStringLiteral("connecting"))};
        default:
            return std::nullopt;
    }
}

ActiveCallBar::ActiveCallBar(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("activeCallBar"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    hide();
    ::retranslate(this, [this] { setCall(call_); });
}

void ActiveCallBar::setCall(const std::optional<AppCallData> &call) {
    call_ = call;
    look_ = lookFor(call, this);
    setVisible(look_.has_value());
    setAccessibleName(label());
    update();
}

QSize ActiveCallBar::sizeHint() const {
    return QSize(400, 8 + std::max(20, QFontMetrics(barFont(this, QFont::Medium)).height()) + 8);
}

void ActiveCallBar::paintEvent(QPaintEvent *) {
    if (!look_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = look_->background;
    if (underMouse() || isDown()) {
        background = background.darker(isDown() ? 118 : 108);
    }
    painter.fillRect(rect(), background);
    if (hasFocus()) {
        LayoutPaint::focusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 4, Qt::white);
    }

    const QRectF inner = QRectF(rect()).adjusted(16, 8, -16, -8);
    const QRectF icon(inner.left(), inner.center().y() - 10, 20, 20);
    MaterialIcons::paint(painter, icon, MaterialIcons::nameFor(0xE126), Qt::white);

    const QFont openFont = barFont(this, QFont::DemiBold);
    const QString open = QStringLiteral("Open");
    const qreal openWidth = QFontMetrics(openFont).horizontalAdvance(open);
    painter.setPen(Qt::white);
    painter.setFont(openFont);
    painter.drawText(QRectF(inner.right() - openWidth, inner.top(), openWidth, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter, open);

    const QFont labelFont = barFont(this, QFont::Medium);
    const QRectF text(icon.right() + 10, inner.top(), inner.right() - openWidth - 12 - icon.right() - 10,
                      inner.height());
    painter.setFont(labelFont);
    // The label holds the caller's name: each emoji one picture.
    label_.draw(painter, text, Qt::AlignLeft | Qt::AlignVCenter, look_->label);
}
