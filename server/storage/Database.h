#pragma once

#include <QString>

#include <atomic>
#include <optional>
#include <stdexcept>

enum class SqlDialect { Sqlite, Postgresql };

struct DatabaseConnectionSlot;
class QSqlDatabase;
class QSqlQuery;

// Which database to use, as read from --database.
struct DatabaseTarget
{
    SqlDialect dialect = SqlDialect::Sqlite;
    QString sqlitePath;
    QString host; // a name, an address or a Unix socket folder; empty: the client library's default
    int port = 5432;
    QString name;
    QString user;
    QString password;

    QString describe() const; // for the log: never the password
};

// "postgresql://user:password@host:port/name", "postgresql:///name?host=/socket/dir", "sqlite:PATH"
// (relative paths are inside the data folder); empty means SQLite in the data folder.
std::optional<DatabaseTarget> parseDatabaseUrl(const QString& url, const QString& dataDir, QString& error);

// A query failed or the database cannot be reached. Thrown by the storage layer and turned into a
// plain 500 answer at the edge of the request handling; nothing above storage deals with SQL errors.
class StorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The database of the server. Each thread gets its own connection on first use (Qt Sql connections
// belong to the thread that opened them) and keeps its prepared statements, so a request never parses
// SQL twice. Connections close when their thread ends.
class Database
{
public:
    explicit Database(DatabaseTarget target);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    SqlDialect dialect() const { return m_target.dialect; }
    const DatabaseTarget& target() const { return m_target; }

    // For the statements of the storage layer (Sql.h): this thread's connection and its cached
    // prepared statement of this text.
    QSqlDatabase connection();
    QSqlQuery& prepared(const QString& sql);

    // Runs statements that carry no values (schema changes, pragmas).
    void execute(const QString& sql);

    // Every write reports whether it went through, so that a database that stopped taking writes (a
    // full disk, a read-only file) shows in problem().
    void noteWrite(bool succeeded) { m_refusingWrites = !succeeded; }
    // Empty when the database answers on this thread and the last write went through; else what is
    // wrong, for /health.
    QString problem();

    // A statement failed on this thread's connection: check it before its next use.
    void suspectThreadConnection();

private:
    DatabaseConnectionSlot& threadConnection();

    DatabaseTarget m_target;
    quint64 m_id;
    std::atomic<bool> m_refusingWrites = false;
};
