#include "screens/splash/splash_screen.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/detached.h"
#include "router/app_router.h"
#include "router/screen_registry.h"
#include "themes/theme_manager.h"
#include "ui/loading/desktop_loading_screen.h"

SplashScreen::SplashScreen(AppRouter &router, quint64 pageKey, SplashServices services, SplashTiming timing,
                           const ScreenRegistry *components, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("splashScreen"));
    const ScreenRegistry &registry = components != nullptr ? *components : ScreenRegistry::instance();

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    QWidget *logo = registry.buildComponent(
        ScreenRegistry::appLogo,
        {{QStringLiteral("width"), 120}, {QStringLiteral("height"), 35}, {QStringLiteral("forceDark"), false}}, this);
    if (logo == nullptr) {
        logo = new QWidget(this);
        logo->setFixedSize(120, 35);
    }
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    if (QWidget *callRouting = registry.buildComponent(ScreenRegistry::callInAppRouting, {}, this)) {
        layout->addWidget(callRouting);
    }
    layout->addSpacing(20);
    auto *spinner = new LoadingSpinner(this);
    spinner->setColour(currentTheme(this).colorScheme.primary);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    QPointer<AppRouter> routerGuard(&router);
    QPointer<SplashScreen> self(this);
    SplashNavigation navigation;
    navigation.isMounted = [routerGuard, self, pageKey] {
        return self && routerGuard && routerGuard->contains(pageKey);
    };
    navigation.replace = [routerGuard](const QString &location) {
        if (routerGuard) {
            routerGuard->replace(location);
        }
    };
    navigation.push = [routerGuard](const QString &location) {
        if (routerGuard) {
            Detached::run(routerGuard->push(location), QStringLiteral("Splash push"));
        }
    };
    startup_ = std::make_shared<SplashStartup>(std::move(services), std::move(navigation), timing);

    // After the first frame: the page is in the router's view by then.
    std::weak_ptr<SplashStartup> weak = startup_;
    QTimer::singleShot(0, this, [weak] {
        if (auto startup = weak.lock()) {
            Detached::run(startup->start(), QStringLiteral("Splash startup"));
        }
    });
}
