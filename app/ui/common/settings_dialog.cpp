/*
 * Builds the frameless settings dialog around the registry's settings screen, together with the
 * coroutine that opens it. The dialog paints its own rounded background, with the radius dropping
 * to 0 where the window is opaque, and fades in on show. openSettingsDialog awaits the dialog's
 * result. For the developer-options result, it pushes that route on the router of the widget that
 * asked, or else on the navigator's router.
 */
#include "ui/common/settings_dialog.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/detached.h"
#include "localization/localizations.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "router/router_view.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/rounded_window.h"
#include "ui/common/window_fade.h"

namespace {

constexpr int kRadius = 16;

}  // namespace

SettingsDialog::SettingsDialog(const ScreenRegistry &screens, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Called before the first show, as prepare requires; paintEvent reads the result back through
    // RoundedWindow::radius.
    RoundedWindow::prepare(this);
    setFixedWidth(kWidth);
    setMinimumHeight(160);
    setWindowTitle(t(this, QStringLiteral("settings")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A frameless dialog needs a visible way out besides Escape.
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("settingsDialogClose"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), appColors(this).textSecondary, 20));
    close->setAutoRaise(true);
    close->setToolTip(plainToolTip(t(this, QStringLiteral("back"))));
    connect(close, &QToolButton::clicked, this, [this] { GlobalNavigator::closeDialog(this); });
    layout->addWidget(close, 0, Qt::AlignRight);

    // Without a registered settings screen, the dialog shows only its close button above empty
    // space.
    if (screens.hasScreen(RoutePaths::settings)) {
        RouteState route;
        route.location = RoutePaths::settings;
        route.fullPath = RoutePaths::settings;
        route.extra = QVariantMap{{QStringLiteral("fullPage"), false}};
        body_ = screens.buildScreen(route);
        layout->addWidget(body_, 1);
    } else {
        layout->addStretch(1);
    }
}

void SettingsDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = RoundedWindow::radius(this, kRadius);
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // On a translucent window, filling only the rounded path leaves the corners clear.
    painter.fillPath(shape, currentTheme(this).dialogBackground);
}

void SettingsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    fadeInWindow(this);
}

QCoro::Task<void> openSettingsDialog(QPointer<QWidget> context) {
    GlobalNavigator &navigator = GlobalNavigator::instance();
    auto *dialog = new SettingsDialog(ScreenRegistry::instance());
    const QVariant result = co_await navigator.showDialog(dialog);
    // context is a QPointer, so if the asking widget was deleted while the dialog was open,
    // nothing is opened.
    if (!context || result.toString() != SettingsDialog::kDeveloperOptionsResult) {
        co_return;
    }
    RouterView *view = RouterView::of(context);
    // The nearest RouterView of the context is used first; otherwise the navigator's router, which
    // may be null and is checked below.
    AppRouter *router = view != nullptr ? &view->router() : navigator.router();
    if (router != nullptr) {
        Detached::run(router->push(RoutePaths::developerOptions), QStringLiteral("Open developer options"));
    }
}
