/*
 * Shows a modal, frameless card for an incoming call, with the caller's avatar, the name, and
 * decline and accept buttons. The card is drawn inside a transparent margin that holds its shadow.
 * Accept and decline send events to the VoIP engine and may navigate, and the dialog watches the
 * engine to close itself once the call leaves the ringing phase. The closed_ flag gates every way
 * out. Escape and window-close requests are refused until closeDialog has run, and only an engine
 * phase change or a decline calls it.
 */
#include "ui/call/incoming_call_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "blocs/voip/voip_cubit.h"
#include "localization/localizations.h"
#include "themes/theme_manager.h"
#include "ui/call/call_action_button.h"
#include "ui/call/caller_avatar.h"
#include "ui/common/elided_label.h"
#include "ui/common/rounded_window.h"

namespace {

constexpr QColor kDeclineColor(229, 77, 90);
constexpr QColor kAcceptColor(74, 190, 110);
constexpr int kShadowMargin = 24;  // room around the card for its shadow

}  // namespace

QString IncomingCallDesktopDialog::displayName(const AppCallData &call, const QWidget *context) {
    // The caller name comes first, then the client name. Blank names count as missing, and the
    // localized "caller" text is the last resort.
    const QString caller = call.caller_name.value_or(QString()).trimmed();
    if (!caller.isEmpty()) {
        return caller;
    }
    const QString client = call.clientName.value_or(QString()).trimmed();
    if (!client.isEmpty()) {
        return client;
    }
    return t(context, QStringLiteral("caller"));
}

