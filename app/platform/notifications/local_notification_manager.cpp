/*
 * Posts the application's chat and incoming-call notifications to the desktop notification server
 * and routes clicks on them back. serverIds_ maps each logical id to the server's id of its latest
 * notification, and posted_ maps server ids back to the logical id and payload. show keeps the two
 * maps in step, while the close, action and server-change signals prune them. Every operation that
 * changes what is posted first takes the single Turn slot, so those operations run one at a time.
 * A click becomes a NotificationResponse, whose payload leads to a call action or a conversation
 * through the hooks.
 */
#include "platform/notifications/local_notification_manager.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include "completion/signal_wait.h"
#include "core/detached.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "platform/desktop/app_temporary_directory.h"
#include "utils/text_start.h"

namespace {

// The capability a server lists when it renders markup in notification bodies.
constexpr auto kBodyMarkup = "body-markup";
// TextStart::of cuts bodies to this many characters before they are posted.
constexpr qsizetype kBodyCharacters = 1000;

// The compact text is the payload stored with each posted notification; parsePayload reads it back
// on a click.
QString jsonText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An empty payload, unparsable text or a non-object document all give an empty object, which the
// click handler treats as nothing to open.
QJsonObject parsePayload(const QString &payload) {
    if (payload.isEmpty()) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// The payload's value as text: ids travel as text, but a number is read as one too.
QString textOf(const QJsonValue &value) {
    // A number such as 42 becomes "42". Any other type gives empty text, which then fails the
    // number check.
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(value.toInteger());
    }
    return {};
}

// An unknown key, including the empty actionId of a plain click, gives empty text, and the
// response then goes on to the chat handling. Reject and hang-up both map to the same END_CALL.
QString callActionFor(const QString &actionId) {
    if (actionId == QLatin1String("ACCEPT_ACTION")) {
        return QStringLiteral("ACCEPT_CALL");
    }
    if (actionId == QLatin1String("REJECT_ACTION") || actionId == QLatin1String("HANGUP_BUTTON")) {
        return QStringLiteral("END_CALL");
    }
    if (actionId == QLatin1String("STOP_REMOTE_ACCESS_BUTTON")) {
        return QStringLiteral("STOP_REMOTE_ACCESS");
    }
    return {};
}

// A value that is not a string reads as empty, so the next key is tried. For example,
// {"senderUserName":"", "senderClientName":"x"} gives "x".
QString firstPresent(const QJsonObject &data, std::initializer_list<const char *> keys, const QString &fallback = {}) {
    for (const char *key : keys) {
        const QString value = data.value(QLatin1String(key)).toString();
        if (!value.isEmpty()) {
            return value;
        }
    }
    return fallback;
}

}  // namespace

