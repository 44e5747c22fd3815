#include "main/root_app.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/call/call_cubit.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/uiNotification/session_notices.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "blocs/voip/voip_cubit.h"
#include "core/detached.h"
#include "data/logger/logger_repository.h"
#include "engine/debug_print.h"
#include "globals/vars.h"
#include "localization/locale_element.h"
#include "localization/localizations.h"
#include "localization/translations_delegate.h"
#include "platform/appearance/appearance_portal.h"
#include "platform/desktop/desktop_window.h"
#include "router/app_navigation.h"
#include "router/app_router.h"
#include "router/router_view.h"
#include "themes/theme_manager.h"
#include "ui/common/repaint_scheduler.h"
#include "utils/dot_env.h"

namespace {

bool isLiveStatus(CallStatus status) {
    return status == CallStatus::ringing || status == CallStatus::connecting || status == CallStatus::connected;
}

const Locale kEnglishUnitedStates(QStringLiteral("en"), QStringLiteral("US"));

}  // namespace

RootAppServices RootAppServices::fromRegistry() {
    RootAppServices services;
    services.router = &Vars::router();
    services.appConfiguration = &Vars::appConfigurationCubit();
    services.uiNotifications = &Vars::uiNotificationCubit();
    services.sessionNotices = &Vars::sessionNotices();
    services.auth = &Vars::authCubit();
    services.call = &Vars::callCubit();
    services.initConnectivity = [] { return Vars::voipCubit().initConnectivity(); };
    services.disposeConnectivity = [] { Vars::voipCubit().disposeConnectivity(); };
    services.initRealtime = [] { return Vars::chatCubit().initCentrifuge(); };
    services.canShowCallScreen = [](bool value) { Vars::callCubit().canShowCallScreen(value); };
    services.syncWindowBackground = [](std::optional<bool> isDarkMode) -> QCoro::Task<void> {
        syncDesktopWindowBackground(isDarkMode);
        co_return;
    };
    services.appearance = std::make_shared<AppearancePortal>();
    if (DotEnv::instance().isInitialized()) {
        const QString apiUrl = DotEnv::instance().get(QStringLiteral("API_URL"));
        if (!apiUrl.isEmpty()) {
            services.localesUrl = apiUrl + QStringLiteral("/getLocales");
        }
    }
    return services;
}

QWidget *buildRootApp() {
    return new RootApp(RootAppServices::fromRegistry());
}

Locale RootApp::resolveLocale(const std::optional<Locale> &wanted, const Locale &device,
                              const QList<Locale> &supported) {
    const Locale preferred = (wanted && !wanted->isEmpty() ? *wanted : device).canonical();
    for (const Locale &candidate : supported) {
        if (candidate == preferred) {
            return candidate;
        }
    }
    for (const Locale &candidate : supported) {
        if (candidate.languageCode == preferred.languageCode) {
            return candidate;
        }
    }
    // An unsupported language reads in English rather than in whatever comes first.
    return kEnglishUnitedStates;
}

RootApp::RootApp(RootAppServices services, QWidget *parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("rootApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (services_.appConfiguration) {
        seen_ = services_.appConfiguration->state();
        configurationView_ = new RepaintScheduler(this, [this] { onConfigurationChanged(); });
        configurationView_->follow(services_.appConfiguration.data());
    }
    ThemeManager &themes = ThemeManager::instance();
    themes.setThemeMode(ThemeManager::modeFor(seen_.isDarkMode));
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr) {
        themes.apply();
    }

    if (services_.localesUrl) {
        Localizations::instance().setDelegate(std::make_shared<TranslationsDelegate>(
            *services_.localesUrl, TranslationsDelegate::kDefaultTimeToLive, supportedLocales(), LocalesRoot{}));
    } else {
        LoggerRepository::instance().warning(
            QStringLiteral("App: no API_URL configured; showing the bundled translations only"));
    }
    applyLocale(seen_);
    connect(&Localizations::instance(), &Localizations::changed, this, &RootApp::updateTitle);

    if (services_.appearance) {
        connect(services_.appearance.get(), &AppearancePortal::brightnessChanged, this,
                &RootApp::onPlatformBrightnessChanged);
        services_.appearance->watch();
    }

    if (services_.router) {
        view_ = new RouterView(*services_.router,
                               services_.screens != nullptr ? *services_.screens : ScreenRegistry::instance(),
                               services_.uiNotifications.data(), this);
        layout->addWidget(view_);
    }
    if (services_.sessionNotices) {
        services_.sessionNotices->startDelivery();  // the view now shows them
    }

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            handleResumed();
        }
    });

    Detached::run(initialize(), QStringLiteral("App.initialize"));
    QPointer<RootApp> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            Detached::run(self->afterFirstFrame(), QStringLiteral("App first frame"));
        }
    });
}

RootApp::~RootApp() {
    if (services_.disposeConnectivity) {
        services_.disposeConnectivity();
    }
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
}

