/*
 * Assembles the signed-in frame. The header and the permission bootstrap sit on top; below them is
 * a row of the animated sidebar box, a one-pixel divider, and a content column holding the call
 * bar and the routed child. State comes in from the auth, chat and call cubits through
 * RepaintScheduler callbacks into refreshAuth, refreshChat and refreshCall, and from router
 * location changes into refreshSelection. User actions go back out: sidebar and call-bar clicks
 * through navigate, settings requests from the header and the sidebar through openSettings. The
 * session steps start on the first event-loop turn after construction.
 */
#include "layouts/desktop_layout.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/detached.h"
#include "layouts/active_call_bar.h"
#include "layouts/desktop_header.h"
#include "layouts/desktop_session_bootstrap.h"
#include "layouts/desktop_sidebar.h"
#include "platform/desktop/desktop_session_steps.h"
#include "router/app_navigation.h"
#include "router/app_router.h"
#include "themes/theme_manager.h"
#include "ui/common/layout_paint.h"
#include "ui/common/repaint_scheduler.h"

namespace {

// The vertical line between the sidebar and the content.
class VerticalDivider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), LayoutPaint::withOpacity(currentTheme(this).colorScheme.outlineVariant(), 0.4));
    }
};

// The standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// A plain prefix match: any path beginning with the route's text counts as on or below that route.
bool startsWithPath(const QString &path, const QString &prefix) {
    return path.startsWith(prefix);
}

}  // namespace

int DesktopLayout::selectedIndexFor(const QString &path) {
    // Index 1 is the sidebar's call entry, as navigate(1) shows. A path starting with
    // RoutePaths::call gives 1; the chats path, or any other, gives 0.
    return startsWithPath(path, RoutePaths::call) ? 1 : 0;
}

bool DesktopLayout::isOnSettings(const QString &path) {
    return startsWithPath(path, RoutePaths::settings);
}

