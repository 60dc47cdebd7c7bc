/*
 * Brings a database's schema up to date in one transaction: under the schema lock it reads the
 * recorded version, runs the later migrations in order and records the last. A failure rolls
 * everything back and goes on to the caller, so tables and version change together.
 */
#include "scores/migrations.h"

#include <string>

#include "scores/sql_connection.h"

namespace vorpax {

namespace {

// The PostgreSQL connection keeps its prepared statements by these ids, so they must differ among
// all queries run on one connection.
constexpr SqlQuery kSelectVersion{1, "SELECT version FROM schema_version"};
constexpr SqlQuery kInsertVersion{2, "INSERT INTO schema_version (version) VALUES ($1)"};
constexpr SqlQuery kUpdateVersion{3, "UPDATE schema_version SET version = $1"};

// A recording is kept once, by its digest; each game it finished is a row of
// the table, ranked by score and, among equal scores, by when it came.
const std::vector<Migration> kMigrations = {
    {1,
     {"CREATE TABLE recordings (hash TEXT PRIMARY KEY, body TEXT NOT NULL,"
      " received_us BIGINT NOT NULL)",
      "CREATE TABLE games (id TEXT PRIMARY KEY,"
      " recording TEXT NOT NULL REFERENCES recordings (hash), position INTEGER NOT NULL,"
      " name TEXT NOT NULL, score BIGINT NOT NULL, played TEXT NOT NULL,"
      " received_us BIGINT NOT NULL)",
      "CREATE INDEX games_by_rank ON games (score DESC, received_us, id)",
      "CREATE INDEX games_by_recording ON games (recording, position)"}},
};

}  // namespace

std::span<const Migration> schemaMigrations() {
  return kMigrations;
}

void migrateSchema(SqlConnection& connection) {
  connection.begin();
  try {
    // The lock comes before the version is read: with PostgreSQL a second process waits here, then
    // reads the version the first one committed.
    connection.lockSchema();
    connection.execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    const std::vector<SqlRow> rows = connection.run(kSelectVersion, {});
    // A fresh database has no row: version starts at 0, a row with 0 is inserted for the UPDATE
    // below to change, migration 1 runs, and the row ends as 1.
    int version = rows.empty() ? 0 : std::stoi(rows.front().at(0));
    if (rows.empty()) connection.run(kInsertVersion, {std::int64_t{0}});
    const int known = kMigrations.back().version;
    if (version > known) {
      throw StoreFault("the database's schema is version " + std::to_string(version) +
                       ", newer than this server's " + std::to_string(known));
    }
    for (const Migration& migration : kMigrations) {
      if (migration.version <= version) continue;
      for (std::string_view statement : migration.statements)
        connection.execute(statement);
      version = migration.version;
    }
    connection.run(kUpdateVersion, {std::int64_t{version}});
    connection.commit();
  } catch (...) {
    connection.rollback();
    throw;
  }
}

}  // namespace vorpax
