#include "remote_control/text_room/text_room_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <exception>

#include "core/detached.h"
#include "core/time_cap.h"
#include "engine/debug_print.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/janus_transport.h"
#include "remote_control/remote_control_gate.h"
#include "remote_control/remote_control_handler.h"

namespace {

const QString kPrefix = QStringLiteral("[TextRoom] ");

QString quoted(const QString &text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

TextRoomTransport::Options withDefaults(TextRoomTransport::Options options) {
    if (!options.newUuid) {
        options.newUuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    }
    if (!options.log) {
        options.log = [](const QString &line) { debugPrint(line); };
    }
    return options;
}

}  // namespace

TextRoomTransport::TextRoomTransport(RemoteControlHandler &handler, RemoteControlGate &gate, QObject *parent)
    : TextRoomTransport(handler, gate, Options{}, parent) {}

TextRoomTransport::TextRoomTransport(RemoteControlHandler &handler, RemoteControlGate &gate, Options options,
                                     QObject *parent)
    : QObject(parent), handler_(handler), gate_(gate), options_(withDefaults(std::move(options))) {}

TextRoomTransport::~TextRoomTransport() = default;

QString TextRoomTransport::username() const {
    return dispatcher_ ? dispatcher_->username() : QString();
}

void TextRoomTransport::log(const QString &line) const {
    options_.log(kPrefix + line);
}

QCoro::Task<void> TextRoomTransport::setup(relvane::JanusSession &session, QString callId, QString pin) {
    if (handle_) {
        log(QStringLiteral("Already active, skipping"));
        co_return;
    }
    QPointer<TextRoomTransport> self(this);
    const quint64 generation = ++generation_;
    try {
        relvane::JanusTextRoomPlugin *handle = co_await session.attach<relvane::JanusTextRoomPlugin>();
        if (!self || generation != generation_) {
            // Torn down while attaching: the handle is not ours to keep.
            co_await TimeCap::within(handle->dispose(), std::chrono::milliseconds(3000));
            co_return;
        }
        handle_ = handle;
        pin_ = pin;
        joinSent_ = false;
        const QString username = QStringLiteral("app_") + options_.newUuid().left(8);
        dispatcher_ = std::make_unique<TextRoomDispatcher>(handler_, gate_, callId, username, options_.log);
        dispatcher_->onJoined = [this] { Q_EMIT joined(); };
        log(QStringLiteral("Plugin attached, handle=") +
            (handle->handleId() ? QString::number(*handle->handleId()) : QStringLiteral("none")));
        // Listening before the negotiation, so that an early opening is not missed.
        connect(handle, &relvane::JanusPlugin::dataChannelStates, this, &TextRoomTransport::onState);
        connect(handle, &relvane::JanusPlugin::dataChannelMessages, this,
                [this](const relvane::DataChannelMessage &message) {
                    if (dispatcher_) {
                        dispatcher_->receive(message);
                    }
                });
        co_await handle->setup();
        if (!self) {
            co_return;
        }
        log(QStringLiteral("setup() complete, JSEP negotiation in progress..."));
        log(QStringLiteral("Listeners registered, waiting for data channel open..."));
    } catch (const std::exception &e) {
        if (self) {
            log(QStringLiteral("Setup failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

void TextRoomTransport::onState(relvane::DataChannelState state) {
    log(QStringLiteral("Data channel state: ") + relvane::toString(state));
    switch (state) {
        case relvane::DataChannelState::Open:
            Detached::run(handler_.initialize(), QStringLiteral("[TextRoom] screen size"));
            if (!joinSent_) {
                log(QStringLiteral("Data channel OPEN, now joining room"));
                join();
            }
            break;
        case relvane::DataChannelState::Closing:
        case relvane::DataChannelState::Closed:
            log(QStringLiteral("Data channel closed"));
            break;
        case relvane::DataChannelState::Connecting:
            break;
    }
}

void TextRoomTransport::join() {
    if (!handle_ || !dispatcher_) {
        return;
    }
    try {
        const QString room = dispatcher_->callId();
        log(QStringLiteral("Attempting to create/join room: ") + room);
        const QString transaction = options_.newUuid();
        // Written by hand: the members keep this order on the wire.
        const QString payload =
            QStringLiteral(R"({"textroom":"join","transaction":%1,"room":%2,"pin":%3,)"
                           R"("username":%4,"display":"Velmora App"})")
                .arg(quoted(transaction), quoted(room), quoted(pin_), quoted(dispatcher_->username()));
        dispatcher_->expectJoinReply(transaction);
        log(QStringLiteral("Sending join as %1 to room %2").arg(dispatcher_->username(), room));
        handle_->sendData(payload);
        joinSent_ = true;
        log(QStringLiteral("Join payload sent"));
    } catch (const std::exception &e) {
        log(QStringLiteral("Join failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> TextRoomTransport::dispose() {
    ++generation_;
    gate_.close(QStringLiteral("the screen share stopped"));
    handler_.dispose();
    dispatcher_.reset();
    QPointer<relvane::JanusTextRoomPlugin> handle = std::exchange(handle_, nullptr);
    if (!handle) {
        co_return;
    }
    disconnect(handle.data(), nullptr, this, nullptr);
    try {
        const bool done = co_await TimeCap::within(handle->dispose(), options_.disposeCap);
        if (!done) {
            options_.log(QStringLiteral("disposeTextRoom plugin dispose timed out"));
        }
    } catch (const std::exception &e) {
        options_.log(QStringLiteral("disposeTextRoom plugin dispose ") + QString::fromUtf8(e.what()));
    }
}
