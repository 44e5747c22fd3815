#include "relvane/events/audiobridge_events.h"

#include <QJsonArray>

#include "relvane/core/json_util.h"

namespace relvane {
namespace {

QList<AudioBridgeParticipants> readParticipants(const QJsonArray &array) {
    QList<AudioBridgeParticipants> out;
    for (const QJsonValue &item : array) {
        if (!item.isObject()) {
            throw EventParseError(QStringLiteral("a participant is not an object"));
        }
        out.append(AudioBridgeParticipants::fromJson(item.toObject()));
    }
    return out;
}

QJsonArray writeParticipants(const QList<AudioBridgeParticipants> &list) {
    QJsonArray out;
    for (const auto &p : list) {
        out.append(p.toJson());
    }
    return out;
}

}  // namespace

AudioBridgeParticipants AudioBridgeParticipants::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    AudioBridgeParticipants p;
    p.id = r.any(QStringLiteral("id"));
    p.display = r.text(QStringLiteral("display"));
    p.setup = r.boolean(QStringLiteral("setup"));
    p.muted = r.boolean(QStringLiteral("muted"));
    p.talking = r.boolean(QStringLiteral("talking"));
    p.spatialPosition = r.integer(QStringLiteral("spatial_position"));
    return p;
}

QJsonObject AudioBridgeParticipants::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("display"), optionalJson(display)},
            {QStringLiteral("setup"), optionalJson(setup)},
            {QStringLiteral("muted"), optionalJson(muted)},
            {QStringLiteral("talking"), optionalJson(talking)},
            {QStringLiteral("spatial_position"), optionalJson(spatialPosition)}};
}

AudioBridgeParticipants AudioBridgeParticipants::copyWith(std::optional<bool> newTalking) const {
    AudioBridgeParticipants copy = *this;
    if (newTalking) {
        copy.talking = newTalking;
    }
    return copy;
}

void AudioBridgeEvent::readBase(const JsonReader &r) {
    audiobridge = r.text(QStringLiteral("audiobridge"));
    room = r.any(QStringLiteral("room"));
}

QString AudioBridgeEvent::toString() const {
    return QStringLiteral("AudioBridgeEvent{audiobridge: %1, room: %2,}")
        .arg(optionalText(audiobridge), jsonValueText(room));
}

std::shared_ptr<AudioBridgeJoinedEvent> AudioBridgeJoinedEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<AudioBridgeJoinedEvent>();
    e->readBase(r);
    e->id = r.any(QStringLiteral("id"));
    e->display = r.text(QStringLiteral("display"));
    if (auto list = r.list(QStringLiteral("participants"))) {
        e->participants = readParticipants(*list);
    }
    return e;
}

QJsonObject AudioBridgeJoinedEvent::toJson() const {
    return {
        {QStringLiteral("audiobridge"), optionalJson(audiobridge)},
        {QStringLiteral("room"), room},
        {QStringLiteral("id"), id},
        {QStringLiteral("display"), optionalJson(display)},
        {QStringLiteral("participants"), participants ? QJsonValue(writeParticipants(*participants)) : QJsonValue()}};
}

std::shared_ptr<AudioBridgeNewParticipantsEvent> AudioBridgeNewParticipantsEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<AudioBridgeNewParticipantsEvent>();
    e->readBase(r);
    e->participants = readParticipants(r.list(QStringLiteral("participants")).value_or(QJsonArray()));
    return e;
}

QJsonObject AudioBridgeNewParticipantsEvent::toJson() const {
    // Used for equality and logs only; the event has no wire form of its own.
    return {{QStringLiteral("audiobridge"), optionalJson(audiobridge)},
            {QStringLiteral("room"), room},
            {QStringLiteral("participants"), writeParticipants(participants)}};
}

std::shared_ptr<AudioBridgeConfiguredEvent> AudioBridgeConfiguredEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<AudioBridgeConfiguredEvent>();
    e->audiobridge = r.text(QStringLiteral("audiobridge"));
    e->room = r.any(QStringLiteral("room"));
    e->result = r.text(QStringLiteral("result"));
    return e;
}

QJsonObject AudioBridgeConfiguredEvent::toJson() const {
    return {{QStringLiteral("audiobridge"), optionalJson(audiobridge)},
            {QStringLiteral("room"), room},
            {QStringLiteral("result"), optionalJson(result)}};
}

QString AudioBridgeConfiguredEvent::toString() const {
    return QStringLiteral("AudioBridgeConfiguredEvent{audiobridge: %1, room: %2, result: %3}")
        .arg(optionalText(audiobridge), jsonValueText(room), optionalText(result));
}

std::shared_ptr<AudioBridgeLeavingEvent> AudioBridgeLeavingEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<AudioBridgeLeavingEvent>();
    e->readBase(r);
    e->leaving = r.any(QStringLiteral("leaving"));
    return e;
}

QJsonObject AudioBridgeLeavingEvent::toJson() const {
    return {{QStringLiteral("audiobridge"), optionalJson(audiobridge)},
            {QStringLiteral("room"), room},
            {QStringLiteral("leaving"), leaving}};
}

std::shared_ptr<AudioBridgeTalkingEvent> AudioBridgeTalkingEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<AudioBridgeTalkingEvent>();
    e->readBase(r);
    e->id = r.any(QStringLiteral("id"));
    e->talking = e->audiobridge == QStringLiteral("talking");
    return e;
}

QJsonObject AudioBridgeTalkingEvent::toJson() const {
    return {{QStringLiteral("audiobridge"), optionalJson(audiobridge)},
            {QStringLiteral("room"), room},
            {QStringLiteral("id"), id},
            {QStringLiteral("isTalking"), talking}};
}

std::shared_ptr<AudioBridgeDestroyedEvent> AudioBridgeDestroyedEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<AudioBridgeDestroyedEvent>();
    e->readBase(r);
    return e;
}

QJsonObject AudioBridgeDestroyedEvent::toJson() const {
    return {{QStringLiteral("audiobridge"), optionalJson(audiobridge)}, {QStringLiteral("room"), room}};
}

}  // namespace relvane
