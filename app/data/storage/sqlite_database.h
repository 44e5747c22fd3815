#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>

struct sqlite3;

// A failed SQLite call, with the library's result code.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString &message);

    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }
    QString message() const { return QString::fromUtf8(what()); }

    // The file is damaged or is not a database at all; anything else (locks, permissions,
    // a full disk) says nothing about the data and must never lead to discarding it.
    bool isCorruption() const;
    // Another connection holds the database (SQLITE_BUSY, SQLITE_LOCKED).
    bool isLock() const;

private:
    int code_;
};

// One connection to one database file. Not shared between threads at the same time;
// the owner serialises every call.
class SqliteDatabase {
public:
    // Opens (and, unless read-only, creates) the file. Throws SqliteError.
    static std::unique_ptr<SqliteDatabase> open(const QString &path, bool readOnly);
    ~SqliteDatabase();

    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Runs statements without parameters (schema, pragmas). Throws SqliteError.
    void exec(const char *sql);
    // First column of the first row of a statement without parameters, as text.
    QString queryText(const char *sql);

    // Bound-parameter statements over text columns. Each throws SqliteError.
    void execBound(const char *sql, const QList<QString> &params);
    QList<std::pair<QString, QString>> selectTextPairs(const char *sql);

    bool readOnly() const { return readOnly_; }

private:
    SqliteDatabase(sqlite3 *handle, bool readOnly) : handle_(handle), readOnly_(readOnly) {}
    [[noreturn]] void fail(int code) const;

    sqlite3 *handle_;
    bool readOnly_;
};
