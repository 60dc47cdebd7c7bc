// The world table in its real databases: an SQLite file in a temporary folder
// and a PostgreSQL cluster made for the test, with the same schema and queries.

#include "scores/score_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scores/migrations.h"
#include "scores/sha256.h"
#include "support/postgres_cluster.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

enum class Database { Sqlite, Postgres };

// One database for one test, empty at the start.
struct TestDatabase {
  explicit TestDatabase(Database kind) {
    if (kind == Database::Postgres) {
      cluster = std::make_unique<support::PostgresCluster>();
      address = cluster->address();
    } else {
      folder = std::make_unique<support::TemporaryDirectory>("vorpax-sqlite");
      address = (folder->path() / "scores.sqlite").string();
    }
  }
  // Only one of these two owners is set, depending on the kind. It must live as long as address is
  // used, since address merely points into what it holds.
  std::unique_ptr<support::PostgresCluster> cluster;
  std::unique_ptr<support::TemporaryDirectory> folder;
  std::string address;
};

class StoreTest : public testing::TestWithParam<Database> {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees another's rows. A store local
  // to a test body is destroyed before this member, and so before its database goes.
  TestDatabase database{GetParam()};
};

std::string nameOf(const testing::TestParamInfo<Database>& info) {
  return info.param == Database::Sqlite ? "Sqlite" : "Postgres";
}

// A recording's text for the store: the store keeps what it is given.
std::string recordingText(int n) {
  return "# a recording " + std::to_string(n) + "\n";
}

// The same n gives the same text, and so the same recording digest. A game without a digest gets
// the hash of that text followed by its index: two games alike in one call still differ, while a
// repeated call repeats its digests. The time counts microseconds since 1970, and adding n makes
// higher-numbered recordings later without leaving the same second.
StoredRecording addGames(ScoreStore& store, int n, std::vector<FinishedGame> games,
                         std::int64_t at = 1'797'854'400'000'000) {
  const std::string text = recordingText(n);
  for (std::size_t i = 0; i < games.size(); ++i)
    if (games[i].digest.empty()) games[i].digest = sha256Hex(text + std::to_string(i));
  return store.add(sha256Hex(text), text, games, at + n);
}

TEST_P(StoreTest, RanksGamesByScoreAndEqualScoresShareARank) {
  ScoreStore store(database.address);
  addGames(store, 1, {{"ANN", 300, ""}});
  addGames(store, 2, {{"BOB", 500, ""}, {"BOB", -150, ""}});
  const StoredRecording third = addGames(store, 3, {{"EVE", 300, ""}});
  ASSERT_TRUE(third.added);
  ASSERT_EQ(third.games.size(), 1u);
  // One game, the 500, lies above 300, so the rank is 1 + 1 = 2, although ANN already holds it.
  EXPECT_EQ(third.games[0].rank, 2);
  EXPECT_EQ(third.games[0].date, "2026-12-21T12:00:00Z");

  const std::vector<RankedGame> top = store.top(10);
  ASSERT_EQ(top.size(), 4u);
  std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> seen;
  for (const RankedGame& game : top)
    seen.emplace_back(game.rank, game.name, game.score);
  // Among equal scores the one that came first stays above.
  const std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> expected = {
      {1, "BOB", 500}, {2, "ANN", 300}, {2, "EVE", 300}, {4, "BOB", -150}};
  EXPECT_EQ(seen, expected);
  // The limit counts rows, not ranks: three games have rank 1 or 2 here, but two come back.
  EXPECT_EQ(store.top(2).size(), 2u);
}

TEST_P(StoreTest, StoresTheSameRecordingOnce) {
  ScoreStore store(database.address);
  const StoredRecording first = addGames(store, 1, {{"ANN", 300, ""}});
  const StoredRecording again = addGames(store, 1, {{"ANN", 300, ""}});
  EXPECT_TRUE(first.added);
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.games, first.games);
  EXPECT_EQ(store.top(10).size(), 1u);
  EXPECT_EQ(store.gamesOf(sha256Hex(recordingText(1))), first.games);
  // A recording that was never added gives nullopt, not an empty list.
  EXPECT_EQ(store.gamesOf(sha256Hex(recordingText(2))), std::nullopt);
}