// Holds the manager's single operation slot; gives it back when dropped.
class LocalNotificationManager::Turn {
public:
    explicit Turn(LocalNotificationManager *owner) : owner_(owner) {}
    // A move leaves the source empty, so the slot is released exactly once, by whichever Turn
    // holds it last.
    Turn(Turn &&other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Turn &operator=(Turn &&) = delete;
    // Clearing busy_ and emitting operationSettled wakes every waiting takeTurn loop. Each loop
    // rechecks busy_, so one of them claims the slot and the rest wait again.
    ~Turn() {
        if (owner_) {
            owner_->busy_ = false;
            Q_EMIT owner_->operationSettled();
        }
    }

private:
    // A QPointer, so a Turn that outlives the manager releases nothing.
    QPointer<LocalNotificationManager> owner_;
};

// A missing folder provider falls back to applicationTemporaryDirectory. A server change forgets
// every id, because a new server knows none of them.
LocalNotificationManager::LocalNotificationManager(LoggerRepository &logger, Hooks hooks, QDBusConnection bus,
                                                   NotificationIcon::FolderProvider iconFolder, QObject *parent)
    : QObject(parent),
      logger_(logger),
      hooks_(std::move(hooks)),
      service_(std::move(bus)),
      icon_(logger,
            iconFolder ? std::move(iconFolder) : NotificationIcon::FolderProvider(applicationTemporaryDirectory)) {
    connect(&service_, &NotificationServiceClient::actionInvoked, this, &LocalNotificationManager::onActionInvoked);
    connect(&service_, &NotificationServiceClient::notificationClosed, this,
            [this](quint32 serverId, quint32) { onNotificationClosed(serverId); });
    connect(&service_, &NotificationServiceClient::serverChanged, this, &LocalNotificationManager::forgetAll);
}

LocalNotificationManager::~LocalNotificationManager() = default;

QCoro::Task<LocalNotificationManager::Turn> LocalNotificationManager::takeTurn() {
    QPointer<LocalNotificationManager> self(this);
    // The loop rechecks busy_ after each signal, because another waiter may have claimed the slot
    // first. self guards against a manager destroyed while waiting.
    while (self && busy_) {
        co_await nextSignal(this, &LocalNotificationManager::operationSettled);
    }
    if (!self) {
        // Throwing ends the caller's coroutine instead of letting it touch the members of a
        // destroyed manager.
        throw NotificationServiceError("the notification manager is gone");
    }
    busy_ = true;
    co_return Turn(this);
}

QCoro::Task<void> LocalNotificationManager::init() {
    // A failure here is only logged. show calls ensure again, so the file is written once a write
    // can succeed.
    icon_.ensure();
    try {
        const QStringList capabilities = co_await service_.capabilities();
        logger_.debug(QStringLiteral("[Notifications] server capabilities: ") + capabilities.join(u','));
    } catch (const std::exception &e) {
        logger_.warning(QStringLiteral("[Notifications] no notification server yet: ") + QString::fromUtf8(e.what()));
    }
}

// The turn is held across every await. Without it, two posts for the same id could both read
// serverIds_ before either stores the new server id, and both would post fresh notifications
// instead of one replacing the other.
QCoro::Task<void> LocalNotificationManager::show(int id, NotificationServiceClient::Notification notification,
                                                 QString payload) {
    QPointer<LocalNotificationManager> self(this);
    Turn turn = co_await takeTurn();
    if (const std::optional<QString> iconPath = icon_.ensure()) {
        notification.hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(*iconPath).toString());
    }
    // Asked on each post, so a server that replaced the earlier one is followed.
    const QStringList capabilities = co_await service_.capabilities();
    // The manager may be destroyed while the bus call is pending; every member use after an await
    // checks self first.
    if (!self) {
        co_return;
    }
    // Text from other people must reach the screen as text, not as markup.
    if (capabilities.contains(QLatin1String(kBodyMarkup))) {
        // Escaped only where the server renders markup; a plain-text server shows the body as it
        // is.
        notification.body = notification.body.toHtmlEscaped();
    }
    // A replacesId of 0 asks for a new notification, while a known server id asks the server to
    // replace that one in place.
    const quint32 previous = serverIds_.value(id, 0);
    notification.replacesId = previous;
    const quint32 serverId = co_await service_.notify(std::move(notification));
    if (!self) {
        co_return;
    }
    // A server may answer with a new id instead of reusing the old one. With previous 7 and an
    // answer of 9, entry 7 leaves posted_, so a late action on 7 is ignored as unknown.
    if (previous != 0 && previous != serverId) {
        posted_.remove(previous);
    }
    serverIds_.insert(id, serverId);
    posted_.insert(serverId, Posted{id, payload});
}

QCoro::Task<void> LocalNotificationManager::showChatNotification(QString title, QString body, QJsonObject data) {
    NotificationServiceClient::Notification notification;
    notification.appName = ::tr(QStringLiteral("appName"));
    notification.summary = title;
    // A notification shows a few lines: a message of hundreds of thousands of characters
    // goes to the notification server as its start.
    notification.body = TextStart::of(body, kBodyCharacters);
    // The default action with an empty label makes a click on the notification itself report
    // kDefaultAction.
    notification.actions = {QString::fromLatin1(NotificationServiceClient::kDefaultAction), QString()};
    notification.hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    notification.hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    co_await show(kChatNotificationId, std::move(notification), jsonText(data));
}

QCoro::Task<void> LocalNotificationManager::showIncomingCallNotification(QString callId, QString callerName) {
    NotificationServiceClient::Notification notification;
    notification.appName = ::tr(QStringLiteral("appName"));
    notification.summary = ::tr(QStringLiteral("incomingCall"));
    notification.body = ::tr(QStringLiteral("incomingCallBody"), {{QStringLiteral("callerName"), callerName}});
    notification.actions = {QString::fromLatin1(NotificationServiceClient::kDefaultAction), QString()};
    notification.hints.insert(QStringLiteral("suppress-sound"), true);
    // eventType "incoming_call" means that a plain click on this notification opens no
    // conversation.
    const QJsonObject payload{{QStringLiteral("eventType"), QStringLiteral("incoming_call")},
                              {QStringLiteral("callId"), callId}};
    co_await show(kIncomingCallNotificationId, std::move(notification), jsonText(payload));
}

