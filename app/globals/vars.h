#pragma once

#include <QCoro/QCoroTask>

class AppConfigurationCubit;
class AppRouter;
class AuthCubit;
class AuthRepository;
class AuthTokenStore;
struct DesktopSlots;
class CallCubit;
class ChatCubit;
class DesktopIncomingCallAlert;
class DesktopPushTokenManager;
class DeviceInfoService;
class LocalNotificationManager;
class LocalesStore;
class LoggerRepository;
class SessionNotices;
class ScreenRegistry;
class ThemeManager;
class UiNotificationCubit;
class VoipCubit;
class WindowControls;

// The registry of long-lived services and state holders. Each entry is built on its
// first read and kept for the life of the process.
class Vars {
public:
    // Loads ".env", probes the keychain mode and installs the HTTP client's token hooks.
    static QCoro::Task<void> init();

    // The application's router; a navigation to a signed-in page asks authCubit.
    static AppRouter &router();
    static LoggerRepository &loggerRepository();
    static AuthRepository &authRepository();
    static UiNotificationCubit &uiNotificationCubit();
    static SessionNotices &sessionNotices();
    // The session's tokens in the secure store; start-up loads them before authCubit is read.
    static AuthTokenStore &authTokenStore();

    // Persisted state holders: read them only after start-up's first tier has opened the
    // persisted-state store (and loaded the session's tokens).
    static AuthCubit &authCubit();
    // Pushes a stored base-URL override into the HTTP client when it is built.
    static AppConfigurationCubit &appConfigurationCubit();
    static CallCubit &callCubit();
    static VoipCubit &voipCubit();
    static ChatCubit &chatCubit();
    // The desktop notifications; a click on a chat notification selects its conversation
    // in chatCubit.
    static LocalNotificationManager &localNotificationManager();
    // The incoming-call alert the call engine rings through; the window side registers
    // the dialog's presenter on it.
    static DesktopIncomingCallAlert &incomingCallAlert();

    // The main window as the logic sees it; the UI registers the real one at start (the
    // registry does not own it). Without one, the window is never focused.
    static WindowControls &windowControls();
    static void setWindowControls(WindowControls *controls);
    // Keeps this device's reachability token registered while a client is signed in.
    static DesktopPushTokenManager &desktopPushTokenManager();
    // The installation's device id and the machine's description.
    static DeviceInfoService &deviceInfoService();

    // The translations' locale list and its file cache.
    static LocalesStore &localesStore();

    // Services of the UI layer, owned here but defined by the UI library (vars_ui.cpp), so
    // the logic never links a widget through them: who builds each route's screen, and
    // the active theme.
    static ScreenRegistry &screenRegistry();
    static ThemeManager &themeManager();
    // The desktop's window, tray item and settings dialog builder (UI as well).
    static DesktopSlots &desktopSlots();
};
