#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "completion/completion.h"
#include "localization/locales_decoding.h"

// The locales state of the process, shared by every TranslationsDelegate: the decoded
// root with the time it was obtained, the load in progress, and the cache file
// "locales_cache/locales_v2.json" in the application's data directory.
class LocalesStore {
public:
    using Clock = std::function<QDateTime()>;

    static LocalesStore &instance();

    const std::optional<LocalesRoot> &root() const { return root_; }
    QDateTime obtainedAt() const { return obtainedAt_; }
    void setRoot(LocalesRoot root, const QDateTime &at);
    // True when a root exists and was obtained less than `ttl` ago.
    bool isMemoryCacheFresh(std::chrono::seconds ttl) const;

    // The load in progress, which others join: every joiner waits for the same end.
    const std::optional<Completion<void>> &inFlight() const { return inFlight_; }
    void setInFlight(std::optional<Completion<void>> load) { inFlight_ = std::move(load); }

    // Fresh file cache, else the network, else the stale file cache. Failures end in
    // the log; the root then stays as it was.
    QCoro::Task<void> populate(QDateTime now, QString localesUrl, std::chrono::seconds ttl,
                               std::chrono::milliseconds fetchCap);

    // Nothing when the file is missing or, with freshOnly, `ttl` old or older. A file
    // that cannot be read or decoded is deleted.
    std::optional<LocalesRoot> readFileCache(bool freshOnly, std::chrono::seconds ttl) const;
    void writeFileCache(const LocalesRoot &root) const;

    QDateTime now() const;
    void setClock(Clock clock) { clock_ = std::move(clock); }
    QString cacheDirectory() const;
    QString cacheFilePath() const;
    void setCacheDirectory(const QString &directory) { cacheDirectory_ = directory; }

    // Tests: forget the root, the load in progress, the clock and the directory.
    void resetForTesting();

private:
    friend class Vars;  // the registry owns the one instance
    LocalesStore() = default;

    std::optional<LocalesRoot> root_;
    QDateTime obtainedAt_;
    std::optional<Completion<void>> inFlight_;
    Clock clock_;
    QString cacheDirectory_;
};

// GET of the locales address with a client of its own (no credentials), JSON content
// type, at most `cap` long. A status other than 200 fails with "Failed to load locales: <status>",
// and so does a body that failed or arrived cut, with the reason.
QCoro::Task<QByteArray> fetchLocalesBody(QString localesUrl, std::chrono::milliseconds cap);

// A failed fetch of the locales.
class LocalesFetchError : public std::runtime_error {
public:
    explicit LocalesFetchError(const QString &message) : std::runtime_error(message.toStdString()) {}
};