QCoro::Task<void> LocalNotificationManager::cancelNotification() {
    QPointer<LocalNotificationManager> self(this);
    Turn turn = co_await takeTurn();
    // take removes the mapping before close answers. When nothing is shown, the server is not
    // contacted at all.
    const quint32 serverId = serverIds_.take(kIncomingCallNotificationId);
    if (serverId == 0) {
        co_return;
    }
    posted_.remove(serverId);
    co_await service_.close(serverId);
}

QCoro::Task<void> LocalNotificationManager::showNotification(PushMessage message) {
    const QJsonObject &data = message.data;
    const QString sender = firstPresent(data, {"senderUserName", "senderClientName"});
    const QString text = firstPresent(data, {"message", "body"}, message.notificationBody);
    const QString conversationName = data.value(QLatin1String("conversationName")).toString();
    QString title;
    QString body;
    // isGroup must be the string "true"; a JSON boolean reads as empty text and takes the other
    // branch. A group message with a name gives the title "Team" and the body "sender: text".
    if (data.value(QLatin1String("isGroup")).toString() == QLatin1String("true") && !conversationName.isEmpty()) {
        title = conversationName;
        body = sender.isEmpty() ? text : sender + QStringLiteral(": ") + text;
    } else {
        // Without a sender, the title comes from the data's "title" and then from the push
        // message's own title.
        title = !sender.isEmpty() ? sender : firstPresent(data, {"title"}, message.notificationTitle);
        body = text;
    }
    co_await showChatNotification(title, body, data);
}

void LocalNotificationManager::onActionInvoked(quint32 serverId, const QString &actionKey) {
    const auto posted = posted_.constFind(serverId);
    if (posted == posted_.constEnd()) {
        // Another program's notification, or one of ours from before a server restart.
        logger_.debug(QStringLiteral("[Notifications] ignoring action for an unknown notification"));
        return;
    }
    NotificationResponse response;
    response.id = posted->id;
    response.payload = posted->payload;
    // The default action key leaves actionId empty, which marks the response as a plain click.
    if (actionKey != QLatin1String(NotificationServiceClient::kDefaultAction)) {
        response.actionId = actionKey;
    }
    // A slot cannot await, so the handler is started detached.
    Detached::run(onDidReceiveNotificationResponse(std::move(response)), QStringLiteral("notification response"));
}

void LocalNotificationManager::onNotificationClosed(quint32 serverId) {
    const auto posted = posted_.find(serverId);
    if (posted == posted_.end()) {
        return;
    }
    // The logical id is dropped only while it still points at this server id, because a newer post
    // may already have replaced it.
    if (serverIds_.value(posted->id) == serverId) {
        serverIds_.remove(posted->id);
    }
    posted_.erase(posted);
}

void LocalNotificationManager::forgetAll() {
    serverIds_.clear();
    posted_.clear();
}

QCoro::Task<void> LocalNotificationManager::onDidReceiveNotificationResponse(NotificationResponse response) {
    logger_.debug(QStringLiteral("Notification tapped: ") + response.payload);
    const QJsonObject payload = parsePayload(response.payload);

    // Call actions come first and run even when the payload is empty or unparsable.
    const QString callAction = callActionFor(response.actionId);
    if (!callAction.isEmpty()) {
        if (hooks_.focusWindow) {
            hooks_.focusWindow();
        }
        logger_.debug(QStringLiteral("Foreground call-action from notification: ") + response.actionId);
        if (hooks_.relayCallAction) {
            co_await hooks_.relayCallAction(callAction, payload);
        }
        co_return;
    }
    if (payload.isEmpty()) {
        co_return;
    }
    if (payload.value(QLatin1String("eventType")).toString() != QLatin1String("chat")) {
        co_return;  // "updateApp", "incoming_call" and the rest: nothing to open
    }
    bool isNumber = false;
    // Accepts "123" or 123. Missing, non-numeric or otherwise typed values return without acting.
    const qint64 conversationId = textOf(payload.value(QLatin1String("conversationId"))).toLongLong(&isNumber);
    if (!isNumber) {
        co_return;
    }
    logger_.debug(QStringLiteral("Notification tapped for conversation ID: ") + QString::number(conversationId));
    // A desktop notification server does not raise the application: the click does.
    if (hooks_.focusWindow) {
        hooks_.focusWindow();
    }
    if (!hooks_.selectConversation) {
        co_return;
    }
    // The handler runs detached with no caller to receive an exception, so a selection error is
    // logged instead of thrown.
    try {
        co_await hooks_.selectConversation(conversationId);
    } catch (const std::exception &e) {
        logger_.error(QStringLiteral("Error handling notification tap: ") + QString::fromUtf8(e.what()));
    }
}
