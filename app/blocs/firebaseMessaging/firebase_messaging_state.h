#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// A broadcast stream of push messages: every listener of `received` gets each message
// added while it listens.
class PushMessageStream : public QObject {
    Q_OBJECT
public:
    void add(const QVariantMap &message) { Q_EMIT received(message); }
    // A stream nothing is ever added to.
    static std::shared_ptr<PushMessageStream> empty();
Q_SIGNALS:
    void received(const QVariantMap &message);
};

// A broadcast stream of new push tokens.
class PushTokenStream : public QObject {
    Q_OBJECT
public:
    void add(const QString &token) { Q_EMIT received(token); }
    static std::shared_ptr<PushTokenStream> empty();
Q_SIGNALS:
    void received(const QString &token);
};

// The push-messaging state. On the desktop no push message ever arrives: the streams
// exist for listeners written for platforms that have them.
struct FirebaseMessagingState {
    QVariant data;  // always null here
    std::shared_ptr<PushMessageStream> firebaseMessageController;
    std::shared_ptr<PushMessageStream> firebaseMessage;  // listen here
    std::shared_ptr<PushTokenStream> firebaseNewTokenController;
    std::shared_ptr<PushTokenStream> firebaseNewToken;  // listen here

    QString toString() const;
    bool operator==(const FirebaseMessagingState &) const = default;
};
