/*
 * Pure helpers for token lists. They match a token to its slot or to an exact server entry,
 * compare lists as sets, merge local tokens into the server list, split lists into request-sized
 * chunks and shorten identifiers for logs.
 */
#include "data/push/push_token_reconciliation.h"

#include <QSet>

namespace PushTokenReconciliation {

namespace {

bool isEmpty(const std::optional<QString> &text) {
    return !text || text->isEmpty();
}

// Every field is joined with '|' so that equal keys mean equal tokens; an absent device id is
// written as the text null.
QString setKey(const PushMessageToken &token) {
    return token.type + QLatin1Char('|') + token.token + QLatin1Char('|') +
           (token.isPushKit ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
           token.deviceId.value_or(QStringLiteral("null"));
}

QSet<QString> keySet(const QList<PushMessageToken> &tokens) {
    QSet<QString> keys;
    for (const PushMessageToken &token : tokens) {
        keys.insert(setKey(token));
    }
    return keys;
}

}  // namespace

bool sameSlot(const PushMessageToken &server, const PushMessageToken &local) {
    if (server.type != local.type) {
        return false;
    }
    // An absent id on either side matches any id; a present but empty id is compared as text.
    return !server.deviceId || !local.deviceId || *server.deviceId == *local.deviceId;
}

bool presentOnServer(const PushMessageToken &token, const QList<PushMessageToken> &server) {
    for (const PushMessageToken &candidate : server) {
        if (candidate.type != token.type || candidate.token != token.token) {
            continue;
        }
        const bool deviceMatches =
            isEmpty(token.deviceId) ? isEmpty(candidate.deviceId) : candidate.deviceId == token.deviceId;
        if (deviceMatches) {
            return true;
        }
    }
    return false;
}

bool listsEqual(const QList<PushMessageToken> &a, const QList<PushMessageToken> &b) {
    // Sizes are compared first because the sets drop duplicates: [A, A] and [A] give the same set
    // but differ in length.
    if (a.size() != b.size()) {
        return false;
    }
    const QSet<QString> left = keySet(a);
    const QSet<QString> right = keySet(b);
    // With equal sizes, containment means the two sets are identical.
    return left.size() == right.size() && left.contains(right);
}

QList<PushMessageToken> merge(const QList<PushMessageToken> &server, const QList<PushMessageToken> &local) {
    QList<PushMessageToken> merged = server;
    for (const PushMessageToken &token : local) {
        // Each local token removes every token of its slot, whatever its text, including local
        // tokens appended earlier; the token itself then goes to the end.
        merged.removeIf([&](const PushMessageToken &existing) { return sameSlot(existing, token); });
        if (!token.token.isEmpty()) {
            merged.append(token);
        }
    }
    return merged;
}

QList<QList<PushMessageToken>> chunks(const QList<PushMessageToken> &tokens, int size) {
    QList<QList<PushMessageToken>> pieces;
    // A size below 1 counts as 1, so the loop always advances; an empty list gives no chunks, and
    // 60 tokens in pieces of 25 give 25, 25 and 10.
    const int step = std::max(1, size);
    for (qsizetype start = 0; start < tokens.size(); start += step) {
        pieces.append(tokens.mid(start, step));
    }
    return pieces;
}

QString logTail(const QString &text) {
    constexpr int kTail = 8;
    return text.right(kTail);
}

}  // namespace PushTokenReconciliation
