/*
 * Builds the fixture for the message-action tests. SetUp adds three conversations to the fake
 * backend, fills the first with agent messages, then activates the chat engine and selects that
 * conversation. openScreen must run before any use of screen: it wires the screen to the engine
 * and waits until messages are loaded and the list sits at its bottom. TearDown destroys the
 * screen before the chat fixture goes away.
 */
#pragma once

#include <QApplication>
#include <QTest>

#include "blocs/chat/message_list_model.h"
#include "chat_fixture.h"
#include "screens/conversation/conversation_screen.h"
#include "ui/conversation/message_list_view.h"
#include "ui/message_actions/message_actions.h"

namespace message_actions_test {

using namespace chat_test;

// The conversation screen over the chat engine, the fake backend and the fake real-time
// server, with one conversation of `threadSize` agent messages open.
class ScreenTest : public ChatTest {
protected:
    // Conversations and messages are placed on the backend before activate() and select(), so the
    // first load already finds all of them.
    void SetUp() override {
        ChatTest::SetUp();
        conversation = addConversation(QStringLiteral("Support"));
        billing = addConversation(QStringLiteral("Billing"));
        sales = addConversation(QStringLiteral("Sales desk"), true);
        // i runs 0 to 44, so ids.last() is the newest message, "message 44".
        for (int i = 0; i < threadSize; ++i) {
            ids.append(backend.addAgentMessage(conversation, agentId, QStringLiteral("message %1").arg(i)));
        }
        activate();
        select(conversation);
    }

    void TearDown() override {
        // The screen holds a raw pointer to the cubit through services.chat, so it has to go
        // before ChatTest::TearDown releases the engine.
        screen.reset();
        ChatTest::TearDown();
    }

    void openScreen() {
        ConversationServices services;
        services.chat = cubit.get();
        // The client id is read through a lambda each time it is needed, not copied into the
        // services, so a later change to clientId still reaches the screen.
        services.clientId = [this]() -> std::optional<qint64> { return clientId; };
        services.logger = &LoggerRepository::instance();
        screen = std::make_unique<ConversationScreen>(services);
        screen->resize(900, 700);
        screen->show();
        // With 45 messages this waits for 30 rows, so tests should pick recent messages such as
        // ids.last() and ids[size - 2].
        ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() >= std::min(threadSize, 30); }));
        ASSERT_TRUE(waitUntil([&] { return screen->listView()->isAtBottom(); }));
    }

    GetChatMessagesItem loaded(qint64 id) const {
        const std::optional<int> row = screen->model()->rowOf(MessageId::fromNumber(id));
        EXPECT_TRUE(row.has_value()) << "message " << id << " is not loaded";
        // When the id is not loaded, the failure is recorded and row 0 is returned, so the test
        // goes on and its later checks fail visibly instead of crashing.
        return screen->model()->messageAt(row.value_or(0));
    }

    int threadSize = 45;
    qint64 conversation = 0;
    qint64 billing = 0;
    qint64 sales = 0;
    QList<qint64> ids;  // oldest first
    std::unique_ptr<ConversationScreen> screen;
};

}  // namespace message_actions_test
