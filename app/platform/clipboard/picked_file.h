#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// A local file to send: from the file picker, a paste, a drop or a voice recording.
struct PickedFile {
    QString path;  // absolute
    QString name;  // shown to the user
    qint64 size = 0;

    static PickedFile fromPath(const QString &path) {
        const QFileInfo info(path);
        return {info.absoluteFilePath(), info.fileName(), info.size()};
    }
    static QList<PickedFile> fromPaths(const QStringList &paths) {
        QList<PickedFile> files;
        for (const QString &path : paths) {
            files.append(fromPath(path));
        }
        return files;
    }
    bool operator==(const PickedFile &) const = default;
};
