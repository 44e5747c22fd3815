#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "blocs/appConfiguration/app_configuration_state.h"
#include "blocs/auth/auth_state.h"
#include "blocs/call/call_state.h"
#include "core/cubit.h"
#include "localization/locale.h"
#include "themes/app_theme.h"

class AppConfigurationCubit;
class AppRouter;
class AppearancePortal;
class RepaintScheduler;
class RouterView;
class ScreenRegistry;
class SessionNotices;
class UiNotificationCubit;

// What the root application works with. The registry's instances in the running
// application (fromRegistry); tests hand in their own. Unset functions are skipped.
struct RootAppServices {
    QPointer<AppRouter> router;
    const ScreenRegistry *screens = nullptr;  // default: the application's table
    QPointer<AppConfigurationCubit> appConfiguration;
    QPointer<UiNotificationCubit> uiNotifications;
    QPointer<SessionNotices> sessionNotices;  // delivered once the view listens for notifications
    QPointer<Cubit<AuthState>> auth;
    QPointer<Cubit<CallState>> call;
    std::function<void(bool)> canShowCallScreen;
    std::function<QCoro::Task<void>()> initConnectivity;  // the call engine's connectivity watch
    std::function<void()> disposeConnectivity;
    std::function<QCoro::Task<void>()> initRealtime;  // the chat engine's real-time connection
    std::function<QCoro::Task<void>(std::optional<bool> isDarkMode)> syncWindowBackground;
    std::shared_ptr<AppearancePortal> appearance;  // none: the desktop counts as light
    std::function<Locale()> deviceLocale;          // none: the system's
    std::optional<QString> localesUrl;             // "API_URL" + "/getLocales"; none without ".env"

    static RootAppServices fromRegistry();
};

// The application once start-up has ended: the router's view inside the outermost
// shell, following the app configuration (theme, language), starting the connectivity
// watch and the chat connection, and reacting to the window going to the background
// and coming back.
class RootApp : public QWidget {
    Q_OBJECT
public:
    explicit RootApp(RootAppServices services, QWidget *parent = nullptr);
    ~RootApp() override;

    RouterView *routerView() const { return view_; }

    // The application came to the foreground / went to the background.
    void handleResumed();
    void handleHidden();
    // Brings a live call's screen back unless it is already shown.
    void restoreCallUiIfNeeded();

    // The locale the tables are loaded for: the configured one, else the device's, matched
    // against the supported locales (same language when the country is not supported).
    static Locale resolveLocale(const std::optional<Locale> &wanted, const Locale &device,
                                const QList<Locale> &supported);

Q_SIGNALS:
    // The steps after the first frame have run (dark mode and language fixed).
    void firstFrameDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> initialize();
    QCoro::Task<void> afterFirstFrame();
    void onConfigurationChanged();
    void onPlatformBrightnessChanged(Brightness brightness);
    void applyLocale(const AppConfigurationState &state);
    void syncWindowBackground(const std::optional<bool> &isDarkMode);
    void updateTitle();
    Locale deviceLocale() const;

    RootAppServices services_;
    RouterView *view_ = nullptr;
    AppConfigurationState seen_;  // the configuration the last reaction saw
    RepaintScheduler *configurationView_ = nullptr;
    QPointer<QWidget> watchedWindow_;
};

// The root application of the running process, from the registry.
QWidget *buildRootApp();
