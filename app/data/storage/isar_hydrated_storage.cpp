#include "data/storage/isar_hydrated_storage.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "data/logger/logger_repository.h"
#include "data/storage/hydrated_storage_error.h"
#include "data/storage/json_text.h"
#include "data/storage/private_files.h"
#include "data/storage/sqlite_database.h"

namespace {

using Kind = HydratedStorageError::Kind;

constexpr const char *kCreateTable =
    "CREATE TABLE IF NOT EXISTS HydratedEntry ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key TEXT NOT NULL UNIQUE,"
    " value TEXT NOT NULL)";
constexpr const char *kTableExists = "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'HydratedEntry'";
constexpr const char *kSelectAll = "SELECT key, value FROM HydratedEntry ORDER BY id";
constexpr const char *kUpsert =
    "INSERT INTO HydratedEntry (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char *kDeleteKey = "DELETE FROM HydratedEntry WHERE key = ?1";
constexpr const char *kDeleteAll = "DELETE FROM HydratedEntry";

// Companions SQLite keeps next to the database; they belong to it when it is set aside.
const QStringList kCompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

struct OpenedDatabase {
    std::unique_ptr<SqliteDatabase> database;
    QHash<QString, QJsonValue> cache;
};

QHash<QString, QJsonValue> loadCache(SqliteDatabase &db) {
    QHash<QString, QJsonValue> cache;
    if (db.readOnly() && db.queryText(kTableExists).isEmpty()) {
        return cache;  // a read-only store never creates the table
    }
    for (const auto &[key, text] : db.selectTextPairs(kSelectAll)) {
        if (key.isNull() || text.isNull()) {
            continue;
        }
        // Undecodable text is skipped; it stays in the table until the next write of its key.
        if (std::optional<QJsonValue> value = JsonText::decode(text)) {
            cache.insert(key, *value);
        }
    }
    return cache;
}

// Throws SqliteError; a damaged file shows up here as SQLITE_NOTADB or SQLITE_CORRUPT.
OpenedDatabase openAndLoad(const QString &path, bool readOnly) {
    OpenedDatabase opened{SqliteDatabase::open(path, readOnly), {}};
    SqliteDatabase &db = *opened.database;
    db.exec("PRAGMA busy_timeout = 2000");
    const QString verdict = db.queryText("PRAGMA quick_check");
    if (verdict != QLatin1String("ok")) {
        throw SqliteError(SQLITE_CORRUPT, QStringLiteral("integrity check failed: ") + verdict);
    }
    if (!readOnly) {
        // Only after the check: switching the journal mode rewrites the header.
        db.exec("PRAGMA journal_mode = WAL");
        db.exec("PRAGMA synchronous = NORMAL");
        db.exec(kCreateTable);
    }
    opened.cache = loadCache(db);
    return opened;
}

HydratedStorageError storageError(const SqliteError &error, const QString &what) {
    const Kind kind = error.isCorruption() ? Kind::corrupt : error.isLock() ? Kind::locked : Kind::io;
    return HydratedStorageError(kind, what + QStringLiteral(": ") + error.message());
}

void makeDatabaseFilesPrivate(const QString &path) {
    PrivateFiles::makeFile(path);  // SQLite gives its companions the database file's mode
    for (const QString &suffix : kCompanionSuffixes) {
        if (QFileInfo::exists(path + suffix)) {
            PrivateFiles::makeFile(path + suffix);
        }
    }
}

// Sets the damaged database and its companions aside under one stamp; nothing is deleted.
QString setDatabaseAside(const QString &path) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString movedTo = PrivateFiles::moveAside(path, stamp);
    for (const QString &suffix : kCompanionSuffixes) {
        PrivateFiles::moveAside(path + suffix, stamp);
    }
    return movedTo;
}

struct OpenOutcome {
    std::shared_ptr<IsarHydratedStorage> store;
    Kind errorKind = Kind::io;
    QString errorMessage;
};

struct BuildMemo {
    std::shared_ptr<IsarHydratedStorage> instance;
    std::optional<QFuture<OpenOutcome>> pending;
    quint64 generation = 0;
};

