#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "engine/binary_messenger.h"
#include "engine/method_types.h"

namespace engine {

// The plug-in side's outlet of one listening: usable from any thread until the listener cancels,
// the stream is listened to again, or endOfStream is sent; afterwards sends are dropped.
class EventSink {
public:
    EventSink(std::shared_ptr<detail::ChannelHub> hub, QString channel);

    void success(const QVariant &event);
    void error(const QString &code, const QString &message = {}, const QVariant &details = {});
    void endOfStream();

    bool isActive() const { return m_active.load(); }
    void deactivate() { m_active.store(false); }

private:
    void post(const QByteArray &message);

    std::shared_ptr<detail::ChannelHub> m_hub;
    QString m_channel;
    std::atomic_bool m_active{true};
};

// The application side of one listening. Emits what the plug-in sends, in order; cancels when destroyed.
// Lives on the thread of the messenger it was opened on.
class EventStream : public QObject {
    Q_OBJECT
public:
    ~EventStream() override;

    // Stops listening and tells the plug-in; no signal is emitted afterwards.
    void cancel();
    bool isListening() const { return m_listening; }

Q_SIGNALS:
    void event(const QVariant &event);
    void error(const QString &code, const QString &message, const QVariant &details);
    // The plug-in ended the stream.
    void done();

private:
    friend class EventChannel;
    EventStream(BinaryMessenger *messenger, const QString &channel, QObject *parent);
    void start(const QVariant &arguments);
    void onMessage(const QByteArray &message);
    void stop();

    BinaryMessenger *m_messenger;  // used only while starting
    std::shared_ptr<detail::ChannelHub> m_hub;
    QString m_channel;
    quint64 m_registration = 0;
    bool m_listening = false;
};

// A named stream of events, opened with "listen" and closed with "cancel" method calls on the channel
// and carried back as envelopes on the same name (the empty message ends the stream).
class EventChannel : public QObject {
    Q_OBJECT
public:
    EventChannel(BinaryMessenger *messenger, const QString &name, QObject *parent = nullptr);
    ~EventChannel() override;

    const QString &name() const { return m_name; }

    // Plug-in side. The callbacks run on the messenger's handler thread; return an error response to
    // refuse. Listening again while listening cancels the earlier listening first.
    struct StreamHandler {
        std::function<std::optional<MethodResponse>(const QVariant &arguments, std::shared_ptr<EventSink> sink)>
            onListen;
        std::function<std::optional<MethodResponse>(const QVariant &arguments)> onCancel;
    };
    void setStreamHandler(StreamHandler handler);

    // Application side: starts listening at once. Call it on the messenger's handler thread. A refused or
    // unanswered listen is reported through error(); a missing plug-in as error "NOT_IMPLEMENTED".
    EventStream *receiveBroadcastStream(const QVariant &arguments = {}, QObject *parent = nullptr);

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

}  // namespace engine
