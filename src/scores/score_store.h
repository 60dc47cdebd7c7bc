#pragma once
// The world table in its database: recordings stored once by their digest,
// the games each one finished, and the ranking. Safe to use from many threads
// at once: each takes a connection of its own from the store's pool, and a
// connection found lost is made again by the next request.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scores/game_check.h"
#include "scores/sql_connection.h"

namespace vorpax {

struct RankedGame {
  std::string id;  // the first 20 digits of the game's digest
  std::string name;
  std::int64_t score = 0;
  std::string date;       // when it was received, ISO 8601 in UTC
  std::int64_t rank = 0;  // 1 + the number of games that scored more
  friend bool operator==(const RankedGame&, const RankedGame&) = default;
};

struct StoredRecording {
  std::vector<RankedGame> games;
  bool added = false;  // false: the same recording was there already
};

// How many digits of a game's digest name it.
inline constexpr std::size_t kGameIdDigits = 20;

class ScoreStore {
 public:
  // Connects (the first connection also migrates the schema) with `connect`;
  // throws StoreUnavailable when the database cannot be had.
  explicit ScoreStore(std::function<std::unique_ptr<SqlConnection>()> connect);
  // The store on a database as connectDatabase() names it.
  explicit ScoreStore(const std::string& database);

  // The games of the recording with this digest, ranked, when it is stored.
  std::optional<std::vector<RankedGame>> gamesOf(const std::string& hash);
  // Stores the recording and those of its games not stored yet (one
  // transaction), and ranks its games.
  StoredRecording add(const std::string& hash, std::string_view recording,
                      const std::vector<FinishedGame>& games, std::int64_t receivedMicros);
  // The first `limit` games, best first; equal scores share a rank.
  std::vector<RankedGame> top(int limit);
  // The recording that holds the game.
  std::optional<std::string> recordingOf(std::string_view gameId);

 private:
  class Lease;
  struct PendingAdd {
    const std::string& hash;
    std::string_view recording;
    const std::vector<FinishedGame>& games;
    std::int64_t receivedMicros;
    std::promise<StoredRecording> done;
  };
  // The most recordings one transaction stores.
  static constexpr std::size_t kBatchSize = 64;
  void writeBatch(const std::vector<PendingAdd*>& batch);
  std::unique_ptr<SqlConnection> take();
  void give(std::unique_ptr<SqlConnection> connection);
  std::vector<RankedGame> ranked(SqlConnection& connection, const std::vector<SqlRow>& rows);

  std::function<std::unique_ptr<SqlConnection>()> connect_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  std::mutex addMutex_;
  std::deque<PendingAdd*> pendingAdds_;
  bool writing_ = false;  // a request is writing the pending ones
};

// The ISO 8601 UTC date of a moment in microseconds since the epoch.
std::string isoDate(std::int64_t micros);

}  // namespace vorpax
