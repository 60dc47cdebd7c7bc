/*
 * Implements SqlConnection on one SQLite handle. The constructor opens the file and sets its
 * modes; run() binds the values to a statement prepared once for each query id, steps it to the
 * end and returns the rows as text. Errors of SQL calls go through fail(), which throws
 * StoreUnavailable for trouble that may pass and StoreFault for the rest. The handle is opened
 * without SQLite's own mutex, so two threads must not use one connection at once.
 */
#include <sqlite3.h>

#include <map>

#include "scores/sql_connection.h"

namespace vorpax {

namespace {

// A lock held by another writer is waited for this long before the request
// is answered with 503.
constexpr int kBusyMilliseconds = 5000;

bool isTransient(int code) {
  // The low byte is the primary code, and extended codes add their detail above it:
  // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
      return true;
    default:
      return false;
  }
}

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(const std::string& file) {
    const int opened =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
      // SQLite usually hands out a handle even when opening fails; it carries the message and must
      // still be closed.
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
      sqlite3_close(db_);
      throw StoreUnavailable("cannot open the SQLite file \"" + file + "\": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
    // Every acknowledged game is on the disk: the log is written through at
    // each commit; readers never wait for the writer.
    execute("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = FULL");
    // By default SQLite leaves foreign keys unchecked, and this setting holds for the one
    // connection only.
    execute("PRAGMA foreign_keys = ON");
  }
  ~SqliteConnection() override {
    // Statements go first: sqlite3_close() refuses a handle that still has prepared ones.
    for (auto& [id, statement] : statements_)
      sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  void execute(std::string_view sql) override {
    const std::string text(sql);
    char* message = nullptr;
    const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    std::string why = message ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    if (code != SQLITE_OK) fail(code, why);
  }

  std::vector<SqlRow> run(const SqlQuery& query, std::initializer_list<SqlValue> values) override {
    sqlite3_stmt* statement = prepared(query);
    int index = 0;
    for (const SqlValue& value : values) {
      // SQLite numbers $1, $2, ... by their first appearance in the SQL, not by their digits, so
      // the place is looked up by name.
      const std::string name = "$" + std::to_string(++index);
      const int at = sqlite3_bind_parameter_index(statement, name.c_str());
      if (at == 0) continue;  // a value the query does not use
      const int bound =
          std::holds_alternative<std::int64_t>(value)
              ? sqlite3_bind_int64(statement, at, std::get<std::int64_t>(value))
              : sqlite3_bind_text(statement, at, std::get<std::string_view>(value).data(),
                                  static_cast<int>(std::get<std::string_view>(value).size()),
                                  SQLITE_TRANSIENT);
      if (bound != SQLITE_OK) fail(bound, sqlite3_errmsg(db_));
    }
    std::vector<SqlRow> rows;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      SqlRow row;
      const int columns = sqlite3_column_count(statement);
      for (int column = 0; column < columns; ++column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        row.emplace_back(text ? text : "",
                         static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      }
      rows.push_back(std::move(row));
    }
    std::string why = sqlite3_errmsg(db_);
    // The reset makes the cached statement ready for its next values, and clearing frees the
    // copies of bound texts. Both come before fail(), so a statement that failed can be used again
    // too.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (code != SQLITE_DONE) fail(code, why);
    return rows;
  }

  void begin() override { execute("BEGIN IMMEDIATE"); }
  void commit() override { execute("COMMIT"); }
  void rollback() noexcept override {
    // SQLite may have rolled back by itself, after a full disk for instance; autocommit is then on
    // again and a ROLLBACK would only fail.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void lockSchema() override {}  // BEGIN IMMEDIATE holds the file's write lock already
  bool broken() const override { return false; }

 private:
  sqlite3_stmt* prepared(const SqlQuery& query) {
    auto found = statements_.find(query.id);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v3(db_, query.sql.data(), static_cast<int>(query.sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) fail(code, sqlite3_errmsg(db_));
    statements_.emplace(query.id, statement);
    return statement;
  }

  [[noreturn]] static void fail(int code, const std::string& why) {
    if (isTransient(code)) throw StoreUnavailable("SQLite: " + why);
    throw StoreFault("SQLite: " + why);
  }

  sqlite3* db_ = nullptr;
  std::map<int, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<SqlConnection> connectSqlite(const std::string& file) {
  return std::make_unique<SqliteConnection>(file);
}

}  // namespace vorpax
