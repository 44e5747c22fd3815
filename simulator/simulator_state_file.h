#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class FakeBackend;

// Keeps the simulator's accounts and sessions (registrations, verifications, password
// resets, issued tokens) in a JSON file, so a restart does not sign the user out or undo
// what they did. Each change is written before its reply goes out (the file is small).
class SimulatorStateFile : public QObject {
    Q_OBJECT
public:
    // "<user's data folder>/velmora-simulator/state.json".
    static QString defaultPath();

    SimulatorStateFile(QString path, FakeBackend &backend, QObject *parent = nullptr);

    // Applies the saved state, if any; false with `error` set when the file exists but
    // cannot be read (the simulator then starts from its seed and overwrites it).
    bool restore(QString *error = nullptr);
    // Writes the current state (atomically); false with `error` set on failure.
    bool save(QString *error = nullptr);
    const QString &path() const { return path_; }

private:
    void saveNow();

    QString path_;
    FakeBackend &backend_;
};
