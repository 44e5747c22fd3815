/*
 * A small floating bar with reply, react and more buttons. Each click emits a signal, and the
 * react and more signals carry their button's centre in screen coordinates so a popup can open
 * there. The bar paints its own rounded, shadowed background and fades in over 150 ms each time it
 * is shown, through an opacity effect that fade_ animates; it hides as soon as the pointer leaves
 * it.
 */
#include "ui/message_actions/hover_action_bar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

namespace {
// The centre in screen coordinates, suited to placing a popup window.
QPoint globalCentre(const QWidget *widget) {
    return widget->mapToGlobal(widget->rect().center());
}
}  // namespace

HoverActionBar::HoverActionBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hoverActionBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(0);
    reply_ = makeButton(QStringLiteral("hoverReply"), QStringLiteral("reply"));
    react_ = makeButton(QStringLiteral("hoverReact"), QStringLiteral("react"));
    more_ = makeButton(QStringLiteral("hoverMore"), QStringLiteral("moreOptions"));
    layout->addWidget(reply_);
    layout->addWidget(react_);
    layout->addWidget(more_);
    connect(reply_, &QToolButton::clicked, this, [this] { Q_EMIT replyRequested(); });
    // The position is read at click time, so it follows wherever the bar has moved.
    connect(react_, &QToolButton::clicked, this, [this] { Q_EMIT reactRequested(globalCentre(react_)); });
    connect(more_, &QToolButton::clicked, this, [this] { Q_EMIT moreRequested(globalCentre(more_)); });

    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
    fade_.setTargetObject(opacity_);
    // fade_ drives the effect's opacity property, which fades the whole bar, buttons included.
    fade_.setPropertyName("opacity");
    fade_.setDuration(150);
    fade_.setEasingCurve(QEasingCurve::Linear);
    applyTheme();
}

QToolButton *HoverActionBar::makeButton(const QString &objectName, const QString &tooltipKey) {
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setToolTip(t(this, tooltipKey));
    button->setAccessibleName(button->toolTip());  // the button shows only an icon
    button->setFixedSize(26, 26);                  // 16-pixel icon in padding 5
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void HoverActionBar::applyTheme() {
    const AppTheme &theme = currentTheme(this);
    const QColor icon = theme.colorScheme.onSurfaceVariant();
    reply_->setIcon(MaterialIcons::icon(QStringLiteral("reply"), icon, 16));
    react_->setIcon(MaterialIcons::icon(QStringLiteral("add_reaction"), icon, 16));
    more_->setIcon(MaterialIcons::icon(QStringLiteral("more_horiz"), icon, 16));
    QColor hover = theme.colorScheme.onSurface;
    hover.setAlphaF(0.1);
    // A radius of 13, half the 26-pixel button, makes the hover background a circle.
    setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:13px;background:transparent;}"
                                 "QToolButton:hover{background:%1;}")
                      .arg(hover.name(QColor::HexArgb)));
    update();
}

void HoverActionBar::paintEvent(QPaintEvent *) {
    const AppTheme &theme = currentTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.colorScheme.surfaceContainerHighest();
    fill.setAlphaF(0.92);
    // The half-pixel inset puts the 1-pixel edge on pixel centres; the extra pixel at the bottom
    // leaves room for the shadow shifted 1 down.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    QColor shadow(0, 0, 0, theme.isDark() ? 90 : 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    // The shadow is the same shape moved 1 pixel down and drawn first, so only a sliver shows
    // below the body.
    painter.drawRoundedRect(body.translated(0, 1), 18, 18);
    painter.setBrush(fill);
    QColor edge = theme.appColors().divider;
    edge.setAlphaF(0.6);
    painter.setPen(QPen(edge, 1));
    painter.drawRoundedRect(body, 18, 18);
}

void HoverActionBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Stopping first restarts the fade from 0 even when a previous fade is still running.
    fade_.stop();
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    fade_.start();
}

void HoverActionBar::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // Back over the thread, the list shows the bar again beside the row under the pointer.
    hide();
}
