#include "globals/vars.h"

#include <QCoreApplication>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_chat_session.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/auth_token_hooks.h"
#include "blocs/auth/auth_token_store.h"
#include "blocs/auth/secure_kv_values.h"
#include "blocs/call/call_cubit.h"
#include "blocs/chat/chat_backend.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/uiNotification/session_notices.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "blocs/voip/audio_bridge_voice.h"
#include "blocs/voip/auth_repository_call_backend.h"
#include "blocs/voip/call_session_reset.h"
#include "blocs/voip/connectivity_source.h"
#include "blocs/voip/realtime_call_status_channel.h"
#include "blocs/voip/screen_share/screen_share_engine.h"
#include "blocs/voip/screen_share/video_room_share_publisher.h"
#include "blocs/voip/voip_call_event_sink.h"
#include "blocs/voip/voip_cubit.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "data/preferences/preferences_store.h"
#include "data/push/desktop_push_token_manager.h"
#include "data/secure/device_info_service.h"
#include "data/secure/mac_keychain_mode.h"
#include "data/secure/secure_kv_storage.h"
#include "engine/debug_print.h"
#include "localization/locales_store.h"
#include "localization/localizations.h"
#include "platform/call_alert/desktop_incoming_call_alert.h"
#include "platform/call_alert/gst_ringtone_player.h"
#include "platform/desktop/desktop_chat_ports.h"
#include "platform/desktop/window_controls.h"
#include "platform/notifications/chat_notification_poster.h"
#include "platform/notifications/local_notification_manager.h"
#include "platform/screen_capture/desktop_capturer.h"
#include "platform/screen_capture/screen_source_picker.h"
#include "relvane/capture/audio_capture_device.h"
#include "relvane/webrtc/peer_connection.h"
#include "remote_control/consent/input_permission.h"
#include "remote_control/consent/remote_control_backend.h"
#include "remote_control/consent/remote_control_consent.h"
#include "remote_control/consent/remote_control_prompts.h"
#include "remote_control/remote_control_gate.h"
#include "remote_control/remote_control_handler.h"
#include "remote_control/shared_area.h"
#include "remote_control/text_room/text_room_transport.h"
#include "router/app_navigation.h"
#include "router/app_router.h"
#include "tactora.h"
#include "utils/assets.h"
#include "utils/dot_env.h"

// Entries are never destroyed: they live as long as the process, and work still in
// flight at exit may refer to them.

namespace {

SecureValues &sharedSecureValues() {
    static auto *values = new SecureKvValues(SecureKvStorage::instance());
    return *values;
}

// Forwards to the window the UI registered, so that holders built before the UI's
// registration see the real window; before it, never focused and focusing does nothing.
class RegisteredWindow final : public WindowControls {
public:
    void focus() override {
        if (target != nullptr) {
            target->focus();
        }
    }
    bool isFocused() const override { return target != nullptr && target->isFocused(); }

    WindowControls *target = nullptr;
};

RegisteredWindow &registeredWindow() {
    static RegisteredWindow window;
    return window;
}

}  // namespace

QCoro::Task<void> Vars::init() {
    try {
        DotEnv::instance().load(QStringLiteral(".env"));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("Vars.init: failed to load .env (continuing): ") + QString::fromUtf8(e.what()));
    }
    // Without a usable keyring nothing of the session can be kept: the user hears it once.
    auto keyringFailed = [](const SecureStorageException &) {
        Vars::sessionNotices().post(SessionNotices::kKeyringUnavailable);
    };
    // A secure store keeps the keychain mode it saw when built, so probe first.
    co_await MacKeychainMode::detect(keyringFailed);
    SecureKvStorage::instance().setFailureListener(keyringFailed);
    AuthTokenHooks::install(DioClient::instance(), []() -> AuthCubit & { return Vars::authCubit(); });
    co_return;
}

AppRouter &Vars::router() {
    // The sign-in query reads the sign-in state only when a navigation asks.
    static AppRouter *router = createRouter([] { return Vars::authCubit().state().isLoggedIn; }).release();
    return *router;
}

LoggerRepository &Vars::loggerRepository() {
    return LoggerRepository::instance();
}

AuthRepository &Vars::authRepository() {
    static auto *repository = new AuthRepository(DioClient::instance(), loggerRepository());
    return *repository;
}

UiNotificationCubit &Vars::uiNotificationCubit() {
    static auto *cubit = new UiNotificationCubit();
    return *cubit;
}

SessionNotices &Vars::sessionNotices() {
    static auto *notices = new SessionNotices(uiNotificationCubit(), [](const QString &key) { return ::tr(key); });
    return *notices;
}

AuthTokenStore &Vars::authTokenStore() {
    static auto *store = new AuthTokenStore(sharedSecureValues(), loggerRepository());
    return *store;
}

