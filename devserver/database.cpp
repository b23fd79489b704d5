/*
 * Wraps one SQLite connection, its statements and its transactions in objects that release them on
 * scope exit and turn error codes into DatabaseError. Database::open must succeed before a Query
 * or Transaction is built on it. A Query is prepared, bound and then stepped; its column getters
 * read the current row, so they are meaningful only after next returned true. None of these
 * methods takes the lock; that is the caller's part.
 */
#include "database.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

} // namespace

Database::~Database()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void Database::open(const QString &path)
{
    // The file holds password hashes and token digests: made readable by its owner alone before
    // SQLite fills it (SQLite gives its journal files the same permissions).
    if (path != QStringLiteral(":memory:") && !path.startsWith(QStringLiteral("file:")) && !QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw DatabaseError("cannot create database file: " + file.errorString().toStdString());
    }
    const QByteArray utf8 = path.toUtf8();
    // SQLite normally hands back a handle even when opening fails, which is what lets fail read
    // the message; the destructor closes it.
    if (sqlite3_open_v2(utf8.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK)
        fail(m_db, "cannot open database");
    sqlite3_busy_timeout(m_db, 5000);
    // Foreign key enforcement is set per connection and not stored in the file, so this runs on
    // each open.
    exec("PRAGMA foreign_keys = ON");
    if (path != QStringLiteral(":memory:")) {
        // WAL lets a second process (a look with the sqlite3 shell) read while the server writes.
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
    }
}

void Database::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied first and freed before the
        // throw.
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw DatabaseError(text);
    }
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Query::Query(Database &db, const char *sql)
    : m_db(db)
{
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db.handle(), "cannot prepare statement");
}

Query::Query(Database &db, const char *sql, std::initializer_list<SqlValue> values)
    : Query(db, sql)
{
    // The delegated constructor has finished by now, so if a bind throws, the destructor still
    // runs and finalises the statement.
    int index = 1;
    for (const SqlValue &value : values)
        bind(index++, value);
}

Query::~Query()
{
    sqlite3_finalize(m_stmt);
}

Query &Query::bind(int index, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else if (const auto *number = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(m_stmt, index, *number);
    } else if (const auto *text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is gone by the time the statement
        // is stepped.
        rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray &bytes = std::get<QByteArray>(value);
        rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        fail(m_db.handle(), "cannot bind value");
    return *this;
}

bool Query::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db.handle(), "statement failed");
}

void Query::run()
{
    while (next()) {
    }
}

bool Query::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Query::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString Query::text(int column) const
{
    // The text call comes first because it may convert the value to UTF-8, and the byte count must
    // describe that form. NULL gives a null QString.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray Query::blob(int column) const
{
    const void *data = sqlite3_column_blob(m_stmt, column);
    return data ? QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

Transaction::Transaction(Database &db)
    : m_db(db)
{
    // IMMEDIATE takes the write lock now, so a busy database fails here and not halfway through
    // the writes. SQLite rejects a BEGIN inside another, so transactions cannot nest.
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const DatabaseError &) {
            // Nothing sensible left to do: SQLite already rolled back on the failed statement.
        }
    }
}

void Transaction::commit()
{
    m_db.exec("COMMIT");
    // Set only once COMMIT has succeeded; after a failed one the destructor still tries to roll
    // back.
    m_done = true;
}
