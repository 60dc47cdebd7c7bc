#pragma once
// The world table's HTTP service:
//   POST /api/games     a recording (text); its games, checked by replay, ranked
//   GET  /api/top?limit=N   the table, best first (N from 1 to 100, 10 without it)
//   GET  /api/games/ID  the recording that holds the game, to replay it
// Refusals are a 4xx or 503 status with one line of text that says why.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "scores/game_check.h"
#include "scores/replay_pool.h"
#include "scores/score_store.h"
#include "scores/submission_budget.h"

namespace vorpax {

class GuardedHttpServer;

inline constexpr int kMaxTopLimit = 100;

struct ServerSettings {
  std::string host = "127.0.0.1";
  int port = 8081;  // 0: a free port
  int httpThreads = 32;
  int replayThreads = 8;
  std::size_t replayQueue = 256;
  ReplayLimits limits;
  // Each read or write of a request may wait ioTimeout, and a request must
  // arrive whole within requestTime however slowly it comes; a connection
  // left idle between requests is closed after keepAlive.
  std::chrono::milliseconds ioTimeout{5000};
  std::chrono::milliseconds requestTime{10'000};
  std::chrono::milliseconds keepAlive{5000};
  std::size_t keepAliveRequests = 10000;
  double submissionsPerMinute = 30;  // for each address, after a burst of
  double submissionBurst = 10;
  std::string allowOrigin = "*";  // CORS: the origins whose pages may use the service
  // Behind a proxy every request comes from the proxy's address: the client's
  // is then the last one of X-Forwarded-For, which the proxy sets.
  bool behindProxy = false;
  // How long the table read last is answered from memory: the service's own
  // submissions show at once, other servers' on the same database after this.
  std::chrono::milliseconds tableCache{250};
};

class ScoreServer {
 public:
  ScoreServer(const ServerSettings& settings, ScoreStore& store);
  ~ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  // Binds the address: the port bound (the free one taken for port 0), or -1.
  int bind();
  // Serves until stop(); returns false if it could not.
  bool serve();
  void stop();

 private:
  void route();
  // The body of /api/top for the limit, from memory while it is fresh.
  std::string topBody(int limit);
  void forgetTable();

  ServerSettings settings_;
  ScoreStore& store_;
  ReplayPool replays_;
  SubmissionBudget budget_;
  std::mutex tableMutex_;
  std::chrono::steady_clock::time_point tableRead_{};
  bool tableKnown_ = false;
  std::uint64_t tableGeneration_ = 0;       // counts this server's submissions
  std::vector<RankedGame> table_;           // the first kMaxTopLimit games
  std::map<int, std::string> tableBodies_;  // by limit, made from table_
  std::unique_ptr<GuardedHttpServer> http_;
};

}  // namespace vorpax
