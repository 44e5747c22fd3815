#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>

#include "core/hydrated_storage.h"

class SqliteDatabase;
namespace PrivateFiles {
class ExclusiveLock;
}

// The persisted-state store: one SQLite table `HydratedEntry` (key unique, value JSON
// text) in the folder "hydrated_isar", fronted by a cache filled once at open.
// Reads come from the cache; writes update it at once and reach the database on one
// worker thread, in call order, so the GUI thread never waits on the disk.
// Use from one thread (the GUI thread).
class IsarHydratedStorage final : public HydratedStorage {
public:
    static constexpr const char *kFolderName = "hydrated_isar";
    static constexpr const char *kDatabaseFile = "hydrated.sqlite";
    static constexpr const char *kLockFile = "hydrated.lock";

    // The process-wide store: the opened instance, the opening in progress, or a new
    // opening of `directory`. Throws HydratedStorageError.
    static QCoro::Task<std::shared_ptr<IsarHydratedStorage>> build(bool readOnly, QString directory);

    // One opening, without memoisation (blocking; build runs it on a worker thread).
    // Creates the folder, takes the instance lock (not in read-only mode), opens the
    // database and loads the cache. A damaged database file is moved aside and a fresh one
    // opened; no other failure touches the files. Throws HydratedStorageError.
    static std::shared_ptr<IsarHydratedStorage> openWithRecovery(bool readOnly, const QString &directory);

    // Forgets the instance build has opened, so a test can open another folder.
    static void forgetBuiltInstance();

    ~IsarHydratedStorage() override;

    bool isReadOnly() const { return readOnly_; }
    // Where a damaged database was moved at open; empty when none was.
    const QString &setAsidePath() const { return setAsidePath_; }

protected:
    QJsonValue readStored(const QString &key) const override;
    QCoro::Task<void> writeStored(const QString &key, const QJsonValue &value) override;
    QCoro::Task<void> removeStored(const QString &key) override;
    QCoro::Task<void> clearStored() override;

private:
    IsarHydratedStorage(std::unique_ptr<SqliteDatabase> database, std::unique_ptr<PrivateFiles::ExclusiveLock> lock,
                        QHash<QString, QJsonValue> cache, bool readOnly);

    QCoro::Task<void> runOnWriter(std::function<void(SqliteDatabase &)> step, QString what);

    std::unique_ptr<PrivateFiles::ExclusiveLock> lock_;
    std::unique_ptr<SqliteDatabase> database_;  // null in read-only mode when no file existed
    QHash<QString, QJsonValue> cache_;
    bool readOnly_;
    QString setAsidePath_;
    QThreadPool writer_;  // one thread: database steps run one after another, in order
};

// Opens the store in the application's data folder and installs it as the storage of
// every persisted state holder. While the store is locked by someone else it tries again
// for up to `patience`. Throws HydratedStorageError.
QCoro::Task<void> initializeHydratedStorage(bool readOnly = false,
                                            std::chrono::milliseconds patience = std::chrono::milliseconds(0));
