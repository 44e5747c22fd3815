#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

// A home folder of the test's own while this object lives: HOME and the configuration
// folder point into `path`, so the user's folders (Pictures, Documents) are those under it
// and no user-dirs file of the machine names others. Both variables are put back after.
class ScopedHome {
public:
    explicit ScopedHome(const QString &path)
        : home_(qgetenv("HOME")),
          config_(qgetenv("XDG_CONFIG_HOME")),
          hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("HOME", QFile::encodeName(path));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(path).filePath(QStringLiteral(".config"))));
    }
    ~ScopedHome() {
        qputenv("HOME", home_);
        if (hadConfig_) {
            qputenv("XDG_CONFIG_HOME", config_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    ScopedHome(const ScopedHome &) = delete;
    ScopedHome &operator=(const ScopedHome &) = delete;

private:
    QByteArray home_;
    QByteArray config_;
    bool hadConfig_;
};
