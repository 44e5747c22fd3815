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

#include "completion/completion.h"
#include "blocs/chat/chat_backend.h"
#include "blocs/chat/chat_ports.h"
#include "blocs/chat/chat_state.h"
#include "blocs/chat/chat_state_ops.h"
#include "core/cubit.h"
#include "core/time_cap.h"
#include "realtime/client.h"
#include "realtime/subscription.h"

class LoggerRepository;
class ChatEvent;

// A local file to send: its path and the name the user sees.
struct OutgoingChatFile {
    QString path;
    QString name;
};

struct ChatCubitTiming {
    std::chrono::milliseconds typingExpiry{12000};
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds minReconnectDelay{500};
    std::chrono::milliseconds maxReconnectDelay{20000};
};

// The chat engine: the conversations and the open thread of the signed-in client, kept
// live over one real-time connection with a channel per conversation. Commands change
// the state at once where the user expects it (send, mute, pin) and undo it when the
// backend refuses. Signing out resets everything; the next sign-in connects again.
class ChatCubit : public Cubit<ChatState> {
    Q_OBJECT
public:
    struct Services {
        ChatBackend &backend;
        ChatSession &session;
        LoggerRepository &logger;
        WindowFocusQuery &windowFocus;
        ChatNotificationPoster &notifications;
        CallEventSink *calls = nullptr;  // the call engine; events are dropped until it is set
    };
    using Timing = ChatCubitTiming;

    explicit ChatCubit(Services services, Timing timing = {}, QObject *parent = nullptr);
    ~ChatCubit() override;

    void setCallEventSink(CallEventSink *calls) { services_.calls = calls; }
    // Set by the conversation screen while it is open.
    bool isChatScreenOpen = false;

    // Cancels the typing timers and stops emitting. The connection stays.
    void close() override;

    static QString getChannel(qint64 conversationId);
    realtime::Client *realtimeClient() const { return realtimeClient_; }
    bool hasSubscription(const QString &channel) const { return chatSubscriptions_.contains(channel); }
    bool isWired(const QString &channel) const { return wiredChannels_.contains(channel); }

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
    QCoro::Task<void> sendChatMessage(QString content, qint64 conversationId,
                                      std::optional<QList<OutgoingChatFile>> files,
                                      std::optional<qint64> replyToMessageId,
                                      std::optional<QString> caption = std::nullopt);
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
    // Whether work that started earlier may still change the state: the cubit is
    // alive and open, and the user has not signed out (or in again) since.
    class Liveness {
    public:
        explicit operator bool() const { return cubit_ && !cubit_->isClosed() && cubit_->session_ == session_; }

    private:
        friend class ChatCubit;
        Liveness(ChatCubit *cubit, quint64 session) : cubit_(cubit), session_(session) {}
        QPointer<ChatCubit> cubit_;
        quint64 session_;
    };
    Liveness liveness() { return Liveness(this, session_); }

    // The activation running for the current session: the layout's start-up and the
    // chats pane both activate at sign-in, and one load serves both.
    struct ActivationFlight {
        quint64 session = 0;
        bool showsLoading = false;
        Completion<void> done;
    };
    std::optional<ActivationFlight> activation_;
    QCoro::Task<void> joinActivation(ActivationFlight flight, bool triggerLoading);
    QCoro::Task<void> runActivation(bool triggerLoading);

    // The conversations' presence, their channel subscriptions and the connection, started
    // together and awaited together; the first failure is rethrown once all have ended.
    QCoro::Task<void> activateChannels(QList<qint64> conversationIds);
    // Marks the presence entries' users present; on `channel`, or each on its own.
    void applyPresence(const QMap<QString, QJsonObject> &entries, const std::optional<QString> &channel);

    template <typename T>
    QCoro::Task<std::optional<T>> guardedCall(QCoro::Task<T> call);
    // Logs a handled failure; signs out when the refresh token was refused. True when handled.
    QCoro::Task<bool> handleGuardedFailure(std::exception_ptr error);

    void onSessionChanged();
    void resetForSignOut();
    QCoro::Task<void> connectClient(Liveness live);

    void createSubscription(const QString &channel, const QString &token);
    void onPublication(const QString &channel, const realtime::Publication &publication);
    void onPresenceEvent(const QString &channel, const realtime::ClientInfo &info, bool isActive);
    // A channel came back without what it missed: its conversation (and the open
    // thread, when it is that one) is loaded again, once per event-loop turn.
    void onRecoveryFailed(const QString &channel);
    void reloadAfterGap();
    QCoro::Task<void> reloadThread(qint64 conversationId);
    QCoro::Task<void> handlePublication(QString channel, QByteArray data);
    QCoro::Task<void> handleEvent(QString channel, qint64 channelConversationId, const ChatEvent &event);
    void handleTyping(const ChatEvent &event);
    void handleCallEvent(const ChatEvent &event);
    QCoro::Task<void> handleMessageSent(const ChatEvent &event);
    QCoro::Task<void> notifyNewMessage(qint64 conversationId, GetChatMessagesItem message);
    QCoro::Task<bool> windowFocused();

    void armTypingExpiry(qint64 conversationId);
    void clearTyping(qint64 conversationId);
    void cancelTypingTimers();

    QCoro::Task<void> toggleFlag(qint64 conversationId, bool pin);
    QCoro::Task<void> rollbackSend(Liveness live, QString tempId, qint64 conversationId,
                                   std::optional<GetChatMessagesItem> previousLastMessage);
    GetChatMessagesItem temporaryMessage(const QString &tempId, const QString &content, qint64 conversationId,
                                         const std::optional<QList<OutgoingChatFile>> &files,
                                         std::optional<qint64> replyToMessageId,
                                         const std::optional<QString> &caption) const;

    quint64 touchConversation(qint64 conversationId) { return ++conversationVersions_[conversationId]; }
    std::optional<qint64> ownClientId() const { return services_.session.clientId(); }

    Services services_;
    Timing timing_;
    quint64 session_ = 0;  // bumped by every sign-out and sign-in
    bool wasLoggedIn_ = false;

    QPointer<realtime::Client> realtimeClient_;
    std::shared_ptr<TimeCap::Settled> connectFlight_;  // the one connect in flight; settles when done
    QHash<QString, realtime::Subscription *> chatSubscriptions_;
    QSet<QString> wiredChannels_;
    QSet<qint64> gapReloads_;  // conversations waiting for their reload after a real-time gap
    QHash<qint64, QTimer *> typingTimers_;
    quint64 searchGeneration_ = 0;
    // Bumped by every refresh and local change of a conversation: a refresh reply that
    // started before a newer change would bring old data back, and is dropped.
    QHash<qint64, quint64> conversationVersions_;
    quint64 threadGeneration_ = 0;         // bumped by every selection: late pages of another cursor drop out
    std::optional<quint64> pageInFlight_;  // the thread generation whose page is being fetched
};