QCoro::Task<void> RootApp::initialize() {
    const auto initConnectivity = services_.initConnectivity;
    const auto initRealtime = services_.initRealtime;
    QString failure;
    try {
        if (initConnectivity) {
            co_await initConnectivity();
        }
        if (initRealtime) {
            co_await initRealtime();
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isNull()) {
        debugPrint(QStringLiteral("App.initialize: initCentrifuge failed (non-fatal): ") + failure);
    }
}

QCoro::Task<void> RootApp::afterFirstFrame() {
    QPointer<RootApp> self(this);
    if (services_.appearance) {
        std::shared_ptr<AppearancePortal> appearance = services_.appearance;
        const Brightness platform = co_await appearance->readBrightness();
        if (!self) {
            co_return;
        }
        ThemeManager::instance().setPlatformBrightness(platform);
    }
    updateTitle();
    if (AppConfigurationCubit *configuration = services_.appConfiguration) {
        // The first start fixes the theme from the desktop's preference.
        if (!configuration->state().isDarkMode) {
            configuration->updateDarkMode(ThemeManager::instance().platformBrightness() == Brightness::dark);
        }
        syncWindowBackground(configuration->state().isDarkMode);
        if (!configuration->state().languageCode) {
            const Locale device = deviceLocale();
            configuration->bootstrapLanguageFromDevice(device.isEmpty() ? kEnglishUnitedStates : device);
        }
        // The theme and language just fixed are in place before the first frame counts as done.
        configurationView_->flush();
    }
    Q_EMIT firstFrameDone();
}

void RootApp::onConfigurationChanged() {
    if (!services_.appConfiguration) {
        return;
    }
    const AppConfigurationState previous = std::exchange(seen_, services_.appConfiguration->state());
    if (previous.isDarkMode != seen_.isDarkMode) {
        ThemeManager::instance().setThemeMode(ThemeManager::modeFor(seen_.isDarkMode));
        syncWindowBackground(seen_.isDarkMode);
    }
    if (appLocale(previous) != appLocale(seen_)) {
        applyLocale(seen_);
    }
}

void RootApp::onPlatformBrightnessChanged(Brightness brightness) {
    ThemeManager::instance().setPlatformBrightness(brightness);
    // Only a theme that follows the desktop changes with it.
    if (!seen_.isDarkMode) {
        syncWindowBackground(std::nullopt);
    }
}

void RootApp::applyLocale(const AppConfigurationState &state) {
    Localizations::instance().setLocale(resolveLocale(appLocale(state), deviceLocale(), supportedLocales()));
}

void RootApp::syncWindowBackground(const std::optional<bool> &isDarkMode) {
    if (services_.syncWindowBackground) {
        Detached::run(services_.syncWindowBackground(isDarkMode), QStringLiteral("Window background"));
    }
}

void RootApp::updateTitle() {
    if (QWidget *top = window(); top != nullptr && top != this) {
        top->setWindowTitle(::tr(QStringLiteral("appName")));
    }
}

Locale RootApp::deviceLocale() const {
    return services_.deviceLocale ? services_.deviceLocale() : Locale::fromQLocale(QLocale::system());
}

void RootApp::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QWidget *top = window();
    if (top != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = top;
        if (top != nullptr && top != this) {
            top->installEventFilter(this);
        }
    }
}

bool RootApp::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Hide) {
        handleHidden();  // closing the window hides it: the application is in the background
    }
    return QWidget::eventFilter(watched, event);
}

void RootApp::handleResumed() {
    if (Cubit<CallState> *call = services_.call) {
        LoggerRepository::instance().debug(QStringLiteral("App is in foreground"));
        call->emit(call->state().with([](CallState &s) { s.appState = QStringLiteral("foreground"); }));
    }
    restoreCallUiIfNeeded();
}

void RootApp::handleHidden() {
    if (Cubit<CallState> *call = services_.call) {
        LoggerRepository::instance().debug(QStringLiteral("App is in background"));
        call->emit(call->state().with([](CallState &s) { s.appState = QStringLiteral("background"); }));
    }
}

void RootApp::restoreCallUiIfNeeded() {
    if (!services_.auth || !services_.auth->state().isLoggedIn || !services_.call) {
        return;
    }
    const CallState &state = services_.call->state();
    if (!state.ongoingCall || !isLiveStatus(state.ongoingCall->callStatus)) {
        return;
    }
    const std::optional<QString> path =
        services_.router ? std::optional<QString>(services_.router->location()) : std::nullopt;
    if (path == RoutePaths::root) {
        return;  // the splash is still deciding, a live call included
    }
    if (state.showCallScreen && path == RoutePaths::call) {
        return;
    }
    if (services_.canShowCallScreen) {
        services_.canShowCallScreen(true);
    }
    if (services_.router && path != RoutePaths::call) {
        Detached::run(navigateToInCallScreen(*services_.router), QStringLiteral("Restoring the call screen"));
    }
}