AuthCubit &Vars::authCubit() {
    static auto *cubit = [] {
        auto *built = new AuthCubit(AuthCubit::Services{authRepository(), loggerRepository(), uiNotificationCubit(),
                                                        authTokenStore(), sharedSecureValues()});
        built->setSignOutHooks(AuthCubit::SignOutHooks{
            [] { return endCallStateForSignOut(Vars::voipCubit(), Vars::callCubit()); },
            [] { showSignInPage(Vars::router()); },
        });
        return built;
    }();
    return *cubit;
}

AppConfigurationCubit &Vars::appConfigurationCubit() {
    static auto *cubit = new AppConfigurationCubit(authRepository());
    return *cubit;
}

CallCubit &Vars::callCubit() {
    static auto *cubit =
        new CallCubit(authRepository(), loggerRepository(), [] { return Vars::deviceInfoService().getDeviceId(); });
    return *cubit;
}

VoipCubit &Vars::voipCubit() {
    static VoipCubit *cubit = [] {
        // The engine is built with the sign-in state and the call state.
        authCubit();
        callCubit();
        const auto isLoggedIn = [] { return Vars::authCubit().state().isLoggedIn; };
        static auto *backend = new AuthRepositoryCallBackend(authRepository(), callCubit());
        // Remote control: one handler for the process, run only through the gate, which
        // the consent opens and the share's end, the hang-up and sign-out close.
        static auto *remoteHandler = new RemoteControlHandler(Tactora::instance());
        static auto *remoteGate = new RemoteControlGate(*remoteHandler);
        static auto *remoteBackend = new AuthRepositoryRemoteControlBackend(authRepository());
        static auto *inputPermission = new TactoraInputPermission(Tactora::instance());
        // Set up by the screen share beside its video, and torn down with it.
        static auto *shareDataChannel = new TextRoomTransport(*remoteHandler, *remoteGate);
        RemoteControlConsent::Services consentServices;
        consentServices.backend = remoteBackend;
        consentServices.gate = remoteGate;
        consentServices.permission = inputPermission;
        consentServices.prompts = [] { return RemoteControlPrompts::installed(); };
        consentServices.ongoingCall = [] { return Vars::callCubit().state().ongoingCall; };
        consentServices.toggleScreenSharing = [] { return Vars::voipCubit().toggleScreenSharing(); };
        consentServices.info = [](const QString &line) { loggerRepository().info(line); };
        consentServices.error = [](const QString &line) { loggerRepository().error(line); };
        static auto *remoteControl = new RemoteControlConsent(std::move(consentServices));
        QObject::connect(&authCubit(), &AuthCubit::stateChanged, remoteGate, [] {
            if (!Vars::authCubit().state().isLoggedIn) {
                remoteControl->stop(QStringLiteral("the client signed out"));
            }
        });
        AudioBridgeVoice::Options voiceOptions;
        voiceOptions.hasMicrophone = [] { return relvane::preferredAudioCaptureDevice().has_value(); };
        // Display captures go through the desktop capturer (a screen's region, or one window).
        voiceOptions.engine = [] {
            std::shared_ptr<relvane::WebRtcEngine> engine = relvane::WebRtcEngine::createDefault();
            engine->mediaDevices().setDisplaySourceResolver(
                [](const QString &id) { return DesktopCapturer::instance().pipelineFor(id); });
            // A microphone when there is one, else what the machine has (an output's monitor).
            engine->mediaDevices().setMicrophoneSourceResolver(
                [default_ = engine->mediaDevices().settings().microphone] {
                    const std::optional<relvane::AudioCaptureDevice> device = relvane::preferredAudioCaptureDevice();
                    if (!device) {
                        return default_;
                    }
                    loggerRepository().info(
                        QStringLiteral("call microphone: %1%2")
                            .arg(device->description,
                                 device->monitor ? QStringLiteral(" (the monitor of an output)") : QString()));
                    return relvane::audioCaptureSource(*device);
                });
            return engine;
        };
        static auto *voice = new AudioBridgeVoice(voiceOptions);
        static auto *screenShare = new ScreenShareEngine(ScreenShareEngine::Services{
            &callCubit(),
            voice,
            [] { return voice->session(); },
            [](relvane::JanusSession *session) {
                return VideoRoomSharePublisher::attach(
                    session, voice->client(), ScreenSourcePicker::chooser(),
                    [](const relvane::DesktopSource &source) { return DesktopCapturer::instance().describe(source); });
            },
            shareDataChannel,
            [] { return static_cast<QObject *>(QCoreApplication::instance()); },
            [](QString callId, QString reason) {
                return authRepository().remoteControlEnded(std::move(callId), std::move(reason));
            },
            [](const QString &message) { debugPrint(QStringLiteral("[VoipCubit] ") + message); },
            [](const QString &message) { loggerRepository().error(message); },
        });
        static auto *channel = new RealtimeCallStatusChannel(RealtimeCallStatusChannel::Services{
            isLoggedIn,
            [] { return authRepository().getChatServiceHost(); },
            [] { return authRepository().getChatConnectToken(); },
            [](QString name) { return authRepository().getChatSubscriptionToken(std::move(name)); },
            [](const QString &message) { debugPrint(QStringLiteral("[VoipCubit] ") + message); },
            [](const QString &message) { loggerRepository().error(message); },
        });
        VoipCubit::Services services;
        services.callCubit = &callCubit();
        services.backend = backend;
        services.deviceId = [] { return deviceInfoService().getDeviceId(); };
        services.isLoggedIn = isLoggedIn;
        services.logger = &loggerRepository();
        services.voice = voice;
        services.channel = channel;
        services.remoteControl = remoteControl;
        services.screenShare = screenShare;
        services.alert = &incomingCallAlert();
        services.currentPath = [] { return router().location(); };
        services.go = [](const QString &location) { router().go(location); };
        services.tellUser = [](const QString &key) { uiNotificationCubit().notify(QStringLiteral("error"), tr(key)); };
        services.translate = [](const QString &key) { return tr(key); };
        services.connectivity = ConnectivitySource::system();
        // Positions land on what is shared, read at each command.
        remoteHandler->setAreaSource([share = services.screenShare]() -> std::optional<QRectF> {
            static const SharedArea area(SharedArea::x11());
            return share != nullptr ? area.of(share->sharedSource()) : std::nullopt;
        });
        return new VoipCubit(std::move(services));
    }();
    return *cubit;
}

