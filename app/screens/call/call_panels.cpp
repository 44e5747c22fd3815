#include "screens/call/call_panels.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "ui/call/call_action_button.h"
#include "ui/call/call_duration_counter.h"
#include "ui/call/caller_avatar.h"
#include "ui/call/network_quality_badge.h"
#include "ui/common/elided_label.h"

namespace {

constexpr QColor kRed(244, 67, 54);
constexpr QColor kGreen(102, 207, 77);
constexpr QColor kControl(255, 255, 255, 235);  // light buttons on the dark call background
constexpr QColor kControlIcon(30, 41, 54);

QColor white(qreal alpha) {
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

// A label of the panels' measure, in the font and colour given.
template <typename Label>
Label *panelLabel(QWidget *parent, int pixelSize, bool bold, const QColor &color) {
    auto *label = new Label(parent);
    label->setMaximumWidth(560);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel *plainLabel(QWidget *parent, int pixelSize, bool bold, const QColor &color) {
    auto *label = panelLabel<QLabel>(parent, pixelSize, bold, color);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// A caller's name, from outside: one line as wide as it is up to the panel's measure, cut
// with "…" past it, each emoji one picture.
ElidedLabel *nameLabel(QWidget *parent, int pixelSize) {
    auto *label = panelLabel<ElidedLabel>(parent, pixelSize, true, Qt::white);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

CallActionButton::Look lightLabels() {
    CallActionButton::Look look;
    look.labelColor = white(0.7);
    look.iconSize = 28;
    look.radius = 32;
    return look;
}

// Turns the avatar into the spinning ring of the connecting panel.
class ConnectingRing : public QWidget {
public:
    explicit ConnectingRing(QWidget *parent) : QWidget(parent) {
        setFixedSize(140, 140);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        timer_.setInterval(16);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 6) % 360;
            update();
        });
        timer_.start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(0.38), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 100 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace

QString callerNameOf(const CallState &state, const QWidget *context, const QString &fallbackKey) {
    const QString name = state.ongoingCall ? state.ongoingCall->caller_name.value_or(QString()).trimmed() : QString();
    return name.isEmpty() ? t(context, fallbackKey) : name;
}

NoCallPlaceholder::NoCallPlaceholder(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noCallPlaceholder"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("phone_disabled"), 72, white(0.2), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    column->addSpacing(16);
    column->addWidget(plainLabel(this, 16, false, white(0.4)));
    column->addSpacing(8);
    column->addWidget(plainLabel(this, 14, false, white(0.3)));
    column->addStretch(1);
    auto labels = findChildren<QLabel *>();
    labels.at(1)->setText(t(this, QStringLiteral("callDesktopNoActiveCall")));
    labels.at(2)->setText(t(this, QStringLiteral("callDesktopIncomingHint")));
}

RingingPanel::RingingPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ringingPanel"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    avatar_ = new CallerAvatar(QString(), 56, true, this);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    name_ = nameLabel(this, 28);
    column->addWidget(name_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(plainLabel(this, 16, false, white(0.7)), 0, Qt::AlignHCenter);
    findChildren<QLabel *>().last()->setText(t(this, QStringLiteral("dashboardCallIncoming")));
    column->addSpacing(40);
    decline_ =
        new CallActionButton(QStringLiteral("call_end"), t(this, QStringLiteral("decline")), kRed, lightLabels(), this);
    decline_->setObjectName(QStringLiteral("ringingDecline"));
    accept_ =
        new CallActionButton(QStringLiteral("call"), t(this, QStringLiteral("accept")), kGreen, lightLabels(), this);
    accept_->setObjectName(QStringLiteral("ringingAccept"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(decline_);
    row->addSpacing(40);
    row->addWidget(accept_);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    connect(decline_, &QAbstractButton::clicked, this, &RingingPanel::declineClicked);
    connect(accept_, &QAbstractButton::clicked, this, &RingingPanel::acceptClicked);
}

void RingingPanel::show(const CallState &state) {
    const QString name = callerNameOf(state, this, QStringLiteral("incomingCall"));
    avatar_->setName(state.ongoingCall ? state.ongoingCall->caller_name.value_or(QString()) : QString());
    name_->setText(name);
}

ConnectingPanel::ConnectingPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connectingPanel"));
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *ring = new QWidget(this);
    ring->setFixedSize(140, 140);
    auto *stack = new QGridLayout(ring);
    stack->setContentsMargins(0, 0, 0, 0);
    avatar_ = new CallerAvatar(QString(), 56, false, ring);
    stack->addWidget(avatar_, 0, 0, Qt::AlignCenter);
    stack->addWidget(new ConnectingRing(ring), 0, 0, Qt::AlignCenter);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    name_ = nameLabel(this, 26);
    column->addWidget(name_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *connecting = plainLabel(this, 16, false, white(0.7));
    connecting->setText(t(this, QStringLiteral("connecting")));
    column->addWidget(connecting, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ConnectingPanel::show(const CallState &state) {
    avatar_->setName(state.ongoingCall ? state.ongoingCall->caller_name.value_or(QString()) : QString());
    name_->setText(callerNameOf(state, this, QStringLiteral("caller")));
}

ConnectedPanel::ConnectedPanel(QWidget *parent, std::function<QDateTime()> clock) : QWidget(parent) {
    setObjectName(QStringLiteral("connectedPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 24);

    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("callBackToDashboard"));
    back_->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    back_->setIconSize(QSize(24, 24));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setToolTip(t(this, QStringLiteral("desktopLayoutBackToDashboardCallContinues")));
    back_->setAccessibleName(back_->toolTip());
    column->addWidget(back_, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);

    status_ = plainLabel(this, 16, false, white(0.7));
    column->addWidget(status_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    outbound_ = new NetworkQualityBadge(relvane::RtpStreamDirection::outbound, this);
    inbound_ = new NetworkQualityBadge(relvane::RtpStreamDirection::inbound, this);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(10);
    badges->addStretch(1);
    badges->addWidget(outbound_);
    badges->addWidget(inbound_);
    badges->addStretch(1);
    column->addLayout(badges);
    column->addStretch(1);

    avatar_ = new CallerAvatar(QString(), 60, false, this);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    name_ = nameLabel(this, 26);
    column->addWidget(name_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    counter_ = new CallDurationCounter(this, std::move(clock));
    counter_->setOnDarkBackground(true);
    column->addWidget(counter_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    CallActionButton::Look look;
    look.iconColor = kControlIcon;
    look.labelColor = white(0.85);
    share_ = new CallActionButton(QStringLiteral("screen_share"), QString(), kControl, look, this);
    share_->setObjectName(QStringLiteral("callShare"));
    mute_ = new CallActionButton(QStringLiteral("mic"), QString(), kControl, look, this);
    mute_->setObjectName(QStringLiteral("callMute"));
    CallActionButton::Look endLook;
    endLook.labelColor = white(0.85);
    end_ = new CallActionButton(QStringLiteral("call_end"), t(this, QStringLiteral("endCall")), kRed, endLook, this);
    end_->setObjectName(QStringLiteral("callEnd"));
    auto *controls = new QHBoxLayout;
    controls->setSpacing(20);
    controls->addStretch(1);
    controls->addWidget(share_);
    controls->addWidget(mute_);
    controls->addWidget(end_);
    controls->addStretch(1);
    column->addLayout(controls);

    connect(back_, &QToolButton::clicked, this, &ConnectedPanel::backClicked);
    connect(share_, &QAbstractButton::clicked, this, &ConnectedPanel::shareClicked);
    connect(mute_, &QAbstractButton::clicked, this, &ConnectedPanel::muteClicked);
    connect(end_, &QAbstractButton::clicked, this, &ConnectedPanel::endClicked);
}

void ConnectedPanel::setEngine(VoipCubit *engine) {
    outbound_->setEngine(engine);
    inbound_->setEngine(engine);
}

void ConnectedPanel::show(const CallState &state) {
    const std::optional<AppCallData> &call = state.ongoingCall;
    const CallStatus status = call ? call->callStatus : CallStatus::idle;
    status_->setText(
        t(this, status == CallStatus::disconnecting ? QStringLiteral("hangingUp") : QStringLiteral("callInProgress")));
    const QString caller = call ? call->caller_name.value_or(QString()).trimmed() : QString();
    avatar_->setName(caller);
    name_->setText(caller);
    name_->setVisible(!caller.isEmpty());
    counter_->setCallStatus(status, state.connectedAt, state.hangingUpAt);
    const bool sharing = call && call->isScreenSharing;
    share_->setIconName(sharing ? QStringLiteral("stop_screen_share") : QStringLiteral("screen_share"));
    share_->setLabel(t(this, sharing ? QStringLiteral("stopScreenShare") : QStringLiteral("shareScreen")));
    share_->setLoading(state.isScreenSharingLoading);
    mute_->setIconName(state.muted ? QStringLiteral("mic_off") : QStringLiteral("mic"));
    mute_->setLabel(t(this, state.muted ? QStringLiteral("unmute") : QStringLiteral("mute")));
}
