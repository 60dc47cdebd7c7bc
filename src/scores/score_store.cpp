/*
 * Keeps recordings and their finished games in the database and ranks the games. A request borrows
 * a connection through a Lease, which takes an idle one or opens another and hands it back at the
 * end of its scope. add() queues its recording, and a caller that finds no writer at work writes
 * the queue in batches for all who wait on their futures. Ranks are not stored: they are worked
 * out on reading, by counting higher scores or, in top(), from the order of the rows.
 */
#include "scores/score_store.h"

#include <algorithm>
#include <ctime>

#include "scores/migrations.h"

namespace vorpax {

namespace {

// RETURNING yields a row only when the insert took place, so an empty result tells writeBatch()
// that the hash was there already. The ids of these queries must differ: a connection finds its
// prepared statement by id, and a second query with the same id would run the first one's SQL.
constexpr SqlQuery kInsertRecording{
    10,
    "INSERT INTO recordings (hash, body, received_us) VALUES ($1, $2, $3)"
    " ON CONFLICT (hash) DO NOTHING RETURNING hash"};
constexpr SqlQuery kInsertGame{
    11,
    "INSERT INTO games (id, recording, position, name, score, played, received_us)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (id) DO NOTHING"};
constexpr SqlQuery kGamesOf{
    12, "SELECT id, name, score, played FROM games WHERE recording = $1 ORDER BY position"};
constexpr SqlQuery kCountAbove{13, "SELECT COUNT(*) FROM games WHERE score > $1"};
constexpr SqlQuery kTop{
    14, "SELECT id, name, score, played FROM games ORDER BY score DESC, received_us, id LIMIT $1"};
constexpr SqlQuery kGame{16, "SELECT id, name, score, played FROM games WHERE id = $1"};
constexpr SqlQuery kRecordingOf{
    15,
    "SELECT recordings.body FROM games JOIN recordings ON recordings.hash = games.recording"
    " WHERE games.id = $1"};

// Expects the columns id, name, score, played in this order, as kGamesOf, kTop and kGame select
// them; the rank stays 0 until the caller sets it.
RankedGame gameOfRow(const SqlRow& row) {
  return RankedGame{row.at(0), row.at(1), std::stoll(row.at(2)), row.at(3), 0};
}

}  // namespace

std::string isoDate(std::int64_t micros) {
  // Whole seconds only: 1'500'000 gives 1970-01-01T00:00:01Z.
  const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// A connection taken from the pool for one request, given back unless lost.
class ScoreStore::Lease {
 public:
  explicit Lease(ScoreStore& store) : store_(store), connection_(store.take()) {}
  ~Lease() { store_.give(std::move(connection_)); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  SqlConnection& operator*() { return *connection_; }

 private:
  ScoreStore& store_;
  std::unique_ptr<SqlConnection> connection_;
};

ScoreStore::ScoreStore(std::function<std::unique_ptr<SqlConnection>()> connect)
    : connect_(std::move(connect)) {
  // The first connection is made here, so the schema is migrated before a request can use the
  // store, and a database out of reach fails the constructor.
  std::unique_ptr<SqlConnection> first = connect_();
  migrateSchema(*first);
  idle_.push_back(std::move(first));
}

ScoreStore::ScoreStore(const std::string& database)
    : ScoreStore([database] { return connectDatabase(database); }) {}

std::unique_ptr<SqlConnection> ScoreStore::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<SqlConnection> connection = std::move(idle_.back());
      idle_.pop_back();
      return connection;
    }
  }
  // Connecting happens outside the lock, so a slow connect does not hold up the others; connect_
  // may therefore run in several threads at once.
  return connect_();
}

