#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <chrono>
#include <exception>
#include <optional>

#include "blocs/chat/chat_backend.h"
#include "blocs/chat/chat_ports.h"
#include "blocs/chat/chat_state.h"
#include "core/cubit.h"

class LoggerRepository;

// The neighbours the chat engine talks to.
struct ChatServices {
    ChatBackend &backend;
    ChatSession &session;
    LoggerRepository &logger;
    WindowFocusQuery &windowFocus;
    ChatNotificationPoster &notifications;
    CallEventSink *calls = nullptr;  // the call engine; events are dropped until it is set
};

struct ChatCubitTiming {
    std::chrono::milliseconds typingExpiry{12000};
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds minReconnectDelay{500};
    std::chrono::milliseconds maxReconnectDelay{20000};
};

class ChatContext;

// Whether work that started earlier may still change the state: the state holder is
// alive and open, and the user has not signed out (or in again) since.
class ChatLiveness {
public:
    explicit operator bool() const;

private:
    friend class ChatContext;
    ChatLiveness(CubitBase *holder, const ChatContext *context, quint64 session)
        : holder_(holder), context_(context), session_(session) {}
    QPointer<CubitBase> holder_;
    const ChatContext *context_;  // lives as long as the holder
    quint64 session_;
};

// What every part of the chat engine shares: the state holder, the neighbours, the
// timings, the session counter and the per-conversation refresh versions. Owned by
// the cubit; the parts hold it by reference and never outlive it.
class ChatContext {
public:
    ChatContext(Cubit<ChatState> &holder, ChatServices services, ChatCubitTiming timing)
        : holder_(holder), services_(services), timing_(timing) {}
    ChatContext(const ChatContext &) = delete;
    ChatContext &operator=(const ChatContext &) = delete;

    const ChatState &state() const { return holder_.state(); }
    void emit(ChatState next) { holder_.emit(std::move(next)); }
    bool isClosed() const { return holder_.isClosed(); }
    // The object timers and signal connections of the engine are bound to.
    QObject &owner() { return holder_; }

    ChatServices &services() { return services_; }
    LoggerRepository &logger() { return services_.logger; }
    ChatBackend &backend() { return services_.backend; }
    const ChatCubitTiming &timing() const { return timing_; }
    std::optional<qint64> ownClientId() const { return services_.session.clientId(); }

    quint64 session() const { return session_; }
    ChatLiveness liveness() { return ChatLiveness(&holder_, this, session_); }
    // Ends the current session: earlier work stops changing the state.
    void beginSession() {
        ++session_;
        conversationVersions_.clear();
    }

    // Bumped by every refresh and local change of a conversation: a refresh reply that
    // started before a newer change would bring old data back, and is dropped.
    quint64 touchConversation(qint64 conversationId) { return ++conversationVersions_[conversationId]; }
    quint64 conversationVersion(qint64 conversationId) const { return conversationVersions_.value(conversationId); }

    // The call's result, or none after a handled failure (logged; a refused refresh
    // token signs the user out). Other failures reach the caller.
    template <typename T>
    QCoro::Task<std::optional<T>> guardedCall(QCoro::Task<T> call);
    // Logs a handled failure; signs out when the refresh token was refused. True when handled.
    QCoro::Task<bool> handleGuardedFailure(std::exception_ptr error);

private:
    Cubit<ChatState> &holder_;
    ChatServices services_;
    ChatCubitTiming timing_;
    quint64 session_ = 0;  // bumped by every sign-out and sign-in
    QHash<qint64, quint64> conversationVersions_;
};

inline ChatLiveness::operator bool() const {
    return holder_ && !holder_->isClosed() && context_->session() == session_;
}