BuildMemo &buildMemo() {
    static BuildMemo memo;
    return memo;
}

}  // namespace

IsarHydratedStorage::IsarHydratedStorage(std::unique_ptr<SqliteDatabase> database,
                                         std::unique_ptr<PrivateFiles::ExclusiveLock> lock,
                                         QHash<QString, QJsonValue> cache, bool readOnly)
    : lock_(std::move(lock)), database_(std::move(database)), cache_(std::move(cache)), readOnly_(readOnly) {
    writer_.setMaxThreadCount(1);
    writer_.setExpiryTimeout(-1);  // one long-lived thread keeps the connection on one thread
}

IsarHydratedStorage::~IsarHydratedStorage() {
    flushPendingWrites();
    writer_.waitForDone();  // queued writes finish before the connection closes
}

std::shared_ptr<IsarHydratedStorage> IsarHydratedStorage::openWithRecovery(bool readOnly, const QString &directory) {
    if (directory.trimmed().isEmpty() || !QDir::isAbsolutePath(directory)) {
        throw HydratedStorageError(Kind::invalidPath,
                                   QStringLiteral("the persisted-state store needs an absolute folder, got \"") +
                                       directory + QStringLiteral("\""));
    }
    PrivateFiles::makeDirectory(directory);
    const QString path = directory + QLatin1Char('/') + QLatin1String(kDatabaseFile);

    std::unique_ptr<PrivateFiles::ExclusiveLock> lock;
    if (!readOnly) {
        lock = std::make_unique<PrivateFiles::ExclusiveLock>(directory + QLatin1Char('/') + QLatin1String(kLockFile));
        makeDatabaseFilesPrivate(path);
    } else if (!QFileInfo::exists(path)) {
        return std::shared_ptr<IsarHydratedStorage>(new IsarHydratedStorage(nullptr, nullptr, {}, true));
    }

    OpenedDatabase opened;
    QString setAside;
    try {
        opened = openAndLoad(path, readOnly);
    } catch (const SqliteError &error) {
        if (readOnly || !error.isCorruption()) {
            throw storageError(error, QStringLiteral("cannot open the persisted-state store"));
        }
        setAside = setDatabaseAside(path);
        try {
            makeDatabaseFilesPrivate(path);
            opened = openAndLoad(path, readOnly);
        } catch (const SqliteError &again) {
            throw storageError(again, QStringLiteral("cannot open a fresh persisted-state store"));
        }
    }
    auto store = std::shared_ptr<IsarHydratedStorage>(
        new IsarHydratedStorage(std::move(opened.database), std::move(lock), std::move(opened.cache), readOnly));
    store->setAsidePath_ = setAside;
    return store;
}

QCoro::Task<std::shared_ptr<IsarHydratedStorage>> IsarHydratedStorage::build(bool readOnly, QString directory) {
    BuildMemo &memo = buildMemo();
    // co_return of an lvalue moves from it (QCoro 0.8): hand out copies of the memo.
    if (memo.instance) {
        co_return std::shared_ptr<IsarHydratedStorage>(memo.instance);
    }
    if (!memo.pending) {
        ++memo.generation;
        memo.pending = QtConcurrent::run([readOnly, directory]() -> OpenOutcome {
            try {
                return {openWithRecovery(readOnly, directory), Kind::io, {}};
            } catch (const HydratedStorageError &error) {
                return {nullptr, error.kind(), error.message()};
            } catch (const std::exception &error) {
                return {nullptr, Kind::io, QString::fromUtf8(error.what())};
            }
        });
    }
    const quint64 generation = memo.generation;
    const QFuture<OpenOutcome> pending = *memo.pending;
    const OpenOutcome outcome = co_await pending;

    BuildMemo &after = buildMemo();
    if (after.generation == generation) {
        after.pending.reset();  // cleared on success and on failure alike
    }
    if (!outcome.store) {
        throw HydratedStorageError(outcome.errorKind, outcome.errorMessage);
    }
    if (!after.instance) {
        after.instance = outcome.store;
        if (!outcome.store->setAsidePath().isEmpty()) {
            LoggerRepository::instance().warning(QStringLiteral("Persisted state was damaged; kept it at ") +
                                                 outcome.store->setAsidePath() +
                                                 QStringLiteral(" and started with an empty store"));
        }
    }
    co_return std::shared_ptr<IsarHydratedStorage>(after.instance);
}

