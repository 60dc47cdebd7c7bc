/*
 * Puts one libpq connection behind the SqlConnection interface, and picks PostgreSQL or SQLite by
 * the form of the address. Fixed statements go through execute; queries with an id go through run,
 * which prepares each once and sends its values as text. Both hand their result to check, which
 * throws StoreUnavailable for a failure that may pass and StoreFault for the rest.
 */
#include <libpq-fe.h>

#include <set>

#include "scores/sql_connection.h"

namespace vorpax {

namespace {

// How long a connection is tried before the request is answered with 503.
constexpr const char* kConnectSeconds = "3";
// The advisory lock that one process at a time migrates the schema under.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7306752)";

std::string firstLine(const char* text) {
  std::string line = text ? text : "";
  const std::size_t end = line.find('\n');
  return end == std::string::npos ? line : line.substr(0, end);
}

// SQLSTATE classes that pass: the connection, resources, the server shutting
// down, a transaction rolled back by the server.
bool isTransient(const char* state) {
  // An error without an SQLSTATE comes from libpq itself, not from the server, for example when
  // the connection is lost, and counts as one that passes.
  if (!state) return true;
  const std::string_view kind = std::string_view(state).substr(0, 2);
  // Only the first two characters decide: 40001, a serialization failure, gives "40" and passes;
  // 23505, a unique violation, gives "23" and does not.
  return kind == "08" || kind == "53" || kind == "57" || kind == "40" || kind == "58";
}

// Owns a PGresult, so that it is cleared even when check throws. It may hold null, which PQclear
// ignores.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return result_; }

 private:
  PGresult* result_;
};

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& address) {
    const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char* values[] = {address.c_str(), kConnectSeconds, "vorpax-scores", nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      // The message belongs to the connection, so it is copied before PQfinish. A failed
      // connection must be finished here too, as a constructor that throws runs no destructor.
      std::string why = conn_ ? firstLine(PQerrorMessage(conn_)) : "out of memory";
      PQfinish(conn_);
      throw StoreUnavailable("cannot connect to PostgreSQL: " + why);
    }
    // The notices of IF NOT EXISTS and the like are no one's business.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  }
  ~PostgresConnection() override { PQfinish(conn_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  void execute(std::string_view sql) override {
    const std::string text(sql);
    Result result{PQexec(conn_, text.c_str())};
    check(result.get());
  }

  std::vector<SqlRow> run(const SqlQuery& query, std::initializer_list<SqlValue> values) override {
    const std::string name = "q" + std::to_string(query.id);
    // A prepared statement lives on the server as long as its connection, so the set is kept per
    // connection. Only the id is compared: a second query with the same id would run the first
    // one's SQL.
    if (!prepared_.contains(query.id)) {
      const std::string text(query.sql);
      Result made{PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr)};
      check(made.get());
      prepared_.insert(query.id);
    }
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const SqlValue& value : values) {
      texts.push_back(std::holds_alternative<std::int64_t>(value)
                          ? std::to_string(std::get<std::int64_t>(value))
                          : std::string(std::get<std::string_view>(value)));
    }
    std::vector<const char*> pointers;
    for (const std::string& text : texts)
      pointers.push_back(text.c_str());
    // Without lengths and formats libpq takes each value as text up to its NUL, so a value must
    // not contain one. The last 0 asks for the cells as text too, where an SQL NULL reads as an
    // empty string.
    Result result{PQexecPrepared(conn_, name.c_str(), static_cast<int>(pointers.size()),
                                 pointers.data(), nullptr, nullptr, 0)};
    check(result.get());
    std::vector<SqlRow> rows;
    const int count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    for (int row = 0; row < count; ++row) {
      SqlRow cells;
      for (int column = 0; column < columns; ++column) {
        cells.emplace_back(PQgetvalue(result.get(), row, column),
                           static_cast<std::size_t>(PQgetlength(result.get(), row, column)));
      }
      rows.push_back(std::move(cells));
    }
    return rows;
  }

  void begin() override { execute("BEGIN"); }
  void commit() override { execute("COMMIT"); }
  void rollback() noexcept override {
    if (PQstatus(conn_) != CONNECTION_OK) return;
    // Nothing is open when BEGIN itself failed or the transaction has already ended.
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
  // The lock belongs to the transaction: call this after begin, and commit or rollback releases
  // it.
  void lockSchema() override { execute(kSchemaLock); }
  bool broken() const override { return PQstatus(conn_) != CONNECTION_OK; }

 private:
  void check(PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const std::string why =
        "PostgreSQL: " + firstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    if (broken() || isTransient(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr)) {
      throw StoreUnavailable(why);
    }
    throw StoreFault(why);
  }

  PGconn* conn_ = nullptr;
  std::set<int> prepared_;
};

}  // namespace

std::unique_ptr<SqlConnection> connectPostgres(const std::string& address) {
  return std::make_unique<PostgresConnection>(address);
}

bool isPostgresAddress(std::string_view database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<SqlConnection> connectDatabase(const std::string& database) {
  // Any text without one of the two prefixes, such as "scores.db", goes to SQLite.
  if (isPostgresAddress(database)) return connectPostgres(database);
  return connectSqlite(database);
}

}  // namespace vorpax
