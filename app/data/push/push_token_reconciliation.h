#pragma once

#include <QList>
#include <QString>

#include "models/auth/push_message_token.h"

// How this device's reachability tokens are matched against the backend's list.
namespace PushTokenReconciliation {

// The most tokens one "/setPushMessageTokens" request carries.
inline constexpr int kChunkSize = 25;

// A server token fills the slot of a local one: same type, and the device ids are equal
// or one of them is unknown.
bool sameSlot(const PushMessageToken &server, const PushMessageToken &local);

// The backend holds `token`: same type and text, and the same device id (an empty or
// absent id matches only an empty or absent one).
bool presentOnServer(const PushMessageToken &token, const QList<PushMessageToken> &server);

// Same length and the same set of tokens (type, text, kind and device id).
bool listsEqual(const QList<PushMessageToken> &a, const QList<PushMessageToken> &b);

// The server's list with each local token in place of the tokens of its slot; a local
// token without text only clears its slot.
QList<PushMessageToken> merge(const QList<PushMessageToken> &server, const QList<PushMessageToken> &local);

// Consecutive pieces of at most `size` tokens.
QList<QList<PushMessageToken>> chunks(const QList<PushMessageToken> &tokens, int size = kChunkSize);

// The part of an identifier that logs show: its last eight characters, or the whole text
// when it is that short.
QString logTail(const QString &text);

}  // namespace PushTokenReconciliation
