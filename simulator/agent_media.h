#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class FakeBackend;
struct FakeMessage;

// The files the scripted agent sends, read from the demo assets folder and stored in
// the backend as the service stores uploads, so the client downloads them like any other.
class AgentMedia {
public:
    AgentMedia(FakeBackend &backend, QString folder);

    // The message's media entry for one asset, shown under `shownName`; nullopt (and a
    // warning) when the asset cannot be read.
    std::optional<QJsonObject> attach(const QString &asset, const QString &shownName);
    QString folder() const { return folder_; }

    // Makes `message` a media message as the service sends one (the client's own uploads
    // come back the same way): the file under "media", the words that go with it as its
    // "caption" (none when empty), and an empty "content". The client shows a media
    // message's caption; words left in its content never show.
    static void addTo(FakeMessage &message, const QJsonObject &media, const QString &caption);

    // The assets folder beside the program (the build copies it there).
    static QString defaultFolder();

private:
    FakeBackend &backend_;
    QString folder_;
};
