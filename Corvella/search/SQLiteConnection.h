#pragma once

#include "TessalineUtils/Error.h"

#include <QString>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvella {

// Failures of the passage index; they only reach the log. `stopped`: a synchronisation given up
// because the process is quitting, rolled back and not a fault of the index.
enum class IndexErrorKind { sqlite, missing, closed, stopped };
class IndexError : public ErrorOf<IndexError, IndexErrorKind> {
public:
    IndexError(IndexErrorKind kind, QString message)
        : ErrorOf(QStringLiteral("PassageIndex"), kind, std::move(message)) {}
};

// A value bound to a statement parameter. Every outside value reaches SQL this way, never as SQL text.
using SQLiteValue = std::variant<QString, qint64>;

// One database handle with its prepared statements, used by one thread at a time.
class SQLiteConnection {
public:
    // Opens (creating) the file read-write without SQLite's own mutexes and without following a
    // symbolic link; throws IndexError(sqlite, "open").
    explicit SQLiteConnection(const QString& path);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // Runs fixed SQL text only.
    void execute(const char* sql);
    // The cached statement for this exact text, prepared on first use.
    sqlite3_stmt* prepare(const char* sql);
    // Binds the values to ?1, ?2, …, steps to the end; the last inserted row id.
    qint64 run(const char* sql, const std::vector<SQLiteValue>& values);
    // Binds one value; on failure resets the statement and throws.
    void bind(sqlite3_stmt* statement, int index, const SQLiteValue& value);
    // Call after the last row was read: throws unless `result` is "done"; resets either way.
    void finish(sqlite3_stmt* statement, int result);

    sqlite3* handle() const { return db_; }
    qsizetype cachedStatements() const { return qsizetype(statements_.size()); }
    [[noreturn]] void fail(sqlite3_stmt* statement = nullptr);

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace corvella
