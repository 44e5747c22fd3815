/*
 * Drives the agent's side of a remote-control room on the gateway. open() brings up the
 * participant session, attaches a TextRoom handle and creates the room with the PIN. It then
 * connects two handlers before setup() negotiates the data channel: the state handler sends one
 * join when the channel opens, and the message handler sets joined_ on the success reply whose
 * transaction matches that join, while recording every announced join. send() wraps text built by
 * command() in a room message and dereferences handle_, so it needs a successful open() first.
 */
#include "agent_room.h"

#include <QJsonDocument>
#include <QUuid>

using namespace relvane;
using namespace relvane::testing;

namespace {

QString compact(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

AgentRoom::AgentRoom(const GatewayEnv &env, QString room, QString pin)
    : participant_(env, 660), room_(std::move(room)), pin_(std::move(pin)) {}

QString AgentRoom::command(const QString &action, const QVariantMap &params) {
    return compact(QJsonObject{{"type", "tactora"},
                               {"version", 1},
                               {"id", newId()},
                               {"timestamp", 1},
                               {"action", action},
                               {"params", QJsonObject::fromVariantMap(params)}});
}

bool AgentRoom::open() {
    if (!participant_.open()) {
        return false;
    }
    handle_ = participant_.attach<JanusTextRoomPlugin>();
    if (handle_ == nullptr) {
        return false;
    }
    // Fails open() when no reply comes within 20 seconds, when the reply has no value, or when the
    // plug-in data's textroom field is anything but "created".
    auto created = start(handle_->send(QJsonObject{{"request", "create"}, {"room", room_}, {"pin", pin_}}));
    if (!waitFor([&] { return created->done; }, std::chrono::seconds(20)) || !created->value ||
        pluginData(*created->value).value("textroom").toString() != QLatin1String("created")) {
        return false;
    }
    // Connected before setup() so the Open state cannot be missed; open_ makes a repeated Open
    // state send no second join.
    QObject::connect(handle_, &JanusPlugin::dataChannelStates, handle_, [this](DataChannelState state) {
        if (state == DataChannelState::Open && !open_) {
            open_ = true;
            joinTransaction_ = newId();
            handle_->sendData(compact(QJsonObject{{"textroom", "join"},
                                                  {"transaction", joinTransaction_},
                                                  {"room", room_},
                                                  {"pin", pin_},
                                                  {"username", "agent-" + newId().left(8)},
                                                  {"display", "Agent"}}));
        }
    });
    QObject::connect(handle_, &JanusPlugin::dataChannelMessages, handle_, [this](const DataChannelMessage &m) {
        const QJsonObject message = QJsonDocument::fromJson(m.text.toUtf8()).object();
        const QString kind = message.value("textroom").toString();
        if (kind == u"success" && message.value("transaction").toString() == joinTransaction_) {
            joined_ = true;
        } else if (kind == u"join") {
            joins_.append(message.value("username").toString() + u'/' + message.value("display").toString());
        }
    });
    if (!settleVoid(handle_->setup())) {
        return false;
    }
    return waitFor([&] { return joined_; }, std::chrono::seconds(30));
}

void AgentRoom::send(const QString &commandText) {
    handle_->sendData(compact(
        QJsonObject{{"textroom", "message"}, {"transaction", newId()}, {"room", room_}, {"text", commandText}}));
}
