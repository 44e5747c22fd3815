#pragma once

#include <QJsonObject>
#include <QList>

#include "relvane/events/janus_event.h"
#include "relvane/events/json_reader.h"

namespace relvane {

struct AudioBridgeParticipants {
    QJsonValue id;
    std::optional<QString> display;
    std::optional<bool> setup;
    std::optional<bool> muted;
    std::optional<bool> talking;
    std::optional<qint64> spatialPosition;

    static AudioBridgeParticipants fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    AudioBridgeParticipants copyWith(std::optional<bool> newTalking) const;
    bool operator==(const AudioBridgeParticipants &) const = default;
};

// The members every AudioBridge event shares, and its text form.
class AudioBridgeEvent : public PluginEventData {
public:
    std::optional<QString> audiobridge;
    QJsonValue room;
    QString toString() const override;

protected:
    void readBase(const JsonReader &r);
};

class AudioBridgeJoinedEvent final : public AudioBridgeEvent {
public:
    QJsonValue id;
    std::optional<QString> display;
    std::optional<QList<AudioBridgeParticipants>> participants;

    static std::shared_ptr<AudioBridgeJoinedEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("AudioBridgeJoinedEvent"); }
    QJsonObject toJson() const override;
};

class AudioBridgeNewParticipantsEvent final : public AudioBridgeEvent {
public:
    QList<AudioBridgeParticipants> participants;

    static std::shared_ptr<AudioBridgeNewParticipantsEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("AudioBridgeNewParticipantsEvent"); }
    QJsonObject toJson() const override;
};

class AudioBridgeConfiguredEvent final : public PluginEventData {
public:
    std::optional<QString> audiobridge;
    QJsonValue room;
    std::optional<QString> result;

    static std::shared_ptr<AudioBridgeConfiguredEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("AudioBridgeConfiguredEvent"); }
    QJsonObject toJson() const override;
    QString toString() const override;
};

class AudioBridgeLeavingEvent final : public AudioBridgeEvent {
public:
    QJsonValue leaving;

    static std::shared_ptr<AudioBridgeLeavingEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("AudioBridgeLeavingEvent"); }
    QJsonObject toJson() const override;
};

class AudioBridgeTalkingEvent final : public AudioBridgeEvent {
public:
    QJsonValue id;
    bool talking = false;

    static std::shared_ptr<AudioBridgeTalkingEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("AudioBridgeTalkingEvent"); }
    QJsonObject toJson() const override;
};

class AudioBridgeDestroyedEvent final : public AudioBridgeEvent {
public:
    static std::shared_ptr<AudioBridgeDestroyedEvent> fromJson(const QJsonObject &json);
    QString typeName() const override { return QStringLiteral("AudioBridgeDestroyedEvent"); }
    QJsonObject toJson() const override;
};

}  // namespace relvane
