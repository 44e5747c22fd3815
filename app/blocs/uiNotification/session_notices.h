#pragma once

#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>

#include <functional>

class UiNotificationCubit;

// Notices the user reads at most once per session, such as a state store or a keyring
// that cannot be used. Each key is posted to the UI notification cubit once, translated,
// one notice at a time (the next waits until the listener has shown the previous), and
// none before a listener is there to show it (startDelivery). Posting before that, even
// during start-up, loses nothing.
class SessionNotices : public QObject {
    Q_OBJECT
public:
    using Translate = std::function<QString(const QString &key)>;

    // Keys of the shipped notices.
    static inline const QString kSettingsNotKept = QStringLiteral("sessionNoticeSettingsNotKept");
    static inline const QString kKeyringUnavailable = QStringLiteral("sessionNoticeKeyringUnavailable");

    SessionNotices(UiNotificationCubit &cubit, Translate translate, QObject *parent = nullptr);

    // Queues the notice of `key` unless it was posted before in this session.
    void post(const QString &key);
    bool wasPosted(const QString &key) const { return posted_.contains(key); }

    // A listener now shows the cubit's messages: queued notices go out.
    void startDelivery();

private:
    void pump();
    void schedulePump();

    UiNotificationCubit &cubit_;
    Translate translate_;
    QSet<QString> posted_;
    QQueue<QString> queue_;
    bool delivering_ = false;
    bool pumpScheduled_ = false;
};
