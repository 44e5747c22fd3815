/*
 * Declares the VideoRoom event classes and the entry structs they hold. Each type has a static
 * fromJson that builds a fresh value and a toJson that writes it back. Members with a fixed JSON
 * type are std::optional of that type; the rest are raw QJsonValue. Most events derive from
 * VideoRoomEvent for the shared videoroom and room members, while VideoRoomAttachedEvent derives
 * from PluginEventData directly and declares them itself.
 */
#pragma once

#include <QJsonObject>
#include <QList>

#include "relvane/events/janus_event.h"
#include "relvane/events/json_reader.h"

namespace relvane {

// One media stream entry, as listed under a publisher's "streams".
struct Streams {
    QJsonValue disabled;
    std::optional<QString> description;
    QJsonValue moderated;
    QJsonValue simulcast;
    QJsonValue svc;
    std::optional<QString> type;
    QJsonValue mindex;
    std::optional<QString> codec;
    std::optional<QString> mid;
    QJsonValue fec;
    QJsonValue talking;

    static Streams fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    // The defaulted equality compares every member in declaration order, using Qt's equality for
    // the QJsonValue members.
    bool operator==(const Streams &) const = default;
};

struct Publishers {
    QJsonValue id;
    std::optional<QString> display;
    std::optional<QString> audioCodec;
    std::optional<QString> videoCodec;
    // nullopt when the key is absent; an empty list when the array is empty.
    std::optional<QList<Streams>> streams;
    QJsonValue talking;

    static Publishers fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const Publishers &) const = default;
};

struct AttachedStreams {
    // An integer here, whereas Streams keeps mindex as a raw value.
    std::optional<qint64> mindex;
    std::optional<QString> mid;
    std::optional<QString> type;
    QJsonValue feedId;
    QJsonValue feedMid;
    std::optional<QString> feedDisplay;
    QJsonValue send;
    QJsonValue ready;

    static AttachedStreams fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const AttachedStreams &) const = default;
};

// The members every VideoRoom event shares, and its text form.
class VideoRoomEvent : public PluginEventData {
public:
    std::optional<QString> videoroom;
    QJsonValue room;
    // The text form holds only videoroom and room; the leaf classes below inherit it.
    QString toString() const override;

protected:
    // Protected helpers for the subclasses' fromJson and toJson, so the shared keys are read and
    // written in one place.
    void readBase(const JsonReader &r);
    QJsonObject baseJson() const;
};

class VideoRoomJoinedEvent final : public VideoRoomEvent {
public:
    std::optional<QString> description;
    QJsonValue id;
    // Read through integer, unlike id, which is kept raw.
    std::optional<qint64> privateId;
    std::optional<QList<Publishers>> publishers;

    static std::shared_ptr<VideoRoomJoinedEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("VideoRoomJoinedEvent"); }
    QJsonObject toJson() const override;
};

class VideoRoomNewPublisherEvent final : public VideoRoomEvent {
public:
    std::optional<QList<Publishers>> publishers;

    static std::shared_ptr<VideoRoomNewPublisherEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("VideoRoomNewPublisherEvent"); }
    QJsonObject toJson() const override;
};

class VideoRoomUpdatedEvent final : public VideoRoomEvent {
public:
    // Uses the same entry type as VideoRoomAttachedEvent.
    std::optional<QList<AttachedStreams>> streams;

    static std::shared_ptr<VideoRoomUpdatedEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("VideoRoomUpdatedEvent"); }
    QJsonObject toJson() const override;
};

// Not a VideoRoomEvent: it declares videoroom and room itself and supplies its own toString.
class VideoRoomAttachedEvent final : public PluginEventData {
public:
    std::optional<QString> videoroom;
    QJsonValue room;
    std::optional<QList<AttachedStreams>> streams;

    static std::shared_ptr<VideoRoomAttachedEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("VideoRoomAttachedEvent"); }
    QJsonObject toJson() const override;
    QString toString() const override;
};

class VideoRoomLeavingEvent final : public VideoRoomEvent {
public:
    // An integer; the rule picks this class only when "leaving" is an integer.
    std::optional<qint64> leaving;

    static std::shared_ptr<VideoRoomLeavingEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("VideoRoomLeavingEvent"); }
    QJsonObject toJson() const override;
};

class VideoRoomUnPublishedEvent final : public VideoRoomEvent {
public:
    // Kept raw, although the rule requires an integer to pick this class.
    QJsonValue unpublished;

    static std::shared_ptr<VideoRoomUnPublishedEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("VideoRoomUnPublishedEvent"); }
    QJsonObject toJson() const override;
};

class VideoRoomConfigured final : public VideoRoomEvent {
public:
    std::optional<QString> configured;

    static std::shared_ptr<VideoRoomConfigured> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("VideoRoomConfigured"); }
    QJsonObject toJson() const override;
};

}  // namespace relvane
