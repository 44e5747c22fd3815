#pragma once

#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QStringList>

// The file manager's org.freedesktop.FileManager1 as far as showing items goes: it shows
// them, refuses with an error, or never answers.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    enum class Answer { shows, refuses, staysSilent };
    Answer answer = Answer::shows;
    QStringList shown;  // the URIs of every call

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId) {
        Q_UNUSED(startupId);
        shown << uris;
        if (answer == Answer::refuses) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
        } else if (answer == Answer::staysSilent) {
            setDelayedReply(true);  // and no reply ever follows
        }
    }
};
