#include "simulator_state_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include "fake_backend.h"

QString SimulatorStateFile::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmora-simulator/state.json");
}

SimulatorStateFile::SimulatorStateFile(QString path, FakeBackend &backend, QObject *parent)
    : QObject(parent), path_(std::move(path)), backend_(backend) {
    // Written before the change's reply goes out: a stop right after an answer loses nothing.
    connect(&backend_, &FakeBackend::accountsChanged, this, &SimulatorStateFile::saveNow);
}

bool SimulatorStateFile::restore(QString *error) {
    QFile file(path_);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error != nullptr) {
            *error = QStringLiteral("not a state file (%1)").arg(parseError.errorString());
        }
        return false;
    }
    backend_.restoreAccountState(document.object());
    return true;
}

bool SimulatorStateFile::save(QString *error) {
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        if (error != nullptr) {
            *error = QStringLiteral("cannot create ") + QFileInfo(path_).absolutePath();
        }
        return false;
    }
    // Passwords and tokens of the simulator's made-up accounts: private to the user all the same.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(backend_.accountState()).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

void SimulatorStateFile::saveNow() {
    QString error;
    if (!save(&error)) {
        QTextStream(stderr) << "velmora-simulator: cannot save " << path_ << ": " << error << '\n';
    }
}
