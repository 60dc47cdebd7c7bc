#pragma once
// The schema of the world table, as the migrations that make it: the same SQL
// for SQLite and PostgreSQL. A database records the last one it has run; a
// server starting on it runs the ones after that, one process at a time.
// A new version of the schema is a new migration at the end, never an edit.

#include <span>
#include <string_view>
#include <vector>

namespace vorpax {

struct Migration {
  int version = 0;
  std::vector<std::string_view> statements;
};

std::span<const Migration> schemaMigrations();

class SqlConnection;
// Brings the database's schema up to the last migration.
void migrateSchema(SqlConnection& connection);

}  // namespace vorpax