ChatCubit &Vars::chatCubit() {
    static ChatCubit *cubit = [] {
        static auto *backend = new AuthRepositoryChatBackend(authRepository());
        static auto *session = new AuthChatSession(authCubit());
        static auto *focus = new DesktopWindowFocus(windowControls());
        static auto *notifications = new LocalChatNotificationPoster(localNotificationManager());
        static auto *calls = new VoipCallEventSink(voipCubit(), callCubit());
        return new ChatCubit(
            ChatCubit::Services{*backend, *session, loggerRepository(), *focus, *notifications, calls});
    }();
    return *cubit;
}

LocalNotificationManager &Vars::localNotificationManager() {
    static auto *manager = new LocalNotificationManager(
        loggerRepository(),
        LocalNotificationManager::Hooks{
            [] { Vars::windowControls().focus(); },
            // Read when a notification is clicked, so building the manager builds no chat engine.
            [](qint64 conversationId) { return Vars::chatCubit().selectConversationById(conversationId); },
            {},
        });
    return *manager;
}

DesktopIncomingCallAlert &Vars::incomingCallAlert() {
    static auto *alert = [] {
        const auto warn = [](const QString &message) { loggerRepository().warning(message); };
        DesktopIncomingCallAlert::Services services;
        services.focusWindow = [] { Vars::windowControls().focus(); };
        services.makePlayer = [warn]() -> std::unique_ptr<RingtonePlayer> {
            return std::make_unique<GstRingtonePlayer>(warn);
        };
        services.ringtoneFile = Assets::path(QStringLiteral("assets/ringtone.ogg"));
        services.showNotification = [](QString callId, QString callerName) {
            return Vars::localNotificationManager().showIncomingCallNotification(std::move(callId),
                                                                                 std::move(callerName));
        };
        services.cancelNotification = [] { return Vars::localNotificationManager().cancelNotification(); };
        services.ringingCall = []() -> std::optional<AppCallData> {
            const VoipCallState &phase = Vars::voipCubit().state().callState;
            return phase.phase() == VoipCallState::Phase::ringing ? phase.call() : std::nullopt;
        };
        services.warn = warn;
        return new DesktopIncomingCallAlert(std::move(services));
    }();
    return *alert;
}

WindowControls &Vars::windowControls() {
    return registeredWindow();
}

void Vars::setWindowControls(WindowControls *controls) {
    registeredWindow().target = controls;
}

DesktopPushTokenManager &Vars::desktopPushTokenManager() {
    static auto *manager = new DesktopPushTokenManager(DesktopPushTokenManager::Services{
        [] { return Vars::deviceInfoService().getDeviceId(); },
        PreferencesStore::system(),
    });
    return *manager;
}

DeviceInfoService &Vars::deviceInfoService() {
    static auto *service = new DeviceInfoService();
    return *service;
}

LocalesStore &Vars::localesStore() {
    static auto *store = new LocalesStore();
    return *store;
}
