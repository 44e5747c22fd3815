/*
 * Converts VideoRoom plugin data between JSON objects and the event classes, in both directions.
 * Each event's fromJson wraps the object in a JsonReader, fills the shared videoroom and room
 * members through readBase, then reads its own members, with nested lists going through readList.
 * VideoRoomAttachedEvent is the exception: it reads the shared members itself. Each toJson usually
 * starts from baseJson and inserts the rest, with lists going through writeList. Streams,
 * Publishers and AttachedStreams are the list entries and follow the same fromJson/toJson pair.
 */
#include "relvane/events/videoroom_events.h"

#include <QJsonArray>

#include "relvane/core/json_util.h"

namespace relvane {
namespace {

// When r.list gives nothing the result stays nullopt, which is distinct from an empty array, which
// gives an empty list. Every entry must be a JSON object; the first that is not aborts the whole
// event with EventParseError naming the key, e.g. an entry of "publishers" is not an object. An
// entry's own fromJson can throw as well, since Publishers nests Streams.
template <typename T>
std::optional<QList<T>> readList(const JsonReader &r, const QString &key) {
    auto array = r.list(key);
    if (!array) {
        return std::nullopt;
    }
    QList<T> out;
    for (const QJsonValue &item : *array) {
        if (!item.isObject()) {
            throw EventParseError(QStringLiteral("an entry of \"%1\" is not an object").arg(key));
        }
        out.append(T::fromJson(item.toObject()));
    }
    return out;
}

// The mirror of readList. A nullopt is written as a default QJsonValue, which is JSON null, so the
// caller inserts the key with a null value. An empty list gives [].
template <typename T>
QJsonValue writeList(const std::optional<QList<T>> &list) {
    if (!list) {
        return QJsonValue();
    }
    QJsonArray out;
    for (const T &item : *list) {
        out.append(item.toJson());
    }
    return out;
}

}  // namespace

// Members whose JSON type can vary are kept raw through any; only the members read through text
// are typed as strings.
Streams Streams::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    Streams s;
    s.disabled = r.any(QStringLiteral("disabled"));
    s.description = r.text(QStringLiteral("description"));
    s.moderated = r.any(QStringLiteral("moderated"));
    s.simulcast = r.any(QStringLiteral("simulcast"));
    s.svc = r.any(QStringLiteral("svc"));
    s.type = r.text(QStringLiteral("type"));
    s.mindex = r.any(QStringLiteral("mindex"));
    s.codec = r.text(QStringLiteral("codec"));
    s.mid = r.text(QStringLiteral("mid"));
    s.fec = r.any(QStringLiteral("fec"));
    s.talking = r.any(QStringLiteral("talking"));
    return s;
}

// Raw members go back out unchanged; optional text members go through optionalJson.
QJsonObject Streams::toJson() const {
    return {{QStringLiteral("disabled"), disabled},
            {QStringLiteral("description"), optionalJson(description)},
            {QStringLiteral("moderated"), moderated},
            {QStringLiteral("simulcast"), simulcast},
            {QStringLiteral("svc"), svc},
            {QStringLiteral("type"), optionalJson(type)},
            {QStringLiteral("mindex"), mindex},
            {QStringLiteral("codec"), optionalJson(codec)},
            {QStringLiteral("mid"), optionalJson(mid)},
            {QStringLiteral("fec"), fec},
            {QStringLiteral("talking"), talking}};
}

// The first arg call fills %1 to %9. The second fills %10 and %11, because arg always replaces the
// lowest-numbered placeholders still left.
QString Streams::toString() const {
    return QStringLiteral(
               "Streams(disabled: %1, description: %2, moderated: %3, simulcast: %4, svc: %5, type: %6, mindex: %7, "
               "codec: %8, mid: %9, fec: %10, talking: %11)")
        .arg(jsonValueText(disabled), optionalText(description), jsonValueText(moderated), jsonValueText(simulcast),
             jsonValueText(svc), optionalText(type), jsonValueText(mindex), optionalText(codec), optionalText(mid))
        .arg(jsonValueText(fec), jsonValueText(talking));
}

// streams goes through readList<Streams>, so one bad stream entry fails the publisher and with it
// the enclosing event.
Publishers Publishers::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    Publishers p;
    p.id = r.any(QStringLiteral("id"));
    p.display = r.text(QStringLiteral("display"));
    p.audioCodec = r.text(QStringLiteral("audio_codec"));
    p.videoCodec = r.text(QStringLiteral("video_codec"));
    p.streams = readList<Streams>(r, QStringLiteral("streams"));
    p.talking = r.any(QStringLiteral("talking"));
    return p;
}

QJsonObject Publishers::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("display"), optionalJson(display)},
            {QStringLiteral("audio_codec"), optionalJson(audioCodec)},
            {QStringLiteral("video_codec"), optionalJson(videoCodec)},
            {QStringLiteral("streams"), writeList(streams)},
            {QStringLiteral("talking"), talking}};
}

// mindex is read through integer here, whereas Streams keeps its mindex raw.
AttachedStreams AttachedStreams::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    AttachedStreams s;
    s.mindex = r.integer(QStringLiteral("mindex"));
    s.mid = r.text(QStringLiteral("mid"));
    s.type = r.text(QStringLiteral("type"));
    s.feedId = r.any(QStringLiteral("feed_id"));
    s.feedMid = r.any(QStringLiteral("feed_mid"));
    s.feedDisplay = r.text(QStringLiteral("feed_display"));
    s.send = r.any(QStringLiteral("send"));
    s.ready = r.any(QStringLiteral("ready"));
    return s;
}

