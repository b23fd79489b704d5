#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQLite connection shared by all server threads. SQLite connections are not meant to be
// used from several threads at once, so every use takes the connection's lock first
// (Database::Lock); a request holds it for the whole of its read-modify-write.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void open(const QString &path);
    void exec(const char *sql);
    [[nodiscard]] sqlite3 *handle() const { return m_db; }
    [[nodiscard]] std::int64_t lastInsertId() const;
    [[nodiscard]] int changes() const;

    using Lock = std::unique_lock<std::recursive_mutex>;
    [[nodiscard]] Lock lock() { return Lock(m_mutex); }

private:
    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
};

using SqlValue = std::variant<std::nullptr_t, std::int64_t, QString, QByteArray>;

// A prepared statement; values are only ever bound, never pasted into SQL text.
class Query {
public:
    Query(Database &db, const char *sql);
    Query(Database &db, const char *sql, std::initializer_list<SqlValue> values);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int index, const SqlValue &value); // 1-based, as in SQLite
    // Steps once; true while a row is available.
    bool next();
    // Runs a statement that returns no rows.
    void run();

    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] QByteArray blob(int column) const;

private:
    Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when it goes out of scope uncommitted (an exception
// thrown by a handler therefore leaves the database as it was).
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};