DesktopLayout::DesktopLayout(QWidget *child, DesktopLayoutServices services, QWidget *parent)
    : QWidget(parent), services_(std::move(services)), child_(child) {
    setObjectName(QStringLiteral("desktopLayout"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new DesktopHeader(this);
    column->addWidget(header_);
    bootstrap_ = new DesktopSessionBootstrap(services_.permissions, this);
    column->addWidget(bootstrap_);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    sidebarBox_ = new QWidget(this);
    sidebarBox_->setObjectName(QStringLiteral("sidebarBox"));
    // The width is fixed rather than laid out, so the animation can drive it frame by frame
    // through setFixedWidth.
    sidebarBox_->setFixedWidth(kExpandedWidth);
    auto *boxLayout = new QVBoxLayout(sidebarBox_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    sidebar_ = new DesktopSidebar(sidebarBox_);
    boxLayout->addWidget(sidebar_);
    row->addWidget(sidebarBox_);
    auto *divider = new VerticalDivider(this);
    divider->setFixedWidth(1);
    row->addWidget(divider);

    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    callBar_ = new ActiveCallBar(this);
    content->addWidget(callBar_);
    // Without a routed child, a stretch fills the content column, so the sidebar stays at the
    // left.
    if (child != nullptr) {
        // Reparenting puts the child under this layout. child_ is a QPointer, so child() returns
        // null once the child is deleted.
        child->setParent(this);
        content->addWidget(child, 1);
    } else {
        content->addStretch(1);
    }
    row->addLayout(content, 1);
    column->addLayout(row, 1);

    widthAnimation_ = new QVariantAnimation(this);
    widthAnimation_->setDuration(kAnimationMs);
    widthAnimation_->setEasingCurve(easeInOut());
    connect(widthAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { sidebarBox_->setFixedWidth(value.toInt()); });

    connect(header_, &DesktopHeader::toggleSidebar, this, &DesktopLayout::toggleCollapsed);
    connect(header_, &DesktopHeader::openSettings, this, &DesktopLayout::openSettings);
    connect(sidebar_, &DesktopSidebar::navigate, this, &DesktopLayout::navigate);
    connect(sidebar_, &DesktopSidebar::openSettings, this, &DesktopLayout::openSettings);
    // The call bar acts as the sidebar's call entry.
    connect(callBar_, &QAbstractButton::clicked, this, [this] { navigate(1); });
    if (services_.router) {
        connect(services_.router.data(), &AppRouter::locationChanged, this, &DesktopLayout::refreshSelection);
    }
    (new RepaintScheduler(this, [this] { refreshAuth(); }))->follow(services_.auth.data());
    (new RepaintScheduler(this, [this] { refreshChat(); }))->follow(services_.chat.data());
    (new RepaintScheduler(this, [this] { refreshCall(); }))->follow(services_.call.data());
    // Theme changes need only a repaint, since paintEvent reads the page background afresh.
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // Initial pulls, because the schedulers and the router connection only react to later changes.
    refreshSelection();
    refreshAuth();
    refreshChat();
    refreshCall();

    steps_ = new DesktopSessionSteps(services_.sessionSteps, services_.auth, this);
    // The steps start once the event loop runs, after the first frame can show. The QPointer skips
    // the start if the steps were deleted meanwhile.
    QPointer<DesktopSessionSteps> steps(steps_);
    QTimer::singleShot(0, this, [steps] {
        if (steps) {
            steps->start();
        }
    });
}

DesktopLayout::~DesktopLayout() = default;

void DesktopLayout::toggleCollapsed() {
    collapsed_ = !collapsed_;
    header_->setCollapsed(collapsed_);
    sidebar_->setCollapsed(collapsed_);
    widthAnimation_->stop();
    // The animation starts from the current width, not the old target, so toggling mid-animation
    // turns back from where the box is. For example, toggling at 140 during a collapse animates
    // 140 to 220 over 220 ms.
    widthAnimation_->setStartValue(sidebarBox_->width());
    widthAnimation_->setEndValue(collapsed_ ? kCollapsedWidth : kExpandedWidth);
    widthAnimation_->start();
}

void DesktopLayout::navigate(int index) {
    // Without a router, navigation requests are ignored.
    if (!services_.router) {
        return;
    }
    if (index == 1) {
        // Over "/chats", which stays as it was under the call (conversation, draft, scroll).
        Detached::run(navigateToInCallScreen(*services_.router), QStringLiteral("Going to the call"));
    } else {
        services_.router->go(RoutePaths::chats);
    }
}

void DesktopLayout::openSettings() {
    if (services_.router) {
        services_.router->go(RoutePaths::settings);
    }
}

void DesktopLayout::refreshSelection() {
    const QString path = services_.router ? services_.router->location() : QString();
    sidebar_->setSelection(selectedIndexFor(path), isOnSettings(path));
}

void DesktopLayout::refreshAuth() {
    if (!services_.auth || !services_.auth->state().isLoggedIn) {
        header_->setClient(std::nullopt, QString());
        return;
    }
    const AuthState &state = services_.auth->state();
    QString picture;
    if (state.profilePicture) {
        picture = state.profilePicture->fileUrl;
    }
    header_->setClient(state.clientName.value_or(QString()), picture);
}

void DesktopLayout::refreshChat() {
    const qint64 count = services_.chat ? services_.chat->state().totalUnreadCount() : 0;
    // unread_ starts at -1, so the first refresh always pushes the count, even zero. Later
    // refreshes with the same count do nothing.
    if (count == unread_) {
        return;  // only the count matters here
    }
    unread_ = count;
    header_->setUnreadCount(count);
    sidebar_->setUnreadCount(count);
}

void DesktopLayout::refreshCall() {
    std::optional<AppCallData> call;
    if (services_.call) {
        call = services_.call->state().ongoingCall;
    }
    // The sidebar gets whether a call exists, whether it is connected, and the caller's name if
    // there is one.
    sidebar_->setCall(call.has_value(), call && call->callStatus == CallStatus::connected,
                      call ? call->caller_name : std::nullopt);
    callBar_->setCall(call);
}

void DesktopLayout::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), appColors(this).pageBackground);
}