QJsonObject AttachedStreams::toJson() const {
    return {{QStringLiteral("mindex"), optionalJson(mindex)},
            {QStringLiteral("mid"), optionalJson(mid)},
            {QStringLiteral("type"), optionalJson(type)},
            {QStringLiteral("feed_id"), feedId},
            {QStringLiteral("feed_mid"), feedMid},
            {QStringLiteral("feed_display"), optionalJson(feedDisplay)},
            {QStringLiteral("send"), send},
            {QStringLiteral("ready"), ready}};
}

// Each VideoRoomEvent subclass calls this first in its fromJson, before reading its own members.
void VideoRoomEvent::readBase(const JsonReader &r) {
    videoroom = r.text(QStringLiteral("videoroom"));
    room = r.any(QStringLiteral("room"));
}

// Subclasses begin their toJson from this object and insert their own members on top of it.
QJsonObject VideoRoomEvent::baseJson() const {
    return {{QStringLiteral("videoroom"), optionalJson(videoroom)}, {QStringLiteral("room"), room}};
}

// Prints only the shared members. The leaf classes declare no toString of their own, so they all
// print this form.
QString VideoRoomEvent::toString() const {
    return QStringLiteral("VideoRoomEvent{ videoroom: %1, room: %2,}")
        .arg(optionalText(videoroom), jsonValueText(room));
}

// Only privateId goes through integer; the other members use text, any or readList.
std::shared_ptr<VideoRoomJoinedEvent> VideoRoomJoinedEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<VideoRoomJoinedEvent>();
    e->readBase(r);
    e->description = r.text(QStringLiteral("description"));
    e->id = r.any(QStringLiteral("id"));
    e->privateId = r.integer(QStringLiteral("private_id"));
    e->publishers = readList<Publishers>(r, QStringLiteral("publishers"));
    return e;
}

// Base keys come first, then the joined-specific keys are inserted into the same object.
QJsonObject VideoRoomJoinedEvent::toJson() const {
    QJsonObject out = baseJson();
    out.insert(QStringLiteral("description"), optionalJson(description));
    out.insert(QStringLiteral("id"), id);
    out.insert(QStringLiteral("private_id"), optionalJson(privateId));
    out.insert(QStringLiteral("publishers"), writeList(publishers));
    return out;
}

std::shared_ptr<VideoRoomNewPublisherEvent> VideoRoomNewPublisherEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<VideoRoomNewPublisherEvent>();
    e->readBase(r);
    e->publishers = readList<Publishers>(r, QStringLiteral("publishers"));
    return e;
}

QJsonObject VideoRoomNewPublisherEvent::toJson() const {
    QJsonObject out = baseJson();
    out.insert(QStringLiteral("publishers"), writeList(publishers));
    return out;
}

// Reads the same AttachedStreams entries as the attached event, under the same "streams" key.
std::shared_ptr<VideoRoomUpdatedEvent> VideoRoomUpdatedEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<VideoRoomUpdatedEvent>();
    e->readBase(r);
    e->streams = readList<AttachedStreams>(r, QStringLiteral("streams"));
    return e;
}

QJsonObject VideoRoomUpdatedEvent::toJson() const {
    QJsonObject out = baseJson();
    out.insert(QStringLiteral("streams"), writeList(streams));
    return out;
}

// This class is not a VideoRoomEvent, so there is no readBase; videoroom and room are read here
// under the same keys.
std::shared_ptr<VideoRoomAttachedEvent> VideoRoomAttachedEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<VideoRoomAttachedEvent>();
    e->videoroom = r.text(QStringLiteral("videoroom"));
    e->room = r.any(QStringLiteral("room"));
    e->streams = readList<AttachedStreams>(r, QStringLiteral("streams"));
    return e;
}

// Writes the same three keys that fromJson reads.
QJsonObject VideoRoomAttachedEvent::toJson() const {
    return {{QStringLiteral("videoroom"), optionalJson(videoroom)},
            {QStringLiteral("room"), room},
            {QStringLiteral("streams"), writeList(streams)}};
}

QString VideoRoomAttachedEvent::toString() const {
    return QStringLiteral("VideoRoomAttachedEvent{videoroom: %1, room: %2}")
        .arg(optionalText(videoroom), jsonValueText(room));
}

// leaving is read through integer, which matches the rule that picks this class only when
// "leaving" is an integer.
std::shared_ptr<VideoRoomLeavingEvent> VideoRoomLeavingEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<VideoRoomLeavingEvent>();
    e->readBase(r);
    e->leaving = r.integer(QStringLiteral("leaving"));
    return e;
}

QJsonObject VideoRoomLeavingEvent::toJson() const {
    QJsonObject out = baseJson();
    out.insert(QStringLiteral("leaving"), optionalJson(leaving));
    return out;
}

// The rule picks this class only for an integer "unpublished", but the value is kept raw here
// through any.
std::shared_ptr<VideoRoomUnPublishedEvent> VideoRoomUnPublishedEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<VideoRoomUnPublishedEvent>();
    e->readBase(r);
    e->unpublished = r.any(QStringLiteral("unpublished"));
    return e;
}

QJsonObject VideoRoomUnPublishedEvent::toJson() const {
    QJsonObject out = baseJson();
    out.insert(QStringLiteral("unpublished"), unpublished);
    return out;
}

// configured keeps the text that the rule compared against "ok".
std::shared_ptr<VideoRoomConfigured> VideoRoomConfigured::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    auto e = std::make_shared<VideoRoomConfigured>();
    e->readBase(r);
    e->configured = r.text(QStringLiteral("configured"));
    return e;
}

QJsonObject VideoRoomConfigured::toJson() const {
    QJsonObject out{{QStringLiteral("videoroom"), optionalJson(videoroom)}};
    out.insert(QStringLiteral("configured"), optionalJson(configured));
    return out;
}

}  // namespace relvane
