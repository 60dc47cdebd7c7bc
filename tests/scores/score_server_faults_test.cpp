// vorpax-scores under faults, each with nothing acknowledged lost: the server
// killed during a stream of submissions, PostgreSQL restarted under load, a
// full disk under SQLite.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <iostream>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "support/postgres_cluster.h"
#include "support/scores_client.h"
#include "support/scores_process.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

using nlohmann::json;
using support::Answer;

// Set so high that the senders never meet the rate limit; a 429 among the answers would break the
// tests that allow 201 and 503 alone.
constexpr const char* kNoRateLimit[] = {"--rate", "1000000", "--burst", "1000000"};

std::vector<std::string> noRateLimit() {
  return {std::begin(kNoRateLimit), std::end(kNoRateLimit)};
}

// Senders posting recordings one after another, each under a name of its
// own, until told to stop; what was acknowledged, and every status seen.
struct SubmissionStream {
  // The threads start here and use this object and the recording by reference. The recording must
  // outlive the stream, and the server should too, so tests declare the stream after both.
  SubmissionStream(int port, const support::WorldRecording& recording, int senders,
                   std::atomic<int>* targetPort = nullptr)
      : recording_(recording) {
    for (int s = 0; s < senders; ++s) {
      threads_.emplace_back([this, port, s, targetPort] {
        // The flag is looked at between posts, so a post under way when stop is called still gets
        // its answer counted.
        for (int n = 0; !stopping_; ++n) {
          const int to = targetPort ? targetPort->load() : port;
          // Sender 2 names its eighth game S2N7. No two posts carry the same name, so none is
          // answered as a duplicate of another.
          const std::string text =
              support::renamed(recording_, "S" + std::to_string(s) + "N" + std::to_string(n));
          // The post runs outside the lock, so senders wait for the server and not for each other.
          const Answer answer = support::postRecording(to, text);
          std::lock_guard lock(mutex_);
          // Status 0 stands for a request that got no HTTP answer, such as one cut off when the
          // server is killed.
          ++statuses[answer.status];
          // A 201 is the server's promise that the games are stored, so these ids are what the
          // tests look for after the fault.
          if (answer.status == 201) {
            const json games = json::parse(answer.body).at("games");
            for (const json& game : games)
              acknowledged.insert(game.at("id").get<std::string>());
          } else {
            refusedTexts.push_back(text);
          }
        }
      });
    }
  }
  // A failed ASSERT leaves a test early; joining here keeps std::thread from ending the whole
  // process when it is destroyed while still running.
  ~SubmissionStream() { stop(); }
  // May be called more than once, as joined threads are passed over. After it returns no sender is
  // left, and the public fields can be read without the mutex.
  void stop() {
    stopping_ = true;
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  std::size_t acknowledgedCount() {
    std::lock_guard lock(mutex_);
    return acknowledged.size();
  }
  // Waits (a bounded while) until `count` games are acknowledged.
  bool waitFor(std::size_t count, std::chrono::seconds at_most = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + at_most;
    // The lock is held just for each count, never during the sleep, so the senders can go on
    // recording their answers.
    while (acknowledgedCount() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Guards acknowledged, statuses and refusedTexts for as long as the senders run.
  std::mutex mutex_;
  std::set<std::string> acknowledged;
  std::map<int, int> statuses;
  std::vector<std::string> refusedTexts;

 private:
  const support::WorldRecording& recording_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

// Asks for the first 100 games, so a table with more gives back a part of its ids.
std::set<std::string> tableIds(int port) {
  std::set<std::string> ids;
  const json games = support::topTable(port, 100);
  for (const json& game : games)
    ids.insert(game.at("id").get<std::string>());
  return ids;
}

// Looks a game up by its id and so finds it however low it ranks.
bool isStored(int port, const std::string& id) {
  return support::getPath(port, "/api/games/" + id).status == 200;
}

enum class Database { Sqlite, Postgres };

class KilledServer : public testing::TestWithParam<Database> {};

TEST_P(KilledServer, LosesNoAcknowledgedGame) {
  // Cluster and data directory are declared before the server, so they are destroyed after it and
  // the database outlasts the process that uses it.
  std::unique_ptr<support::PostgresCluster> cluster;
  support::TemporaryDirectory data("vorpax-scores");
  support::ScoresSetup setup;
  setup.options = noRateLimit();
  if (GetParam() == Database::Postgres) {
    cluster = std::make_unique<support::PostgresCluster>();
    setup.database = cluster->address();
  } else {
    setup.database = "scores.sqlite";
    setup.data = data.path().string();
  }
  const support::WorldRecording recording = support::winningRecording("ANN");
  auto server = std::make_unique<support::ScoresProcess>(setup);
  std::set<std::string> acknowledged;
  {
    SubmissionStream stream(server->port(), recording, 4);
    // Forty acknowledged games make sure there is something to lose before the kill.
    ASSERT_TRUE(stream.waitFor(40));
    server->kill();  // SIGKILL while the senders are sending
    stream.stop();
    // Copied after stop, when no sender writes to the set, and before the block ends and takes the
    // stream with it.
    acknowledged = stream.acknowledged;
    EXPECT_GT(stream.statuses[0], 0);  // requests the kill cut off
  }
  // The same setup leads to the same database, so the new process has to find whatever the killed
  // one had acknowledged.
  server = std::make_unique<support::ScoresProcess>(setup);
  for (const std::string& id : acknowledged)
    EXPECT_TRUE(isStored(server->port(), id)) << id;
  // The figures of the fault, for the record.
  std::cout << "killed: " << acknowledged.size() << " games acknowledged, "
            << tableIds(server->port()).size() << " in the table after the restart\n";
  // Each stored game gives its recording back whole.
  for (const std::string& id : tableIds(server->port())) {
    const Answer watched = support::getPath(server->port(), "/api/games/" + id);
    EXPECT_EQ(watched.status, 200);
    // Each stored recording carries its sender's own name, so it cannot equal the original. The 40
    // characters at either end are compared instead, and the end is what a cut recording would
    // lack.
    EXPECT_TRUE(watched.body.starts_with(recording.text.substr(0, 40)));
    EXPECT_TRUE(watched.body.ends_with(recording.text.substr(recording.text.size() - 40)))
        << "a recording cut short";
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, KilledServer,
                         testing::Values(Database::Sqlite, Database::Postgres),
                         [](const auto& info) {
                           return info.param == Database::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST(PostgresRestart, IsAnsweredWith503MeanwhileAndRecoveredFromUnaided) {
  support::PostgresCluster cluster;
  support::ScoresSetup setup;
  setup.database = cluster.address();
  setup.options = noRateLimit();
  support::ScoresProcess server(setup);
  const support::WorldRecording recording = support::winningRecording("ANN");
  // Declared after the server, so the senders are joined before the server goes, even when an
  // assertion fails.
  SubmissionStream stream(server.port(), recording, 4);
  ASSERT_TRUE(stream.waitFor(10));
  cluster.stop();
  // Meanwhile every answer is 503 with Retry-After, and reads are too.
  const Answer down = support::getPath(server.port(), "/api/top");
  EXPECT_EQ(down.status, 503) << down.body;
  EXPECT_EQ(down.retryAfter, "2");
  EXPECT_TRUE(down.body.starts_with("the table cannot be reached now")) << down.body;
  // Gives the senders time to be refused, and posts answered before the stop time to be counted,
  // so that the next count is taken while nothing more is acknowledged.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t before = stream.acknowledgedCount();
  cluster.start();
  const auto back = std::chrono::steady_clock::now();
  // With the database down the count stands still, so one game more proves that the same server
  // process has found its way back.
  EXPECT_TRUE(stream.waitFor(before + 1)) << "no game taken after PostgreSQL came back";
  const auto firstTaken = std::chrono::steady_clock::now() - back;
  EXPECT_TRUE(stream.waitFor(before + 10)) << "too few games taken after PostgreSQL came back";
  stream.stop();
  // Any other status fails: a 500, or a 0 for a connection the server dropped.
  for (const auto& [status, count] : stream.statuses)
    EXPECT_TRUE(status == 201 || status == 503) << status << " answered " << count << " times";
  EXPECT_GT(stream.statuses[503], 0);
  std::cout << "PostgreSQL restarted: " << stream.statuses[201] << " answered 201, "
            << stream.statuses[503] << " answered 503, the first game taken again "
            << std::chrono::duration_cast<std::chrono::milliseconds>(firstTaken).count()
            << " ms after pg_ctl start returned\n";
  // Nothing acknowledged is missing.
  for (const std::string& id : stream.acknowledged)
    EXPECT_TRUE(isStored(server.port(), id)) << id;
}

// An integrity check of the SQLite file, and the games whose recording is missing.
std::pair<std::string, int> sqliteHealth(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string integrity;
  // Stays -1 when the query yields no row, so a failed query cannot pass for a count of zero.
  int orphans = -1;
  // A sound file gives the single row "ok". Reports of damage are strung together and so differ
  // from it.
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0];
        return 0;
      },
      &integrity, nullptr);
  // Counts the games whose recording hash has no row in recordings, which a half-finished store
  // would leave behind.
  sqlite3_exec(
      db, "SELECT COUNT(*) FROM games WHERE recording NOT IN (SELECT hash FROM recordings)",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        return 0;
      },
      &orphans, nullptr);
  sqlite3_close(db);
  return {integrity, orphans};
}

TEST(FullDisk, IsAnsweredWith503AndLeavesNothingHalfWritten) {
  support::TemporaryDirectory data("vorpax-scores");
  support::ScoresSetup setup;
  setup.database = "scores.sqlite";
  setup.data = data.path().string();
  setup.options = noRateLimit();
  // No file of the server may grow past 512 KiB: the log of writes fills it
  // after some dozens of recordings.
  setup.fileSizeLimit = 512 * 1024;
  const support::WorldRecording recording = support::winningRecording("ANN");
  std::set<std::string> acknowledged;
  {
    support::ScoresProcess server(setup);
    SubmissionStream stream(server.port(), recording, 2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits for five refusals, so the disk is known to be full and not just slow once.
    for (;;) {
      {
        // The inner block gives the lock back before the sleep. The lock is needed even for
        // looking, since [] adds an entry for a status not seen yet.
        std::lock_guard lock(stream.mutex_);
        if (stream.statuses[503] >= 5) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the disk never filled";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stream.stop();
    for (const auto& [status, count] : stream.statuses)
      EXPECT_TRUE(status == 201 || status == 503) << status << " answered " << count << " times";
    // One more post after the senders have ended shows that the refusals do not depend on load.
    const Answer full = support::postRecording(server.port(), support::renamed(recording, "FULL"));
    EXPECT_EQ(full.status, 503) << full.body;
    acknowledged = stream.acknowledged;
    EXPECT_GT(acknowledged.size(), 0u) << testing::PrintToString(stream.statuses);
    // The server must still end in good order with its disk full; the file is examined after that,
    // when no process writes to it.
    EXPECT_EQ(server.stop(), 0);
  }
  const auto [integrity, orphans] = sqliteHealth((data.path() / "scores.sqlite").string());
  EXPECT_EQ(integrity, "ok");
  EXPECT_EQ(orphans, 0);
  // Room again: everything acknowledged is there, and new games are taken.
  setup.fileSizeLimit.reset();
  support::ScoresProcess server(setup);
  const std::set<std::string> stored = tableIds(server.port());
  // Equality works both ways: nothing acknowledged is missing, and nothing answered with 503 was
  // stored after all. It holds up to 100 games, as many as tableIds asks for.
  EXPECT_EQ(stored, acknowledged);
  std::cout << "full disk: " << acknowledged.size() << " games acknowledged, " << stored.size()
            << " in the table\n";
  // The limit is lifted and the server started anew on the same file, which must take games again.
  EXPECT_EQ(support::postRecording(server.port(), support::renamed(recording, "ROOM")).status, 201);
}

}  // namespace
}  // namespace vorpax