void IsarHydratedStorage::forgetBuiltInstance() {
    BuildMemo &memo = buildMemo();
    memo.instance.reset();
    memo.pending.reset();
    ++memo.generation;
}

QJsonValue IsarHydratedStorage::readStored(const QString &key) const {
    return cache_.value(key, QJsonValue(QJsonValue::Undefined));
}

QCoro::Task<void> IsarHydratedStorage::runOnWriter(std::function<void(SqliteDatabase &)> step, QString what) {
    SqliteDatabase *db = database_.get();
    const QFuture<std::optional<SqliteError>> done =
        QtConcurrent::run(&writer_, [db, step = std::move(step)]() -> std::optional<SqliteError> {
            try {
                step(*db);
                return std::nullopt;
            } catch (const SqliteError &error) {
                return error;
            }
        });
    const std::optional<SqliteError> failure = co_await done;
    if (failure) {
        throw storageError(*failure, what);
    }
}

QCoro::Task<void> IsarHydratedStorage::writeStored(const QString &key, const QJsonValue &value) {
    if (readOnly_) {
        co_return;
    }
    cache_.insert(key, value);
    const QString ownKey = key;
    const QString text = JsonText::encode(value);
    // Built outside the co_await: g++ 12 destroys a capturing lambda temporary of a
    // co_await expression twice.
    QCoro::Task<void> saved = runOnWriter(
        [ownKey, text](SqliteDatabase &db) {
            db.execBound(kUpsert, {ownKey, text});
        },
        QStringLiteral("cannot save ") + ownKey);
    co_await std::move(saved);
}

QCoro::Task<void> IsarHydratedStorage::removeStored(const QString &key) {
    if (readOnly_) {
        co_return;
    }
    cache_.remove(key);
    const QString ownKey = key;
    QCoro::Task<void> deleted = runOnWriter([ownKey](SqliteDatabase &db) { db.execBound(kDeleteKey, {ownKey}); },
                                            QStringLiteral("cannot delete ") + ownKey);
    co_await std::move(deleted);
}

QCoro::Task<void> IsarHydratedStorage::clearStored() {
    if (readOnly_) {
        co_return;
    }
    cache_.clear();
    QCoro::Task<void> cleared =
        runOnWriter([](SqliteDatabase &db) { db.exec(kDeleteAll); }, QStringLiteral("cannot clear"));
    co_await std::move(cleared);
}

QCoro::Task<void> initializeHydratedStorage(bool readOnly, std::chrono::milliseconds patience) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty()) {
        throw HydratedStorageError(Kind::invalidPath, QStringLiteral("the application has no data folder"));
    }
    const QString folder = base + QLatin1Char('/') + QLatin1String(IsarHydratedStorage::kFolderName);
    QElapsedTimer waited;
    waited.start();
    std::chrono::milliseconds pause{250};
    for (;;) {
        QCoro::Task<std::shared_ptr<IsarHydratedStorage>> opening = IsarHydratedStorage::build(readOnly, folder);
        std::optional<HydratedStorageError> failure;
        try {
            std::shared_ptr<IsarHydratedStorage> store = co_await std::move(opening);
            HydratedStorage::setInstance(std::move(store));
            co_return;
        } catch (const HydratedStorageError &error) {
            failure = error;
        }
        // A store held by an instance that is still quitting, or by another program,
        // is usually free again moments later.
        const std::chrono::milliseconds left = patience - std::chrono::milliseconds(waited.elapsed());
        if (!failure->isTransient() || left < pause) {
            throw *failure;
        }
        LoggerRepository::instance().warning(QStringLiteral("Persisted state is locked (") + failure->message() +
                                             QStringLiteral("); trying again"));
        co_await QCoro::sleepFor(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
    }
}
