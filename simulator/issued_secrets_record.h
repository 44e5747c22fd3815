#pragma once

#include <QFile>
#include <QObject>
#include <QSet>
#include <QString>

class FakeBackend;

// Every secret the simulator hands out, as it hands it out: for a test that searches the
// logs of a whole run for the values really used (a token rotated away between two looks
// at the state file is found too). One "<kind> <value>" a line, in a file only the user
// may read; off unless a test asks for it. Never a log: nothing here is printed.
class IssuedSecretsRecord : public QObject {
    Q_OBJECT
public:
    // The environment variable that names the file (test runs only).
    static constexpr const char *kEnvironmentVariable = "VELMORA_SIMULATOR_SECRETS_RECORD";

    explicit IssuedSecretsRecord(QObject *parent = nullptr) : QObject(parent) {}

    // Opens `path` for appending, made with mode 0600 when missing; refuses a link, a file of
    // another user or anything but a plain file. False with the reason in `error`.
    bool open(const QString &path, QString *error);

    // Records the sessions' tokens (each sign-in and refresh) and the channel tokens the
    // backend issues, from now on and those it holds already.
    void watch(FakeBackend &backend);

    // Records one value once; `kind` says what it is ("call-pin", "gateway-token", ...).
    void note(const QString &kind, const QString &value);

private:
    void sweep(FakeBackend &backend);

    QFile file_;
    QSet<QString> seen_;
    bool sweepPending_ = false;
};