TEST_P(StoreTest, GivesEachGamesRecordingBack) {
  ScoreStore store(database.address);
  const StoredRecording stored = addGames(store, 1, {{"ANN", 300, ""}, {"ANN", 100, ""}});
  ASSERT_EQ(stored.games.size(), 2u);
  EXPECT_NE(stored.games[0].id, stored.games[1].id);
  for (const RankedGame& game : stored.games)
    EXPECT_EQ(store.recordingOf(game.id), recordingText(1));
  EXPECT_EQ(store.recordingOf("00000000000000000000"), std::nullopt);
}

TEST_P(StoreTest, KeepsItsTableAcrossARestartAndMigratesOnce) {
  {
    // The inner block destroys this store before the next one opens the same address, while the
    // fixture keeps the database itself.
    ScoreStore store(database.address);
    addGames(store, 1, {{"ANN", 300, ""}});
  }
  ScoreStore reopened(database.address);
  ASSERT_EQ(reopened.top(10).size(), 1u);
  EXPECT_EQ(reopened.top(10)[0].name, "ANN");
  // The schema is at the last migration.
  const std::unique_ptr<SqlConnection> connection = connectDatabase(database.address);
  const std::vector<SqlRow> version =
      connection->run(SqlQuery{90, "SELECT version FROM schema_version"}, {});
  ASSERT_EQ(version.size(), 1u);
  EXPECT_EQ(std::stoi(version[0][0]), schemaMigrations().back().version);
}

TEST_P(StoreTest, RefusesASchemaNewerThanItKnows) {
  { ScoreStore store(database.address); }
  const std::unique_ptr<SqlConnection> connection = connectDatabase(database.address);
  // The number must lie above the last known migration's version, or the store would have no
  // reason to refuse.
  connection->run(SqlQuery{91, "UPDATE schema_version SET version = $1"}, {std::int64_t{99}});
  EXPECT_THROW(ScoreStore{database.address}, StoreFault);
}

TEST_P(StoreTest, KeepsNamesAsTheyCame) {
  ScoreStore store(database.address);
  // Markup, both kinds of quote, a backslash and a two-byte UTF-8 letter. The single quote would
  // end an SQL literal if the name were pasted into the query text.
  const std::string name = "<b>\"A\xc3\xa9'\\";
  addGames(store, 1, {{name, 100, ""}});
  EXPECT_EQ(store.top(1).at(0).name, name);
}

TEST_P(StoreTest, KeepsAGameSentAgainInALongerRecordingOnce) {
  ScoreStore store(database.address);
  // Digests given here stop addGames from deriving them from the recording's text, which would
  // make the same game look different in the two recordings.
  const FinishedGame first{"ANN", 300, sha256Hex("the first game")};
  const FinishedGame second{"ANN", 500, sha256Hex("the second game")};
  const StoredRecording once = addGames(store, 1, {first});
  const StoredRecording longer = addGames(store, 2, {first, second});
  EXPECT_TRUE(longer.added);
  ASSERT_EQ(longer.games.size(), 2u);
  EXPECT_EQ(longer.games[0].id, once.games[0].id);
  // The rank is the one after the whole recording went in: the 500 sent with it now stands above.
  EXPECT_EQ(longer.games[0].rank, 2);
  EXPECT_EQ(store.top(10).size(), 2u);
  // The first game stays with the recording it came in.
  EXPECT_EQ(store.recordingOf(once.games[0].id), recordingText(1));
  EXPECT_EQ(store.recordingOf(longer.games[1].id), recordingText(2));
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest,
                         testing::Values(Database::Sqlite, Database::Postgres), nameOf);

TEST(SqliteStore, AnUnreachableFileIsUnavailable) {
  // SQLite can create a missing file, but not the folder it should go in.
  EXPECT_THROW(ScoreStore{"/nonexistent-folder/scores.sqlite"}, StoreUnavailable);
}

TEST(PostgresStore, AServerThatIsNotThereIsUnavailable) {
  support::TemporaryDirectory folder("vorpax-nopg");
  // libpq reads a host that starts with a slash as the directory of a Unix socket; this one is
  // empty, so there is nothing to connect to.
  EXPECT_THROW(ScoreStore{"postgresql:///postgres?host=" + folder.path().string()},
               StoreUnavailable);
}

}  // namespace
}  // namespace vorpax
