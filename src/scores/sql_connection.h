#pragma once
// One connection to the database of the world table, SQLite or PostgreSQL,
// behind the few operations the table needs: the same SQL runs on both, every
// query with values as a prepared statement, its results as text.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorpax {

// The database cannot be reached or cannot write now (a server gone, a full
// disk, a lock held too long): the request may be tried again later (503).
struct StoreUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The database refused what it was asked: a fault of the server itself (500).
struct StoreFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A query of the table with $1, $2, ... for its values; `id` names its
// prepared statement on each connection.
struct SqlQuery {
  int id = 0;
  std::string_view sql;
};

using SqlValue = std::variant<std::int64_t, std::string_view>;
using SqlRow = std::vector<std::string>;

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // A statement without values (the schema's migrations).
  virtual void execute(std::string_view sql) = 0;
  // The query prepared once on this connection, run with the values.
  virtual std::vector<SqlRow> run(const SqlQuery& query,
                                  std::initializer_list<SqlValue> values) = 0;
  // A transaction that writes: taken with the write lock at once on SQLite.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // Inside a transaction: waits until no other process migrates the schema.
  virtual void lockSchema() = 0;
  // Whether the connection is lost and is to be made again.
  virtual bool broken() const = 0;
};

// A connection to the database: a postgresql:// or postgres:// address, or
// else the name of an SQLite file, created when missing.
std::unique_ptr<SqlConnection> connectDatabase(const std::string& database);
bool isPostgresAddress(std::string_view database);

// SQLite's and PostgreSQL's connections.
std::unique_ptr<SqlConnection> connectSqlite(const std::string& file);
std::unique_ptr<SqlConnection> connectPostgres(const std::string& address);

}  // namespace vorpax
