#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class FakeBackend;

// The files the scripted agent sends, read from the demo assets folder and stored in
// the backend as the service stores uploads, so the client downloads them like any other.
class AgentMedia {
public:
    AgentMedia(FakeBackend &backend, QString folder);

    // The message's media entry for one asset, shown under `shownName`; nullopt (and a
    // warning) when the asset cannot be read.
    std::optional<QJsonObject> attach(const QString &asset, const QString &shownName);
    QString folder() const { return folder_; }

    // The assets folder beside the program (the build copies it there).
    static QString defaultFolder();

private:
    FakeBackend &backend_;
    QString folder_;
};
