// Renders the signed-in layout offscreen, in both themes with the sidebar open and
// collapsed, during a call, and saves PNGs to the folder given (default: the current one).
//   layout_screenshots [FOLDER]

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "event_loop.h"
#include "layouts/chats_placeholder_pane.h"
#include "layouts/desktop_layout.h"
#include "localization/translations.h"
#include "router/app_router.h"
#include "themes/theme_manager.h"
#include "utils/assets.h"

int main(int argc, char **argv) {
    // Uses the offscreen platform only when none is set, so the PNGs render without a display
    // while an explicit choice still wins. It must be set before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The folder is not created, and the results of save() are ignored, so a missing folder only
    // yields no files.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
    FallbackTranslations::preload();

    AuthState signedIn;
    signedIn.isLoggedIn = true;
    signedIn.clientName = QStringLiteral("Client Demo");
    Cubit<AuthState> auth(signedIn);
    GetChatItemFields conversation;
    conversation.id = 1;
    conversation.unreadCount = 3;
    ChatState chats;
    chats.conversations = ConversationMap::fromList({GetChatItem(conversation)});
    Cubit<ChatState> chat(chats);
    AppCallData call;
    call.state = QStringLiteral("incoming");
    call.uuid = QStringLiteral("demo");
    call.callStatus = CallStatus::connected;
    call.caller_name = QStringLiteral("Agent Demo");
    CallState callState;
    callState.ongoingCall = call;
    Cubit<CallState> calls(callState);
    AppRouter router;
    // Always answers signed in, since the auth state here never changes.
    router.setSignedInQuery([] { return true; });
    router.go(RoutePaths::chats);

    // Each theme is applied before a new layout is built, so every widget is created under that
    // theme.
    for (const bool dark : {false, true}) {
        ThemeManager::instance().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::instance().apply();
        DesktopLayoutServices services;
        services.router = &router;
        services.auth = &auth;
        services.chat = &chat;
        services.call = &calls;
        // Microphone denied and first-run flag already set, so no setup dialog covers the shots.
        services.permissions = PermissionsPort{
            []() -> QCoro::Task<bool> { co_return false; }, []() -> QCoro::Task<bool> { co_return false; },
            []() -> QCoro::Task<bool> { co_return true; }, []() -> QCoro::Task<void> { co_return; }};
        DesktopLayout layout(new ChatsPlaceholderPane, services);
        layout.resize(1280, 800);
        layout.show();
        // Lets queued refreshes and coroutines run before the first grab. The longer wait after
        // collapsing lets the sidebar animation finish.
        testing_support::spin(std::chrono::milliseconds(200));
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        layout.grab().save(folder.filePath(QStringLiteral("desktop-%1-open.png").arg(theme)));
        layout.toggleCollapsed();
        testing_support::spin(std::chrono::milliseconds(400));
        layout.grab().save(folder.filePath(QStringLiteral("desktop-%1-collapsed.png").arg(theme)));
    }
    // No app.exec(): events run only inside spin().
    return 0;
}
