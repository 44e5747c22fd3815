#include "issued_secrets_record.h"

#include "fake_backend.h"

#include <QJsonArray>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IssuedSecretsRecord::open(const QString &path, QString *error) {
    const auto fail = [&](const QString &reason) {
        if (error != nullptr) {
            *error = path + QStringLiteral(": ") + reason;
        }
        return false;
    };
    // O_NOFOLLOW and the checks below: the file must be this user's own, never a link to
    // somewhere the secrets would be read by others.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return fail(QStringLiteral("not a plain file of this user"));
    }
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file_.errorString());
    }
    return true;
}

void IssuedSecretsRecord::watch(FakeBackend &backend) {
    // A sign-in or refresh announces itself while its answer is built, with the new tokens
    // already held.
    connect(&backend, &FakeBackend::accountsChanged, this, [this, &backend] { sweep(backend); });
    // A channel token is made after its request is logged: looked for once the turn is over.
    connect(&backend, &FakeBackend::requestLogged, this, [this, &backend] {
        if (!sweepPending_) {
            sweepPending_ = true;
            QTimer::singleShot(0, this, [this, &backend] {
                sweepPending_ = false;
                sweep(backend);
            });
        }
    });
    sweep(backend);
}

void IssuedSecretsRecord::note(const QString &kind, const QString &value) {
    if (!file_.isOpen() || value.isEmpty() || seen_.contains(value)) {
        return;
    }
    seen_.insert(value);
    // Written at once: the simulator may be ended by a signal at any moment.
    file_.write((kind + u' ' + value + u'\n').toUtf8());
    file_.flush();
}

void IssuedSecretsRecord::sweep(FakeBackend &backend) {
    const QJsonObject accounts = backend.accountState();
    for (const auto &[list, kind] : {std::pair{QStringLiteral("accessTokens"), QStringLiteral("access-token")},
                                     std::pair{QStringLiteral("refreshTokens"), QStringLiteral("refresh-token")}}) {
        for (const QJsonValue &entry : accounts.value(list).toArray()) {
            note(kind, entry.toObject().value(QStringLiteral("token")).toString());
        }
    }
    const FakeBackendStore &store = backend.store();
    for (auto it = store.realtimeConnectTokens.cbegin(); it != store.realtimeConnectTokens.cend(); ++it) {
        note(QStringLiteral("realtime-token"), it.key());
    }
    for (auto it = store.realtimeSubscriptionTokens.cbegin(); it != store.realtimeSubscriptionTokens.cend(); ++it) {
        note(QStringLiteral("channel-token"), it.key());
    }
}
