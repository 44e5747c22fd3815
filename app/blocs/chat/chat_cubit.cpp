#include "blocs/chat/chat_cubit.h"

#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "realtime/client.h"

// Construction, the sign-in lifecycle, the guarded backend call and the typing expiry.

ChatCubit::ChatCubit(Services services, Timing timing, QObject *parent)
    : Cubit<ChatState>(ChatState{}, parent), services_(services), timing_(timing) {
    wasLoggedIn_ = services_.session.isLoggedIn();
    connect(&services_.session, &ChatSession::changed, this, &ChatCubit::onSessionChanged);
}

ChatCubit::~ChatCubit() {
    cancelTypingTimers();
    if (realtimeClient_) {
        realtimeClient_->disconnect();
        delete realtimeClient_.data();
    }
}

void ChatCubit::close() {
    cancelTypingTimers();
    Cubit<ChatState>::close();
}

QString ChatCubit::getChannel(qint64 conversationId) {
    return QStringLiteral("chat:") + QString::number(conversationId);
}

QString ChatCubit::getChatName(const std::optional<GetChatItem> &conversation) {
    if (!conversation) {
        return {};
    }
    if ((*conversation)->isGroup) {
        return (*conversation)->name;
    }
    QStringList names;
    for (const GetChatParticipantInfo &agent : (*conversation)->userParticipantsInfo) {
        names.append(agent.name);
    }
    return names.join(QStringLiteral(", "));
}

// Every change of the session (sign-in, sign-out, another client) ends the one before.
void ChatCubit::onSessionChanged() {
    const bool loggedIn = services_.session.isLoggedIn();
    if (wasLoggedIn_) {
        resetForSignOut();
    }
    wasLoggedIn_ = loggedIn;
    if (loggedIn && !isClosed()) {
        services_.logger.info(QStringLiteral("Chat: signed in, connecting the real-time client"));
        Detached::run(initCentrifuge(), QStringLiteral("initCentrifuge"));
    }
}

// One user's conversations never reach the next: the connection, its channels, the
// state and the timers go, and work still running for the old session stops.
void ChatCubit::resetForSignOut() {
    services_.logger.info(QStringLiteral("Chat: signed out, resetting the chat engine"));
    ++session_;
    ++searchGeneration_;
    ++threadGeneration_;
    pageInFlight_.reset();
    conversationVersions_.clear();
    cancelTypingTimers();
    wiredChannels_.clear();
    gapReloads_.clear();
    chatSubscriptions_.clear();  // owned by the client
    if (realtimeClient_) {
        realtimeClient_->disconnect();
        realtimeClient_->deleteLater();
    }
    realtimeClient_.clear();
    if (connectFlight_) {
        Q_EMIT connectFlight_->settled();
        connectFlight_.reset();
    }
    isChatScreenOpen = false;
    emit(ChatState{});
}

template <typename T>
QCoro::Task<std::optional<T>> ChatCubit::guardedCall(QCoro::Task<T> call) {
    const QPointer<ChatCubit> self(this);
    std::exception_ptr failure;
    try {
        co_return co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        std::rethrow_exception(failure);
    }
    if (co_await handleGuardedFailure(failure)) {
        co_return std::nullopt;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> ChatCubit::handleGuardedFailure(std::exception_ptr error) {
    const ApiException *api = asApiException(error);
    const QString text = describeError(error);
    if (dynamic_cast<const RefreshTokenExpiredException *>(api) != nullptr) {
        services_.logger.error(QStringLiteral("Chat: refresh token expired (server rejected): ") + text);
        co_await services_.session.logout();
        co_return true;
    }
    if (dynamic_cast<const NetworkRefreshException *>(api) != nullptr) {
        services_.logger.error(QStringLiteral("Chat: network error during token refresh (not logging out): ") + text);
        co_return true;
    }
    if (dynamic_cast<const UnauthorizedException *>(api) != nullptr) {
        services_.logger.error(QStringLiteral("Chat: 401 unauthorized (not confirmed expiry, not logging out): ") +
                               text);
        co_return true;
    }
    co_return false;
}

void ChatCubit::armTypingExpiry(qint64 conversationId) {
    delete typingTimers_.take(conversationId);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer, conversationId] {
        if (typingTimers_.value(conversationId) == timer) {
            typingTimers_.remove(conversationId);
        }
        timer->deleteLater();
        if (isClosed()) {
            return;
        }
        emit(ChatStateOps::withoutTyping(state(), conversationId));
    });
    typingTimers_.insert(conversationId, timer);
    timer->start(timing_.typingExpiry);
}

void ChatCubit::clearTyping(qint64 conversationId) {
    delete typingTimers_.take(conversationId);
    emit(ChatStateOps::withoutTyping(state(), conversationId));
}

void ChatCubit::cancelTypingTimers() {
    qDeleteAll(typingTimers_);
    typingTimers_.clear();
}

// The instantiations the other parts of the cubit use.
template QCoro::Task<std::optional<QJsonValue>> ChatCubit::guardedCall(QCoro::Task<QJsonValue>);
template QCoro::Task<std::optional<QString>> ChatCubit::guardedCall(QCoro::Task<QString>);
template QCoro::Task<std::optional<QList<QJsonObject>>> ChatCubit::guardedCall(QCoro::Task<QList<QJsonObject>>);
template QCoro::Task<std::optional<std::optional<QJsonObject>>> ChatCubit::guardedCall(
    QCoro::Task<std::optional<QJsonObject>>);
template QCoro::Task<std::optional<QJsonArray>> ChatCubit::guardedCall(QCoro::Task<QJsonArray>);
