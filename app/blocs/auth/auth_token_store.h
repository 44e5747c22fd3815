#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class LoggerRepository;
class SecureValues;

// The session's access and refresh tokens as one item of the secure store, so that they
// never reach the persisted-state JSON. load() runs once at start-up, before the sign-in
// state is restored; after that the state owns the tokens and save() mirrors every change.
class AuthTokenStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("velmora_session_tokens");

    struct Tokens {
        std::optional<QString> accessToken;
        std::optional<QString> refreshToken;
        bool operator==(const Tokens &) const = default;
    };

    AuthTokenStore(SecureValues &secure, LoggerRepository &logger, QObject *parent = nullptr);

    // Reads the item once (later calls return at once). A failure is logged and leaves
    // nothing loaded; it never throws. Start-up waits for the keyring's answer at most
    // the start-up wait: a keyring that asks the user a question (to create or unlock
    // it) may take any time. The read goes on after that, and its answer is kept.
    QCoro::Task<void> load();
    static constexpr std::chrono::milliseconds kDefaultStartupWait{3000};
    void setStartupWait(std::chrono::milliseconds wait) { startupWait_ = wait; }
    bool hasLoaded() const { return loaded_.has_value(); }
    // The pair read by load(): nothing when it has not finished or failed; empty fields
    // when no item was stored.
    const std::optional<Tokens> &loaded() const { return loaded_; }

    // Stores the pair (both absent: deletes the item). Writes run one after another and
    // only the newest queued pair is written; failures are logged.
    void save(Tokens tokens);
    // Completes when every queued write has reached the store.
    QCoro::Task<void> idle();
    bool isWriting() const { return writing_; }

Q_SIGNALS:
    void drained();
    // The read finished after load() had stopped waiting for it; loaded() holds its pair.
    void loadedLate();

private:
    QCoro::Task<void> drain();
    QCoro::Task<void> readStored();

    SecureValues &secure_;
    LoggerRepository &logger_;
    bool loadStarted_ = false;
    bool stoppedWaiting_ = false;
    std::chrono::milliseconds startupWait_ = kDefaultStartupWait;
    std::optional<Tokens> loaded_;
    std::optional<Tokens> pending_;
    bool writing_ = false;
};
