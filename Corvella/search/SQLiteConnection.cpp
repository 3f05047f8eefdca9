#include "Corvella/search/SQLiteConnection.h"

#include <sqlite3.h>

namespace corvella {

SQLiteConnection::SQLiteConnection(const QString& path) {
    const QByteArray file = path.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW |
                      SQLITE_OPEN_PRIVATECACHE;
    if (sqlite3_open_v2(file.constData(), &db_, flags, nullptr) != SQLITE_OK || !db_) {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        throw IndexError(IndexErrorKind::sqlite, QStringLiteral("open"));
    }
}

SQLiteConnection::~SQLiteConnection() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

void SQLiteConnection::fail(sqlite3_stmt* statement) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    if (statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    throw IndexError(IndexErrorKind::sqlite, message);
}

void SQLiteConnection::execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

sqlite3_stmt* SQLiteConnection::prepare(const char* sql) {
    const auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        if (statement) sqlite3_finalize(statement);
        fail();
    }
    statements_.emplace(sql, statement);
    return statement;
}

void SQLiteConnection::bind(sqlite3_stmt* statement, int index, const SQLiteValue& value) {
    int result;
    if (const auto* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        result = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else {
        result = sqlite3_bind_int64(statement, index, std::get<qint64>(value));
    }
    if (result != SQLITE_OK) fail(statement);
}

void SQLiteConnection::finish(sqlite3_stmt* statement, int result) {
    if (result != SQLITE_DONE) fail(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

qint64 SQLiteConnection::run(const char* sql, const std::vector<SQLiteValue>& values) {
    sqlite3_stmt* statement = prepare(sql);
    for (size_t i = 0; i < values.size(); ++i) bind(statement, int(i + 1), values[i]);
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    finish(statement, result);
    return sqlite3_last_insert_rowid(db_);
}

}  // namespace corvella
