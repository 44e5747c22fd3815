#include "blocs/chat/chat_cubit.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

// In-conversation search; mute and pin.

void ChatCubit::openMessageSearch() {
    ++searchGeneration_;
    emit(state().with([](ChatState &s) {
        s.messageSearchActive = true;
        s.messageSearchLoading = false;
        s.messageSearchResults.clear();
        s.messageSearchCurrentIndex = 0;
    }));
}

void ChatCubit::closeMessageSearch() {
    ++searchGeneration_;
    emit(state().with([](ChatState &s) {
        s.messageSearchActive = false;
        s.messageSearchLoading = false;
        s.messageSearchResults.clear();
        s.messageSearchCurrentIndex = 0;
    }));
}

QCoro::Task<void> ChatCubit::searchMessages(QString query) {
    // Only the newest query may write its results: a slower earlier reply drops out.
    const quint64 generation = ++searchGeneration_;
    const std::optional<qint64> selected = state().selectedId();
    const QString trimmed = query.trimmed();
    const auto showResults = [this](QList<QJsonObject> results) {
        emit(state().with([&](ChatState &s) {
            s.messageSearchResults = std::move(results);
            s.messageSearchLoading = false;
            s.messageSearchCurrentIndex = 0;
        }));
    };
    if (!selected || trimmed.isEmpty()) {
        showResults({});
        co_return;
    }
    const Liveness live = liveness();
    emit(state().with([](ChatState &s) { s.messageSearchLoading = true; }));
    LoggerRepository &logger = services_.logger;
    QList<QJsonObject> results;
    try {
        const std::optional<QList<QJsonObject>> hits =
            co_await guardedCall(services_.backend.searchConversationMessages(*selected, trimmed));
        results = hits.value_or(QList<QJsonObject>());
    } catch (...) {
        logger.error(QStringLiteral("Error searching messages: ") + describeError(std::current_exception()));
    }
    if (!live || generation != searchGeneration_) {
        co_return;
    }
    showResults(std::move(results));
}

void ChatCubit::searchNavigateNext() {
    const qsizetype count = state().messageSearchResults.size();
    if (count == 0) {
        return;
    }
    emit(state().with(
        [&](ChatState &s) { s.messageSearchCurrentIndex = int((s.messageSearchCurrentIndex + 1) % count); }));
}

void ChatCubit::searchNavigatePrev() {
    const qsizetype count = state().messageSearchResults.size();
    if (count == 0) {
        return;
    }
    emit(state().with(
        [&](ChatState &s) { s.messageSearchCurrentIndex = int((s.messageSearchCurrentIndex - 1 + count) % count); }));
}

QCoro::Task<void> ChatCubit::toggleMute(qint64 conversationId) {
    return toggleFlag(conversationId, false);
}

QCoro::Task<void> ChatCubit::togglePin(qint64 conversationId) {
    return toggleFlag(conversationId, true);
}

QCoro::Task<void> ChatCubit::toggleFlag(qint64 conversationId, bool pin) {
    const GetChatItem *conversation = state().conversations.find(conversationId);
    if (conversation == nullptr) {
        co_return;
    }
    const QString key = pin ? QStringLiteral("isPinned") : QStringLiteral("isMuted");
    const bool before = pin ? (*conversation)->isPinned : (*conversation)->isMuted;
    const bool wanted = !before;
    const auto setFlag = [this, conversationId, pin](bool value) {
        const GetChatItem *current = state().conversations.find(conversationId);
        if (current == nullptr) {
            return;
        }
        const GetChatItem changed =
            current->with([&](GetChatItemFields &f) { (pin ? f.isPinned : f.isMuted) = value; });
        emit(state().with([&](ChatState &s) { s.conversations = s.conversations.inserted(changed); }));
    };
    setFlag(wanted);
    const Liveness live = liveness();
    try {
        std::optional<QJsonObject> reply;
        if (pin) {
            reply = co_await services_.backend.pinConversation(conversationId);
        } else {
            reply = co_await services_.backend.muteConversation(conversationId);
        }
        if (!live) {
            co_return;
        }
        const QJsonValue confirmed = reply ? reply->value(key) : QJsonValue();
        if (confirmed.isBool() && confirmed.toBool() != wanted) {
            setFlag(confirmed.toBool());
        }
    } catch (...) {
        if (!live) {
            co_return;
        }
        setFlag(before);
        services_.logger.error(pin ? QStringLiteral("Failed to toggle pin") : QStringLiteral("Failed to toggle mute"),
                               describeError(std::current_exception()));
    }
}
