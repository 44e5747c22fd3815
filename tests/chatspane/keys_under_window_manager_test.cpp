// Where typed keys go around the dialogs of a conversation, on a real X server under a real
// window manager, with the keys pressed on the server as a keyboard presses them: the window
// manager, not the program, decides which window is active once a dialog goes or comes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

#include "chat_fixture.h"
#include "data/logger/logger_repository.h"
#include "localization/translations.h"
#include "screens/chats/chats_desktop_pane.h"
#include "test_main_setup.h"
#include "ui/chats/message_input_bar.h"
#include "ui/common/dialog_keyboard_return.h"
#include "ui/conversation/message_list_view.h"
#include "ui/message_actions/message_actions.h"
#include "ui/message_actions/message_context_menu.h"
#include "ui/remote_control/accessibility_disclosure_screen.h"
#include "ui/remote_control/remote_control_consent_dialog.h"
#include "ui/remote_control/remote_control_prompts_host.h"
#include "utils/assets.h"
#include "window_manager.h"

namespace {

using namespace chat_test;

const testing_support::MainSetupChange setup([](testing_support::MainSetup &s) {
    s.afterApplication = [] {
        QStandardPaths::setTestModeEnabled(true);  // never the user's own folders
        Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
        FallbackTranslations::preload();
    };
});

// The chats pane with one conversation open (an agent's question and the client's answer),
// its composer holding the keys, under matchbox-window-manager.
class KeysUnderWindowManagerTest : public ChatTest {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(windowManager.start(&error)) << error.toStdString();
        ChatTest::SetUp();
        const qint64 support = addConversation(QStringLiteral("Support"), true);
        const qint64 question = backend.addAgentMessage(support, agentId, QStringLiteral("How can we help?"));
        FakeMessage own = backend.store().messages.value(question);
        own.id = question + 500;
        own.senderAgentId.reset();
        own.senderClientId = clientId;
        own.content = QStringLiteral("My parcel never came");
        own.createdAt = own.createdAt.addSecs(1);
        backend.store().messages.insert(own.id, own);
        ownId = own.id;

        ConversationServices services;
        services.chat = cubit.get();
        services.clientId = [this]() -> std::optional<qint64> { return clientId; };
        services.logger = &LoggerRepository::instance();
        pane = std::make_unique<ChatsDesktopPane>(services);
        pane->resize(1000, 700);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        ASSERT_TRUE(waitUntil([&] { return pane->listModel()->rowCount() > 0; }));
        select(support);
        ASSERT_TRUE(waitUntil(
            [&] { return pane->conversationScreen() && pane->conversationScreen()->model()->rowCount() == 2; }));
        bar = qobject_cast<MessageInputBar *>(pane->conversationScreen()->composer());
        ASSERT_NE(bar, nullptr);
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        bar->field()->setFocus();
        ASSERT_TRUE(waitUntil([&] { return bar->field()->hasFocus(); }));
    }

    void TearDown() override {
        pane.reset();
        ChatTest::TearDown();
        windowManager.stop();
    }

    GetChatMessagesItem ownMessage() const {
        ConversationScreen *screen = pane->conversationScreen();
        return screen->model()->messageAt(screen->model()->rowOf(MessageId::fromNumber(ownId)).value_or(0));
    }

    // Types on the X server and waits for the composer to show it.
    ::testing::AssertionResult typesIntoTheComposer(const QString &typed) {
        const QString before = bar->text();
        x11_input::type(typed);
        if (waitUntil([&] { return bar->text() == before + typed; })) {
            return ::testing::AssertionSuccess();
        }
        QWidget *focused = QApplication::focusWidget();
        return ::testing::AssertionFailure()
               << "the composer holds \"" << bar->text().toStdString() << "\"; the keys went to "
               << (focused ? focused->metaObject()->className() : "nowhere") << " in "
               << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                                : "no active window");
    }

    WindowManager windowManager;
    DialogKeyboardReturn keyboardReturn;  // as the application installs it
    std::unique_ptr<ChatsDesktopPane> pane;
    MessageInputBar *bar = nullptr;
    qint64 ownId = 0;
};

// The delete question asked from the message's menu, opened with a right click on the
// message as a user opens it, and answered from the keyboard: whatever the answer, what is
// typed next lands in the composer that had the keys before the click.
TEST_F(KeysUnderWindowManagerTest, afterTheDeleteQuestionTypingGoesOnInTheComposer) {
    ASSERT_TRUE(typesIntoTheComposer(QStringLiteral("hello")));
    ConversationScreen *screen = pane->conversationScreen();
    MessageListView *list = screen->listView();
    const struct {
        const char *name;
        const char *key;
    } cases[] = {{"Escape", "Escape"}, {"Enter, which keeps the message", "Return"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int row = screen->model()->rowOf(MessageId::fromNumber(ownId)).value_or(-1);
        ASSERT_GE(row, 0);
        x11_input::click(list->viewport()->mapToGlobal(list->rowRect(row).center()), 3);
        MessageContextMenu *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            menu = screen->findChild<MessageContextMenu *>();
            return menu != nullptr && menu->isVisible();
        })) << "the right click opened no menu";
        MessageMenuRow *remove = menu->rowFor(MessageAction::remove);
        ASSERT_NE(remove, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        x11_input::click(remove->mapToGlobal(remove->rect().center()));
        QPointer<QMessageBox> box;
        ASSERT_TRUE(waitUntil([&] {
            box = qobject_cast<QMessageBox *>(QApplication::activeWindow());
            return box != nullptr;
        })) << "the question did not take the keys";
        x11_input::press(c.key);
        ASSERT_TRUE(waitUntil([&] { return box.isNull() || !box->isVisible(); }));
        EXPECT_TRUE(typesIntoTheComposer(QStringLiteral("pdf")));
    }
    EXPECT_EQ(backend.countOf(QStringLiteral("/deleteChatMessage")), 0);
}

// The agent's request to control the computer comes while the client types: it takes the
// keys at once, so Escape refuses it without a click into it, and the typing goes on.
TEST_F(KeysUnderWindowManagerTest, theRemoteControlRequestTakesTheKeysAndEscapeRefusesIt) {
    ASSERT_TRUE(typesIntoTheComposer(QStringLiteral("hello")));
    RemoteControlPromptsHost host([this] { return pane.get(); });
    std::optional<bool> answer;
    auto ask = [](RemoteControlPromptsHost &asked, std::optional<bool> &out) -> QCoro::Task<void> {
        out = co_await asked.askConsent(QStringLiteral("Agnes"));
    };
    ask(host, answer);
    auto *dialog = pane->findChild<RemoteControlConsentDialog *>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }))
        << "the request opened without the keys";
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(dialog->proceedButton()));
    x11_input::press("Escape");
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << "Escape did not reach the request";
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(typesIntoTheComposer(QStringLiteral("pdf")));
}

}  // namespace