void ScoreStore::give(std::unique_ptr<SqlConnection> connection) {
  // A broken connection is destroyed here instead of pooled, and a later take() that finds no idle
  // one opens its replacement.
  if (!connection || connection->broken()) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

std::vector<RankedGame> ScoreStore::ranked(SqlConnection& connection,
                                           const std::vector<SqlRow>& rows) {
  std::vector<RankedGame> games;
  for (const SqlRow& row : rows) {
    RankedGame game = gameOfRow(row);
    game.rank = 1 + std::stoll(connection.run(kCountAbove, {game.score}).at(0).at(0));
    games.push_back(std::move(game));
  }
  return games;
}

std::optional<std::vector<RankedGame>> ScoreStore::gamesOf(const std::string& hash) {
  Lease connection(*this);
  const std::vector<SqlRow> rows = (*connection).run(kGamesOf, {hash});
  if (rows.empty()) return std::nullopt;
  return ranked(*connection, rows);
}

StoredRecording ScoreStore::add(const std::string& hash, std::string_view recording,
                                const std::vector<FinishedGame>& games,
                                std::int64_t receivedMicros) {
  // This lives on the caller's stack while the queue holds its address, so the call must not
  // return before result.get() has its answer.
  PendingAdd mine{hash, recording, games, receivedMicros, {}};
  std::future<StoredRecording> result = mine.done.get_future();
  std::unique_lock lock(addMutex_);
  pendingAdds_.push_back(&mine);
  // The first to come writes what has come meanwhile, one transaction a
  // batch: one commit (one sync of the disk) for many recordings. Each is
  // answered once its batch is committed, so nothing acknowledged is lost.
  if (!writing_) {
    writing_ = true;
    // The lock is released while a batch is written, so others can queue up for the next one. The
    // empty queue is seen and writing_ cleared under one hold of the lock, so no entry is left
    // without a writer.
    while (!pendingAdds_.empty()) {
      const std::size_t count = std::min(pendingAdds_.size(), kBatchSize);
      std::vector<PendingAdd*> batch(pendingAdds_.begin(), pendingAdds_.begin() + count);
      pendingAdds_.erase(pendingAdds_.begin(), pendingAdds_.begin() + count);
      lock.unlock();
      writeBatch(batch);
      lock.lock();
    }
    writing_ = false;
  }
  lock.unlock();
  return result.get();
}

void ScoreStore::writeBatch(const std::vector<PendingAdd*>& batch) {
  std::vector<bool> added(batch.size(), false);
  try {
    Lease lease(*this);
    SqlConnection& connection = *lease;
    connection.begin();
    try {
      for (std::size_t b = 0; b < batch.size(); ++b) {
        const PendingAdd& add = *batch[b];
        added[b] = !connection.run(kInsertRecording, {add.hash, add.recording, add.receivedMicros})
                        .empty();
        // A game stored already, from an earlier recording of the same run,
        // stays with that recording.
        for (std::size_t i = 0; added[b] && i < add.games.size(); ++i) {
          const FinishedGame& game = add.games[i];
          connection.run(kInsertGame, {game.digest.substr(0, kGameIdDigits), add.hash,
                                       static_cast<std::int64_t>(i + 1), game.name, game.score,
                                       isoDate(add.receivedMicros), add.receivedMicros});
        }
      }
      connection.commit();
    } catch (...) {
      connection.rollback();
      throw;
    }
  } catch (...) {
    // One failure undoes the whole batch, so each of its callers gets the exception.
    for (PendingAdd* add : batch)
      add->done.set_exception(std::current_exception());
    return;
  }
  for (std::size_t b = 0; b < batch.size(); ++b) {
    try {
      Lease lease(*this);
      std::vector<SqlRow> rows;
      for (const FinishedGame& game : batch[b]->games) {
        // Looked up by id and not by recording: a game stored earlier belongs to another
        // recording, and kGamesOf would miss it.
        for (SqlRow& row : (*lease).run(kGame, {game.digest.substr(0, kGameIdDigits)}))
          rows.push_back(std::move(row));
      }
      batch[b]->done.set_value(StoredRecording{ranked(*lease, rows), added[b]});
    } catch (...) {
      // The batch is committed by now: an error while ranking reaches this caller only, and the
      // recording stays stored.
      batch[b]->done.set_exception(std::current_exception());
    }
  }
}

std::vector<RankedGame> ScoreStore::top(int limit) {
  Lease connection(*this);
  std::vector<RankedGame> games;
  for (const SqlRow& row : (*connection).run(kTop, {std::int64_t{limit}})) {
    // Scores 500, 300, 300, 100 get the ranks 1, 2, 2, 4: at the last one games holds 3 entries,
    // so its rank is 3 + 1.
    RankedGame game = gameOfRow(row);
    // Sorted best first: a score below the one before ranks after every game above it.
    game.rank = games.empty()                      ? 1
                : game.score == games.back().score ? games.back().rank
                                                   : static_cast<std::int64_t>(games.size()) + 1;
    games.push_back(std::move(game));
  }
  return games;
}

std::optional<std::string> ScoreStore::recordingOf(std::string_view gameId) {
  Lease connection(*this);
  const std::vector<SqlRow> rows = (*connection).run(kRecordingOf, {gameId});
  if (rows.empty()) return std::nullopt;
  return rows.front().at(0);
}

}  // namespace vorpax
