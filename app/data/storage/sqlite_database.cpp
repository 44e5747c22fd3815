#include "data/storage/sqlite_database.h"

#include <sqlite3.h>

namespace {

// Finalises a prepared statement on every path out of a call.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

SqliteError::SqliteError(int code, const QString &message) : std::runtime_error(message.toStdString()), code_(code) {}

bool SqliteError::isCorruption() const {
    return primaryCode() == SQLITE_CORRUPT || primaryCode() == SQLITE_NOTADB;
}

bool SqliteError::isLock() const {
    return primaryCode() == SQLITE_BUSY || primaryCode() == SQLITE_LOCKED;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const QString &path, bool readOnly) {
    sqlite3 *handle = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) |
                      SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            handle != nullptr ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throw SqliteError(rc, message);
    }
    sqlite3_extended_result_codes(handle, 1);
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(handle, readOnly));
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(handle_);
}

void SqliteDatabase::fail(int code) const {
    throw SqliteError(code, QString::fromUtf8(sqlite3_errmsg(handle_)));
}

void SqliteDatabase::exec(const char *sql) {
    const int rc = sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
    }
}

QString SqliteDatabase::queryText(const char *sql) {
    Statement s;
    int rc = sqlite3_prepare_v2(handle_, sql, -1, &s.stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
    }
    rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) {
        return {};
    }
    if (rc != SQLITE_ROW) {
        fail(rc);
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, 0));
    return text != nullptr ? QString::fromUtf8(text, sqlite3_column_bytes(s.stmt, 0)) : QString();
}

void SqliteDatabase::execBound(const char *sql, const QList<QString> &params) {
    Statement s;
    int rc = sqlite3_prepare_v2(handle_, sql, -1, &s.stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
    }
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray utf8 = params[i].toUtf8();
        rc = sqlite3_bind_text(s.stmt, i + 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            fail(rc);
        }
    }
    rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fail(rc);
    }
}

QList<std::pair<QString, QString>> SqliteDatabase::selectTextPairs(const char *sql) {
    Statement s;
    int rc = sqlite3_prepare_v2(handle_, sql, -1, &s.stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
    }
    QList<std::pair<QString, QString>> rows;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        // A column that is not text (NULL, a blob) gives a null QString; callers skip it.
        auto column = [&](int index) {
            if (sqlite3_column_type(s.stmt, index) != SQLITE_TEXT) {
                return QString();
            }
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, index));
            return QString::fromUtf8(text, sqlite3_column_bytes(s.stmt, index));
        };
        rows.append({column(0), column(1)});
    }
    if (rc != SQLITE_DONE) {
        fail(rc);
    }
    return rows;
}
