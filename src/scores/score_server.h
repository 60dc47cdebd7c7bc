#pragma once
// The world table's HTTP service:
//   POST /api/games     a recording (text); its games, checked by replay, ranked
//   GET  /api/top?limit=N   the table, best first (N from 1 to 100, 10 without it)
//   GET  /api/games/ID  the recording that holds the game, to replay it
// Refusals are a 4xx or 503 status with one line of text that says why.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "scores/game_check.h"
#include "scores/replay_pool.h"
#include "scores/score_store.h"
#include "scores/submission_budget.h"

namespace httplib {
class Server;
}

namespace vorpax {

inline constexpr int kMaxTopLimit = 100;

struct ServerSettings {
  std::string host = "127.0.0.1";
  int port = 8081;  // 0: a free port
  int httpThreads = 32;
  int replayThreads = 8;
  std::size_t replayQueue = 256;
  ReplayLimits limits;
  // Each read or write of a request may wait this long; a connection left
  // idle between requests is closed after keepAlive.
  std::chrono::seconds ioTimeout{5};
  std::chrono::seconds keepAlive{5};
  std::size_t keepAliveRequests = 100;
  double submissionsPerMinute = 30;  // for each address, after a burst of
  double submissionBurst = 10;
  std::string allowOrigin = "*";  // CORS: the origins whose pages may use the service
  // Behind a proxy every request comes from the proxy's address: the client's
  // is then the last one of X-Forwarded-For, which the proxy sets.
  bool behindProxy = false;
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

  ServerSettings settings_;
  ScoreStore& store_;
  ReplayPool replays_;
  SubmissionBudget budget_;
  std::unique_ptr<httplib::Server> http_;
};

}  // namespace vorpax
