#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "blocs/chat/chat_backend.h"
#include "blocs/chat/chat_commands.h"
#include "blocs/chat/chat_context.h"
#include "blocs/chat/chat_ports.h"
#include "blocs/chat/chat_state.h"
#include "blocs/chat/chat_state_ops.h"
#include "completion/completion.h"
#include "core/cubit.h"
#include "core/time_cap.h"
#include "realtime/client.h"
#include "realtime/subscription.h"

class LoggerRepository;
class ChatEvent;
class ChatEventDispatcher;
class ChatPaging;
class ChatSearch;
class ChatSubscriptions;

// The chat engine: the conversations and the open thread of the signed-in client, kept
// live over one real-time connection with a channel per conversation. Commands change
// the state at once where the user expects it (send, mute, pin) and undo it when the
// backend refuses. Signing out resets everything; the next sign-in connects again.
// The cubit holds the state; its parts do the work: the connection and channels, the
// events that arrive on them, the pages, the commands and the search.
class ChatCubit : public Cubit<ChatState> {
    Q_OBJECT
public:
    using Services = ChatServices;
    using Timing = ChatCubitTiming;

    explicit ChatCubit(Services services, Timing timing = {}, QObject *parent = nullptr);
    ~ChatCubit() override;

    void setCallEventSink(CallEventSink *calls) { context_.services().calls = calls; }
    // Set by the conversation screen while it is open.
    bool isChatScreenOpen = false;

    // Cancels the typing timers and stops emitting. The connection stays.
    void close() override;

    static QString getChannel(qint64 conversationId);
    realtime::Client *realtimeClient() const;
    bool hasSubscription(const QString &channel) const;
    bool isWired(const QString &channel) const;

    // Real time.
    QCoro::Task<void> initCentrifuge();
    QCoro::Task<void> activateConversation(qint64 conversationId, bool manageSubscription = false);
    QCoro::Task<void> activateConversations(bool triggerLoading = false);
    QCoro::Task<void> addSubscription(QString channel);
    QCoro::Task<void> addSubscriptionForChats(QList<qint64> conversationIds);
    void handleSubscription(const QString &channel);
    QCoro::Task<void> updatePresenceInfoMap(qint64 conversationId);
    QCoro::Task<void> updatePresenceInfoMapFromConversationIds(QList<qint64> conversationIds);
    void updateActiveParticipantMap(const QString &channel, bool isActive, const QString &type, qint64 userId,
                                    const QString &username);
    QCoro::Task<void> updateConversation(qint64 conversationId);

    // Loading and selection.
    QCoro::Task<ConversationMap> loadConversations(bool triggerLoading);
    QCoro::Task<void> loadMoreConversations();
    QCoro::Task<void> loadMessages();
    void selectConversation(const GetChatItem &conversation);
    QCoro::Task<void> selectConversationById(qint64 conversationId);
    void clearSelectedConversation();
    void setLoadingMoreMessages(bool loading);
    QCoro::Task<void> markMessagesAsRead();
    static QString getChatName(const std::optional<GetChatItem> &conversation);

    // Message commands.
    // Whether the backend took the message; a failure is rolled back and reported as asked.
    QCoro::Task<bool> sendChatMessage(QString content, qint64 conversationId,
                                      std::optional<QList<OutgoingChatFile>> files,
                                      std::optional<qint64> replyToMessageId,
                                      std::optional<QString> caption = std::nullopt,
                                      SendFailureReport report = SendFailureReport::notifyUser);
    QCoro::Task<void> editMessage(std::optional<QString> caption, qint64 messageId, QString content);
    QCoro::Task<void> deleteMessage(GetChatMessagesItem message);
    QCoro::Task<void> reactToMessage(QString emoji, qint64 messageId);
    QCoro::Task<void> forwardMessage(qint64 messageId, QList<qint64> targetConversationIds);
    void updateMessageMedia(qsizetype mediaIndex,
                            const std::function<GetChatMessagesItemMedia(const GetChatMessagesItemMedia &)> &update,
                            const MessageId &messageId);
    // The typing flag of the client in a conversation: the one given, else the selected one.
    QCoro::Task<void> notifyTyping(bool isTyping, std::optional<qint64> conversationId = std::nullopt);

    // Search, mute and pin.
    void openMessageSearch();
    QCoro::Task<void> searchMessages(QString query);
    void searchNavigateNext();
    void searchNavigatePrev();
    void closeMessageSearch();
    QCoro::Task<void> toggleMute(qint64 conversationId);
    QCoro::Task<void> togglePin(qint64 conversationId);

private:
    // The activation running for the current session: the layout's start-up and the
    // chats pane both activate at sign-in, and one load serves both.
    struct ActivationFlight {
        quint64 session = 0;
        bool showsLoading = false;
        Completion<void> done;
    };
    QCoro::Task<void> joinActivation(ActivationFlight flight, bool triggerLoading);
    QCoro::Task<void> runActivation(bool triggerLoading);

    void onSessionChanged();
    void resetForSignOut();

    ChatContext context_;
    bool wasLoggedIn_ = false;
    std::optional<ActivationFlight> activation_;
    // The parts, each bound to the context; declared in the order they depend on each other.
    std::unique_ptr<ChatSubscriptions> subscriptions_;
    std::unique_ptr<ChatPaging> paging_;
    std::unique_ptr<ChatEventDispatcher> events_;
    std::unique_ptr<ChatCommands> commands_;
    std::unique_ptr<ChatSearch> search_;
};
