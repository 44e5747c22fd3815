#include "blocs/chat/chat_search.h"

#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

void ChatSearch::openMessageSearch() {
    ++generation_;
    context_.emit(context_.state().with([](ChatState &s) {
        s.messageSearchActive = true;
        s.messageSearchLoading = false;
        s.messageSearchResults.clear();
        s.messageSearchCurrentIndex = 0;
    }));
}

void ChatSearch::closeMessageSearch() {
    ++generation_;
    context_.emit(context_.state().with([](ChatState &s) {
        s.messageSearchActive = false;
        s.messageSearchLoading = false;
        s.messageSearchResults.clear();
        s.messageSearchCurrentIndex = 0;
    }));
}

QCoro::Task<void> ChatSearch::searchMessages(QString query) {
    // Only the newest query may write its results: a slower earlier reply drops out.
    const quint64 generation = ++generation_;
    const std::optional<qint64> selected = context_.state().selectedId();
    const QString trimmed = query.trimmed();
    const auto showResults = [this](QList<QJsonObject> results) {
        context_.emit(context_.state().with([&](ChatState &s) {
            s.messageSearchResults = std::move(results);
            s.messageSearchLoading = false;
            s.messageSearchCurrentIndex = 0;
        }));
    };
    if (!selected || trimmed.isEmpty()) {
        showResults({});
        co_return;
    }
    const ChatLiveness live = context_.liveness();
    context_.emit(context_.state().with([](ChatState &s) { s.messageSearchLoading = true; }));
    LoggerRepository &logger = context_.logger();
    QList<QJsonObject> results;
    try {
        const std::optional<QList<QJsonObject>> hits =
            co_await context_.guardedCall(context_.backend().searchConversationMessages(*selected, trimmed));
        results = hits.value_or(QList<QJsonObject>());
    } catch (...) {
        logger.error(QStringLiteral("Error searching messages: ") + describeError(std::current_exception()));
    }
    if (!live || generation != generation_ || context_.state().selectedId() != selected) {
        co_return;  // a newer query, or the hits of a conversation left meanwhile
    }
    showResults(std::move(results));
}

void ChatSearch::searchNavigateNext() {
    const qsizetype count = context_.state().messageSearchResults.size();
    if (count == 0) {
        return;
    }
    context_.emit(context_.state().with(
        [&](ChatState &s) { s.messageSearchCurrentIndex = int((s.messageSearchCurrentIndex + 1) % count); }));
}

void ChatSearch::searchNavigatePrev() {
    const qsizetype count = context_.state().messageSearchResults.size();
    if (count == 0) {
        return;
    }
    context_.emit(context_.state().with(
        [&](ChatState &s) { s.messageSearchCurrentIndex = int((s.messageSearchCurrentIndex - 1 + count) % count); }));
}
