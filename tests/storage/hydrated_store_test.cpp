/*
 * Tests IsarHydratedStorage, a key-to-JSON store kept in an SQLite file inside a per-test
 * temporary folder, together with a HydratedCubit that persists through it. Stores are opened with
 * `openWithRecovery` or `build`, and RawDatabase then reads or damages the file directly. This
 * checks the rows on disk, how damaged files are set aside, how a second writer or an SQLite lock
 * is reported, and that no user data is lost. Each test calls `forgetBuiltInstance` before and
 * after, so the shared instance of `build` does not carry over between tests. The global storage
 * instance is also reset to null afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>
#include <sys/stat.h>

#include <thread>

#include "core/hydrated_cubit.h"
#include "data/logger/logger_repository.h"
#include "data/storage/hydrated_storage_error.h"
#include "data/storage/isar_hydrated_storage.h"
#include "event_loop.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;
using Kind = HydratedStorageError::Kind;

namespace {

// Direct access to the database file, as another program (or a damaged disk) would have it.
class RawDatabase {
public:
    // Opens the file read-write and creates it if absent, beside any connection the store keeps.
    explicit RawDatabase(const QString &path) {
        sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawDatabase() { sqlite3_close_v2(db_); }
    // Returns the SQLite result code, which tests compare with SQLITE_OK.
    int exec(const QString &sql) { return sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }
    // Every column comes back as text, so `count(*)` compares as the string "1".
    QList<QStringList> rows(const QString &sql) {
        QList<QStringList> result;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
            }
            result << row;
        }
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3 *db_ = nullptr;
};

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here only returns from this helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Keeps only the permission bits, e.g. a regular file with mode 0100600 gives 0600; a failed stat
// leaves the zeroed struct and gives 0.
mode_t modeOf(const QString &path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// Returns the kind of the HydratedStorageError thrown by `action`. If nothing is thrown, it
// records a failure and returns `io`, so an `io` expectation can still match, but the test fails
// anyway. Other exception types pass through.
Kind kindOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const HydratedStorageError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "no HydratedStorageError";
    return Kind::io;
}

class HydratedStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // The folder is not created here; opening the store must create it and its parent.
        folder_ = temp_.path() + QStringLiteral("/support/hydrated_isar");
        // Without this, `build` could hand back the instance that a previous test built.
        IsarHydratedStorage::forgetBuiltInstance();
    }
    void TearDown() override {
        IsarHydratedStorage::forgetBuiltInstance();
        // Clears the global instance that the initialization and holder tests install.
        HydratedStorage::setInstance(nullptr);
    }

    QString databasePath() const { return folder_ + QStringLiteral("/hydrated.sqlite"); }
    std::shared_ptr<IsarHydratedStorage> open(bool readOnly = false) {
        return IsarHydratedStorage::openWithRecovery(readOnly, folder_);
    }
    QStringList filesInFolder() const { return QDir(folder_).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir temp_;
    QString folder_;
};

TEST_F(HydratedStoreTest, ConcurrentBuildsShareOneOpening) {
    // A second opening of the same folder would fail on the instance lock, so sharing is
    // visible as success of all three.
    std::shared_ptr<IsarHydratedStorage> first, second;
    // Stores the result through `out`; the tasks `a` and `b` must stay alive while waitUntil spins
    // the loop that finishes them.
    auto collect = [](QCoro::Task<std::shared_ptr<IsarHydratedStorage>> task,
                      std::shared_ptr<IsarHydratedStorage> *out) -> QCoro::Task<void> {
        *out = co_await std::move(task);
    };
    auto a = collect(IsarHydratedStorage::build(false, folder_), &first);
    auto b = collect(IsarHydratedStorage::build(false, folder_), &second);
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_EQ(first, second);
    // A later build returns the same instance once the first ones have finished.
    EXPECT_EQ(await(IsarHydratedStorage::build(false, folder_)), first);
}

TEST_F(HydratedStoreTest, FailedBuildIsReportedAndCanBeRetried) {
    // An empty path fails with invalidPath, and a valid folder still builds afterwards, so the
    // failure is not kept.
    EXPECT_EQ(kindOf([&] { await(IsarHydratedStorage::build(false, QString())); }), Kind::invalidPath);
    EXPECT_NE(await(IsarHydratedStorage::build(false, folder_)), nullptr);
}

TEST_F(HydratedStoreTest, ValuesSurviveReopenAndOneRowPerKey) {
    const QJsonObject auth{{QStringLiteral("email"), QStringLiteral("a@b.c")}, {QStringLiteral("id"), 42}};
    {
        auto store = open();
        await(store->write(QStringLiteral("AuthCubit"), QJsonObject{{QStringLiteral("stale"), true}}));
        // Overwrites the "stale" object, and the raw count below checks that the key still has a
        // single row.
        await(store->write(QStringLiteral("AuthCubit"), auth));
        await(store->write(QStringLiteral("list"), QJsonArray{1, QStringLiteral("two")}));
        // Quotes and SQL text come back unchanged, and the table still exists for the reads that
        // follow.
        await(store->write(QStringLiteral("text"), QStringLiteral("quote \" and ' ; DROP TABLE HydratedEntry;")));
        await(store->write(QStringLiteral("number"), 2.5));
        await(store->write(QStringLiteral("gone"), true));
        await(store->remove(QStringLiteral("gone")));
        EXPECT_EQ(store->read(QStringLiteral("AuthCubit")), QJsonValue(auth));
        EXPECT_TRUE(store->read(QStringLiteral("gone")).isUndefined());
    }
    RawDatabase raw(databasePath());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM HydratedEntry WHERE key = 'AuthCubit'")),
              QList<QStringList>{{QStringLiteral("1")}});

    auto reopened = open();
    EXPECT_EQ(reopened->read(QStringLiteral("AuthCubit")), QJsonValue(auth));
    EXPECT_EQ(reopened->read(QStringLiteral("list")), QJsonValue(QJsonArray{1, QStringLiteral("two")}));
    EXPECT_EQ(reopened->read(QStringLiteral("text")).toString(),
              QStringLiteral("quote \" and ' ; DROP TABLE HydratedEntry;"));
    EXPECT_EQ(reopened->read(QStringLiteral("number")).toDouble(), 2.5);
    EXPECT_TRUE(reopened->read(QStringLiteral("gone")).isUndefined());
    // After `clear` and a reopen, "list" is gone too, so clearing reaches the file and not just
    // the cache.
    await(reopened->clear());
    EXPECT_TRUE(reopened->read(QStringLiteral("AuthCubit")).isUndefined());
    reopened.reset();
    EXPECT_TRUE(open()->read(QStringLiteral("list")).isUndefined());
}

TEST_F(HydratedStoreTest, UndecodableValuesAreSkippedAndKept) {
    // Opening once creates the HydratedEntry table that the raw insert below needs.
    open().reset();  // creates the schema
    {
        RawDatabase raw(databasePath());
        // Six rows: a valid object, truncated JSON, two bare values, an empty string, a trailing
        // bracket and a bare JSON string; only "good" and "scalar" decode.
        ASSERT_EQ(raw.exec(QStringLiteral("INSERT INTO HydratedEntry (key, value) VALUES "
                                          "('good', '{\"a\":1}'), ('broken', '{\"a\":'), ('two', '1,2'),"
                                          "('empty', ''), ('trailing', '[1]]'), ('scalar', '\"hi\"')")),
                  SQLITE_OK);
    }
    auto store = open();
    EXPECT_EQ(store->read(QStringLiteral("good")), QJsonValue(QJsonObject{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(store->read(QStringLiteral("scalar")), QJsonValue(QStringLiteral("hi")));
    for (const char *key : {"broken", "two", "empty", "trailing"}) {
        EXPECT_TRUE(store->read(QLatin1String(key)).isUndefined()) << key;
    }
    store.reset();
    // All six rows remain, so undecodable values are skipped on read and not deleted.
    EXPECT_EQ(RawDatabase(databasePath()).rows(QStringLiteral("SELECT count(*) FROM HydratedEntry")),
              QList<QStringList>{{QStringLiteral("6")}});
}

TEST_F(HydratedStoreTest, DamagedDatabaseIsSetAsideNeverDeleted) {
    struct Case {
        const char *name;
        std::function<void(const QString &path)> damage;
    };
    const QList<Case> cases = {
        {"not a database", [](const QString &path) { writeFile(path, QByteArray(8192, 'x')); }},
        {"damaged page",
         [](const QString &path) {
             {
                 RawDatabase raw(path);
                 // DELETE journal mode makes the commit write into the main file instead of a WAL
                 // file, so the bytes overwritten below hit the table.
                 raw.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
                 raw.exec(
                     QStringLiteral("CREATE TABLE HydratedEntry (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                    " key TEXT NOT NULL UNIQUE, value TEXT NOT NULL)"));
                 raw.exec(QStringLiteral("BEGIN"));
                 // Two hundred rows of about 100 characters spread the table over the page that is
                 // overwritten below.
                 for (int i = 0; i < 200; ++i) {
                     raw.exec(QStringLiteral("INSERT INTO HydratedEntry (key, value) VALUES ('k%1', '\"%2\"')")
                                  .arg(i)
                                  .arg(QString(100, QLatin1Char('v'))));
                 }
                 raw.exec(QStringLiteral("COMMIT"));
             }
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(4096 + 16);  // inside the second page: the table's b-tree
             file.write(QByteArray(2048, '\xff'));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder_).removeRecursively();
        QDir().mkpath(folder_);
        c.damage(databasePath());
        // Kept so the set-aside copy can be compared byte for byte.
        const QByteArray damaged = readFile(databasePath());

        // Read-only: the error reaches the caller and nothing moves.
        EXPECT_EQ(kindOf([&] { open(true); }), Kind::corrupt);
        EXPECT_EQ(readFile(databasePath()), damaged);

        // A writable open moves the damaged file aside with identical bytes and starts empty: "k1"
        // is gone, and a new write survives a reopen.
        auto store = open();
        ASSERT_FALSE(store->setAsidePath().isEmpty());
        EXPECT_EQ(readFile(store->setAsidePath()), damaged);
        EXPECT_TRUE(store->read(QStringLiteral("k1")).isUndefined());
        await(store->write(QStringLiteral("AuthCubit"), QJsonObject{}));
        store.reset();
        EXPECT_EQ(open()->read(QStringLiteral("AuthCubit")), QJsonValue(QJsonObject{}));
    }
}

// Start-up opens the store on a worker thread; the holders' queued writes must still
// reach the database at the end of the GUI thread's turn, not only when it closes.
TEST_F(HydratedStoreTest, QueuedWritesReachTheDatabaseAtTheEndOfTheTurnOfAStoreOpenedOnAWorker) {
    std::shared_ptr<IsarHydratedStorage> store;
    // The store is created on a separate thread, which is joined before use, while the writes and
    // waiting happen on this thread.
    std::thread opener([&] { store = open(); });
    opener.join();
    ASSERT_TRUE(store);
    // Two queued writes to one key; only the second, `{"id":2}`, may be in the row at the end.
    store->writeSoon(QStringLiteral("AuthCubit"), QJsonObject{{QStringLiteral("id"), 1}});
    store->writeSoon(QStringLiteral("AuthCubit"), QJsonObject{{QStringLiteral("id"), 2}});
    RawDatabase raw(databasePath());
    EXPECT_TRUE(waitUntil(
        [&] {
            // The value is compared as the compact JSON text stored in the row.
            return raw.rows(QStringLiteral("SELECT value FROM HydratedEntry WHERE key = 'AuthCubit'")) ==
                   QList<QStringList>{{QStringLiteral("{\"id\":2}")}};
        },
        10s));
}

TEST_F(HydratedStoreTest, SecondInstanceIsRefusedAndWipesNothing) {
    auto owner = open();
    await(owner->write(QStringLiteral("AuthCubit"), QJsonObject{{QStringLiteral("signedIn"), true}}));
    const QStringList before = filesInFolder();

    // The second writable open fails with inUse and leaves the folder listing unchanged; the owner
    // can still write afterwards.
    EXPECT_EQ(kindOf([&] { open(); }), Kind::inUse);
    EXPECT_EQ(filesInFolder(), before);
    await(owner->write(QStringLiteral("CallCubit"), 1));  // the owner goes on

    // A reader needs no lock.
    EXPECT_EQ(open(true)->read(QStringLiteral("AuthCubit")),
              QJsonValue(QJsonObject{{QStringLiteral("signedIn"), true}}));
    // Once the owner is gone, a new open sees the owner's last write and reports no set-aside
    // file, so no recovery took place.
    owner.reset();
    auto next = open();
    EXPECT_EQ(next->read(QStringLiteral("CallCubit")), QJsonValue(1));
    EXPECT_TRUE(next->setAsidePath().isEmpty());
}

TEST_F(HydratedStoreTest, DatabaseLockedBySqliteIsReportedNotWiped) {
    {
        auto store = open();
        await(store->write(QStringLiteral("AuthCubit"), 7));
    }
    RawDatabase other(databasePath());  // e.g. an older build that took no instance lock
    // The other connection holds an exclusive SQLite lock; the open must fail with locked rather
    // than be treated as damage.
    ASSERT_EQ(other.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;")), SQLITE_OK);
    EXPECT_EQ(kindOf([&] { open(); }), Kind::locked);
    ASSERT_EQ(other.exec(QStringLiteral("COMMIT")), SQLITE_OK);
    EXPECT_EQ(other.rows(QStringLiteral("SELECT value FROM HydratedEntry WHERE key = 'AuthCubit'")),
              QList<QStringList>{{QStringLiteral("7")}});
    // No file with "corrupt" in its name appears, and the value 7 is still readable once the lock
    // ends.
    EXPECT_EQ(filesInFolder().filter(QStringLiteral("corrupt")), QStringList());
}

TEST_F(HydratedStoreTest, UnusablePathIsReportedNotWiped) {
    // The file path is a directory, so the open fails with io, and the file inside the directory
    // stays intact.
    QDir().mkpath(databasePath());  // a folder where the database file belongs
    writeFile(databasePath() + QStringLiteral("/keep.txt"), "user data");
    EXPECT_EQ(kindOf([&] { open(); }), Kind::io);
    EXPECT_EQ(readFile(databasePath() + QStringLiteral("/keep.txt")), QByteArray("user data"));

    // Empty, blank and relative folders each give invalidPath, and nothing is created under the
    // working directory.
    for (const QString &bad : {QString(), QStringLiteral("  "), QStringLiteral("relative/hydrated_isar")}) {
        EXPECT_EQ(kindOf([&] { IsarHydratedStorage::openWithRecovery(false, bad); }), Kind::invalidPath)
            << bad.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
}

TEST_F(HydratedStoreTest, ReadOnlyStoreNeverWrites) {
    // With no database yet, a read-only open reads as empty and creates no file.
    EXPECT_TRUE(open(true)->read(QStringLiteral("x")).isUndefined());  // no database yet: empty
    EXPECT_FALSE(QFileInfo::exists(databasePath()));
    {
        auto store = open();
        await(store->write(QStringLiteral("AuthCubit"), 1));
    }
    auto reader = open(true);
    // Writing, removing and clearing through a reader complete without an error and change
    // nothing, not even the reader's own cache.
    await(reader->write(QStringLiteral("AuthCubit"), 2));
    await(reader->remove(QStringLiteral("AuthCubit")));
    await(reader->clear());
    EXPECT_EQ(reader->read(QStringLiteral("AuthCubit")), QJsonValue(1));
    reader.reset();
    EXPECT_EQ(open()->read(QStringLiteral("AuthCubit")), QJsonValue(1));
}

TEST_F(HydratedStoreTest, FilesAndFoldersArePrivate) {
    auto store = open();
    await(store->write(QStringLiteral("AuthCubit"), 1));
    EXPECT_EQ(modeOf(temp_.path() + QStringLiteral("/support")), 0700u);
    EXPECT_EQ(modeOf(folder_), 0700u);
    const QStringList files = filesInFolder();
    // The folder holds a WAL file beside the database; every file, including that one, must be
    // 0600.
    EXPECT_TRUE(files.contains(QStringLiteral("hydrated.sqlite-wal")));
    for (const QString &file : files) {
        EXPECT_EQ(modeOf(folder_ + QLatin1Char('/') + file), 0600u) << file.toStdString();
    }
    store.reset();

    // Files left wider by an earlier version are narrowed.
    ::chmod(QFile::encodeName(folder_).constData(), 0755);
    ::chmod(QFile::encodeName(databasePath()).constData(), 0644);
    // Reopening narrows a 0755 folder to 0700 and a 0644 file to 0600.
    open().reset();
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(databasePath()), 0600u);
}

TEST_F(HydratedStoreTest, FailedWriteReachesTheCaller) {
    auto store = open();
    // Drops the table under the open store, so the next write fails in SQLite.
    RawDatabase(databasePath()).exec(QStringLiteral("DROP TABLE HydratedEntry"));
    // The failure surfaces as io from the awaited write.
    EXPECT_EQ(kindOf([&] { await(store->write(QStringLiteral("AuthCubit"), 1)); }), Kind::io);
    EXPECT_EQ(store->read(QStringLiteral("AuthCubit")), QJsonValue(1));  // the cache changed first
}

TEST_F(HydratedStoreTest, InitializeOpensTheApplicationDataFolder) {
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    // On Linux, QStandardPaths derives AppDataLocation from XDG_DATA_HOME, so the store lands
    // under the temporary folder; the check below confirms this.
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp_.path() + QStringLiteral("/data")));
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/hydrated_isar");
    await(initializeHydratedStorage());
    // Restored right after the await, before any assertion can return early.
    qputenv("XDG_DATA_HOME", savedDataHome);

    ASSERT_NE(HydratedStorage::instance(), nullptr);
    EXPECT_TRUE(expected.startsWith(temp_.path()));
    EXPECT_TRUE(QFileInfo::exists(expected + QStringLiteral("/hydrated.sqlite")));
    EXPECT_EQ(modeOf(expected), 0700u);
}

TEST_F(HydratedStoreTest, LockedStoreIsTriedAgainWithinThePatienceGiven) {
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp_.path() + QStringLiteral("/data")));
    // The scope guard restores the variable even when an ASSERT returns early.
    auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedDataHome); });
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/hydrated_isar");
    // A silent sink for the log lines the retries write; the guard below restores the default
    // sink.
    LoggerRepository::instance().setSink([](const QString &) {});
    auto quiet = qScopeGuard([] { LoggerRepository::instance().resetSink(); });

    // An instance that is still quitting holds the store.
    auto owner = IsarHydratedStorage::openWithRecovery(false, folder);
    await(owner->write(QStringLiteral("AuthCubit"), 7));

    // Not freed within the patience: the lock is reported, and nothing is installed.
    try {
        // The owner holds the store for the whole 300 ms, so initialization gives up with inUse
        // and installs no instance.
        await(initializeHydratedStorage(false, 300ms));
        ADD_FAILURE() << "opened a store that another instance holds";
    } catch (const HydratedStorageError &error) {
        EXPECT_EQ(error.kind(), Kind::inUse);
    }
    EXPECT_EQ(HydratedStorage::instance(), nullptr);

    // Freed while start-up still waits: the store opens with its data.
    QTimer::singleShot(600ms, [&] { owner.reset(); });
    await(initializeHydratedStorage(false, 10s));
    ASSERT_NE(HydratedStorage::instance(), nullptr);
    EXPECT_EQ(HydratedStorage::instance()->read(QStringLiteral("AuthCubit")), QJsonValue(7));
}

// A persisted holder as the application's cubits are: strict fromJson, literal key.
struct CounterState {
    // Persisted under the JSON key "count".
    int count = 0;
    bool operator==(const CounterState &) const = default;
};

class CounterCubit : public HydratedCubit<CounterState> {
public:
    // Hydrates in the constructor, so a global storage instance must already be set when a holder
    // is built.
    CounterCubit() : HydratedCubit(QStringLiteral("CounterCubit"), CounterState{}) { hydrate(); }
    // Accepts only an object whose "count" is a JSON number: a stored "five" gives nullopt and the
    // holder keeps its initial state.
    std::optional<CounterState> fromJson(const QJsonObject &json) const override {
        if (!json.value(QStringLiteral("count")).isDouble()) {
            return std::nullopt;
        }
        return CounterState{json.value(QStringLiteral("count")).toInt()};
    }
    QJsonObject toJson(const CounterState &state) const override { return {{QStringLiteral("count"), state.count}}; }
};

// In each case the holder starts from the stored value, or from 0 with one warning for a misfit.
// It then emits `expected + 1`, and a reopened store must hold that new value.
TEST_F(HydratedStoreTest, HolderRestoresItsStateOrFallsBackWithAWarning) {
    QStringList lines;
    LoggerRepository::instance().setSink([&](const QString &line) { lines << line; });
    struct Case {
        const char *name;
        QJsonValue stored;
        int expected;
        bool warns;
    };
    const QList<Case> cases = {
        {"fits", QJsonObject{{QStringLiteral("count"), 5}}, 5, false},
        {"wrong type inside", QJsonObject{{QStringLiteral("count"), QStringLiteral("five")}}, 0, true},
        {"not an object", QJsonArray{1, 2}, 0, true},
        {"nothing stored", QJsonValue(QJsonValue::Undefined), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        auto store = open();
        if (!c.stored.isUndefined()) {
            await(store->write(QStringLiteral("CounterCubit"), c.stored));
        } else {
            await(store->remove(QStringLiteral("CounterCubit")));
        }
        // Installed before the holder is built, because its constructor hydrates from the global
        // instance.
        HydratedStorage::setInstance(store);
        {
            CounterCubit cubit;
            EXPECT_EQ(cubit.state().count, c.expected);
            EXPECT_EQ(lines.filter(QStringLiteral("CounterCubit: stored state does not fit")).size(), c.warns ? 1 : 0);
            // The new state reaches the store as a queued write, which `store.reset()` below waits
            // for.
            cubit.emit(CounterState{c.expected + 1});
        }
        // The global instance is cleared first, so the store is not kept alive elsewhere when the
        // local pointer is reset.
        HydratedStorage::setInstance(nullptr);
        store.reset();  // waits for the queued write
        EXPECT_EQ(open()->read(QStringLiteral("CounterCubit")),
                  QJsonValue(QJsonObject{{QStringLiteral("count"), c.expected + 1}}));
    }
    LoggerRepository::instance().resetSink();
}

}  // namespace