IncomingCallDesktopDialog::IncomingCallDesktopDialog(const AppCallData &call, VoipCubit &engine,
                                                     CallNavigation navigation, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      engine_(engine),
      navigation_(std::move(navigation)),
      lastPhase_(engine.state().callState.phase()) {
    setObjectName(QStringLiteral("incomingCallDialog"));
    setModal(true);
    RoundedWindow::prepare(this);
    const QString name = displayName(call, this);
    setWindowTitle(t(this, QStringLiteral("incomingCall")));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowMargin + 28, kShadowMargin + 32, kShadowMargin + 28, kShadowMargin + 28);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetFixedSize);

    // The avatar gets the raw caller name, so with no caller name its colour comes from the
    // "caller" text rather than the client name.
    avatar_ = new CallerAvatar(call.caller_name.value_or(QString()), 56, true, this);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(22);

    const AppTheme &theme = currentTheme(this);
    // The caller's name comes from outside: plain text, each emoji one picture, at most two
    // lines, cut with an ellipsis.
    auto *nameLabel = new ElidedLabel(this);
    nameLabel->setMaximumLines(2);
    name_ = nameLabel;
    name_->setObjectName(QStringLiteral("incomingCallName"));
    name_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont titleFont = font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    name_->setFont(titleFont);
    // The label spans the 380 px card less its 28 px side margins on each side.
    name_->setFixedWidth(380 - 56);
    name_->setText(name);
    QPalette namePalette = name_->palette();
    namePalette.setColor(QPalette::WindowText, theme.colorScheme.onSurface);
    name_->setPalette(namePalette);
    column->addWidget(name_, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    auto *subtitle = new QLabel(t(this, QStringLiteral("incomingCall")), this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setAlignment(Qt::AlignHCenter);
    QFont bodyFont = font();
    bodyFont.setPixelSize(14);
    subtitle->setFont(bodyFont);
    QColor dim = theme.colorScheme.onSurface;
    dim.setAlphaF(0.6);
    QPalette subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, dim);
    subtitle->setPalette(subtitlePalette);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(28);

    CallActionButton::Look look;
    look.iconSize = 28;
    look.radius = 32;
    look.labelSize = 12;
    QColor labelColor = theme.colorScheme.onSurface;
    labelColor.setAlphaF(0.75);
    look.labelColor = labelColor;
    decline_ =
        new CallActionButton(QStringLiteral("call_end"), t(this, QStringLiteral("decline")), kDeclineColor, look, this);
    decline_->setObjectName(QStringLiteral("incomingCallDecline"));
    accept_ = new CallActionButton(QStringLiteral("call"), t(this, QStringLiteral("accept")), kAcceptColor, look, this);
    accept_->setObjectName(QStringLiteral("incomingCallAccept"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(decline_);
    buttons->addStretch(1);
    buttons->addWidget(accept_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    accept_->setFocus();

    connect(accept_, &QAbstractButton::clicked, this, &IncomingCallDesktopDialog::onAccept);
    connect(decline_, &QAbstractButton::clicked, this, &IncomingCallDesktopDialog::onDecline);
    connect(&engine_, &VoipCubit::stateChanged, this, &IncomingCallDesktopDialog::onEngineChanged);
    // The window is the 380 px card plus the shadow margin on both sides, while the fixed-size
    // layout sets the height.
    setFixedWidth(380 + 2 * kShadowMargin);
}

void IncomingCallDesktopDialog::onEngineChanged() {
    const VoipCallState::Phase phase = engine_.state().callState.phase();
    const bool changed = phase != lastPhase_;
    lastPhase_ = phase;
    // A state with the same phase does nothing. Any move to a phase other than ringing, such as
    // connecting after an accept, closes the dialog.
    if (changed && phase != VoipCallState::Phase::ringing) {
        closeDialog();
    }
}

void IncomingCallDesktopDialog::onAccept() {
    engine_.add(VoipEvents::AcceptCall{});
    // Accepting leaves the dialog open; it closes once the engine reports the phase change.
    navigation_.goTo(QStringLiteral("/call"));
}

void IncomingCallDesktopDialog::onDecline() {
    // Closing first means the engine's state change from the rejection finds the dialog already
    // closed.
    closeDialog();
    engine_.add(VoipEvents::RejectCall{engine_.state().isLocal(), true});
    // Leaves the call page only when the client is on it.
    if (navigation_.path() == u"/call") {
        navigation_.goTo(QStringLiteral("/chats"));
    }
}

void IncomingCallDesktopDialog::closeDialog() {
    // Runs once, because a decline and the engine's phase change can both ask to close.
    if (closed_) {
        return;
    }
    closed_ = true;
    QDialog::done(QDialog::Rejected);
}

void IncomingCallDesktopDialog::reject() {
    if (closed_) {
        // Escape and other reject paths do nothing while the dialog is not yet closed.
        QDialog::reject();
    }
}

void IncomingCallDesktopDialog::closeEvent(QCloseEvent *event) {
    if (!closed_) {
        // Window-close requests are refused until closeDialog has run.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void IncomingCallDesktopDialog::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    if (!RoundedWindow::showsCorners(this)) {
        // Nothing can show the shadow: the window is the card alone.
        setMask(QRegion(rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin)));
    }
}

void IncomingCallDesktopDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    const qreal radius = RoundedWindow::radius(this, 20);
    // A zero radius means the platform draws no rounded corners, so the shadow is skipped.
    if (radius > 0) {
        // A soft shadow below the card: stacked translucent rounded rectangles.
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) {
            painter.setBrush(QColor(0, 0, 0, 5));
            // There are twelve layers of alpha 5, shrinking from 12 px to 1 px around the card and
            // shifted 8 px down, so the overlap is darkest next to the card.
            const qreal grow = 12 - i;
            painter.drawRoundedRect(card.adjusted(-grow, -grow + 8, grow, grow + 8), radius + grow, radius + grow);
        }
    }
    const AppTheme &theme = currentTheme(this);
    QColor border = theme.colorScheme.onSurface;
    border.setAlphaF(0.06);
    painter.setPen(QPen(border, 1));
    painter.setBrush(theme.colorScheme.surface);
    painter.drawRoundedRect(card, radius, radius);
}
