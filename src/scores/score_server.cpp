/*
 * Serves the world table over HTTP: it takes recordings, lists the best games and hands back
 * stored recordings. A posted recording passes its address's budget, is looked up by digest,
 * replayed in the pool if it is new, and stored, after which the cached table is dropped. Handlers
 * run on the library's threads and share that cache under tableMutex_; what they throw becomes an
 * answer in the exception handler. Call bind before serve, which blocks until stop is called from
 * elsewhere.
 */
#include "scores/score_server.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "scores/guarded_http.h"
#include "scores/sha256.h"

namespace vorpax {

namespace {

using Json = nlohmann::json;

constexpr int kBacklog = 1024;

// A refusal: one line that says why.
void refuse(httplib::Response& response, int status, const std::string& why, int retryAfter = 0) {
  response.status = status;
  if (retryAfter > 0) response.set_header("Retry-After", std::to_string(retryAfter));
  response.set_content(why + "\n", "text/plain; charset=utf-8");
}

void answerJson(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default one
  // would throw.
  response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                       "application/json");
}

Json gameJson(const RankedGame& game) {
  return Json{{"rank", game.rank},
              {"name", game.name},
              {"score", game.score},
              {"date", game.date},
              {"id", game.id}};
}

Json gamesJson(const std::vector<RankedGame>& games) {
  Json list = Json::array();
  for (const RankedGame& game : games)
    list.push_back(gameJson(game));
  return list;
}

std::int64_t microsNow() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The limit of /api/top: 1 to 100, 10 when not given; 0 when faulty.
int topLimitOf(const httplib::Request& request) {
  if (!request.has_param("limit")) return 10;
  const std::string text = request.get_param_value("limit");
  // Length and digits are checked first, so that stoi cannot throw: "1000" fails by its length,
  // "007" gives 7, and "0" and "999" are left to the range check.
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  const int limit = std::stoi(text);
  return limit >= 1 && limit <= kMaxTopLimit ? limit : 0;
}

// A game's id: the first digits of its digest, in lower-case hexadecimal.
bool isGameId(const std::string& id) {
  return id.size() == kGameIdDigits &&
         id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The address a submission is counted against.
std::string clientAddress(const httplib::Request& request, bool behindProxy) {
  if (!behindProxy || !request.has_header("X-Forwarded-For")) return request.remote_addr;
  const std::string forwarded = request.get_header_value("X-Forwarded-For");
  // A proxy appends the address it saw, so the entry after the last comma comes from the nearest
  // proxy, and what the client wrote itself stands before it. From "a, b" this takes " b", and the
  // blank is then cut off.
  const std::size_t comma = forwarded.rfind(',');
  std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
  last.erase(0, last.find_first_not_of(' '));
  return last;
}

}  // namespace

ScoreServer::ScoreServer(const ServerSettings& settings, ScoreStore& store)
    : settings_(settings),
      store_(store),
      replays_(settings.replayThreads, settings.replayQueue, settings.limits),
      budget_(settings.submissionsPerMinute, settings.submissionBurst),
      http_(std::make_unique<GuardedHttpServer>(
          ConnectionLimits{settings.ioTimeout, settings.requestTime, settings.keepAlive})) {
  const int threads = settings_.httpThreads;
  // The library calls this when it starts to listen, and owns the pool it gets. A connection keeps
  // its thread until it is closed, so httpThreads bounds the connections served at once.
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Headers and body go out in separate writes: without this the body waits
  // for the client's delayed acknowledgement of the headers.
  http_->set_tcp_nodelay(true);
  http_->set_keep_alive_max_count(settings_.keepAliveRequests);
  http_->set_payload_max_length(settings_.limits.maxBytes);
  http_->set_default_headers({{"Access-Control-Allow-Origin", settings_.allowOrigin},
                              {"Cross-Origin-Resource-Policy", "cross-origin"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Cache-Control", "no-store"}});
  route();
}

ScoreServer::~ScoreServer() = default;

int ScoreServer::bind() {
  // Port 0 lets the system choose a free port, which is returned; -1 means that binding failed.
  // The backlog can only be widened once the socket is bound.
  const int port = settings_.port == 0 ? http_->bind_to_any_port(settings_.host)
                   : http_->bind_to_port(settings_.host, settings_.port) ? settings_.port
                                                                         : -1;
  if (port >= 0) http_->widenBacklog(kBacklog);
  return port;
}

bool ScoreServer::serve() {
  return http_->listen_after_bind();
}

void ScoreServer::stop() {
  http_->stop();
}

// Answers from table_ while it is younger than tableCache, and keeps one finished body per limit.
// A read fetches kMaxTopLimit games whatever the limit asked for, so that one read serves them
// all.
std::string ScoreServer::topBody(int limit) {
  const auto now = std::chrono::steady_clock::now();
  std::unique_lock lock(tableMutex_);
  if (!tableKnown_ || now - tableRead_ >= settings_.tableCache) {
    const std::uint64_t generation = tableGeneration_;
    // The mutex is free during the read, so a slow database does not hold up forgetTable; several
    // requests may then read at the same time.
    lock.unlock();
    std::vector<RankedGame> games = store_.top(kMaxTopLimit);
    lock.lock();
    // A table read before a submission of this server is not kept after it.
    if (generation != tableGeneration_) {
      // A read begun at generation 4 and overtaken by forgetTable finds 5 here: its games still
      // answer this request, but the cache is left as it is.
      return Json{{"games", gamesJson({games.begin(), games.begin() + std::min<std::size_t>(
                                                                          games.size(), limit)})}}
          .dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    table_ = std::move(games);
    tableBodies_.clear();
    tableRead_ = now;
    tableKnown_ = true;
  }
  // An existing body is left alone, so the JSON for a limit is made once until the table is
  // replaced.
  auto [body, made] = tableBodies_.try_emplace(limit);
  if (made) {
    const std::size_t count = std::min(table_.size(), static_cast<std::size_t>(limit));
    const std::vector<RankedGame> first(table_.begin(), table_.begin() + count);
    body->second =
        Json{{"games", gamesJson(first)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return body->second;
}

// Call this after the store's write. If it came before, a read between the two could cache the old
// table under the new generation.
void ScoreServer::forgetTable() {
  std::lock_guard lock(tableMutex_);
  tableKnown_ = false;
  ++tableGeneration_;
}

void ScoreServer::route() {
  http_->Post("/api/games", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.body.empty()) return refuse(response, 400, "the body is empty: send a recording");
    // Taken before the lookup, so sending a stored recording again uses up the budget too.
    const int wait =
        budget_.take(clientAddress(request, settings_.behindProxy), SubmissionBudget::Clock::now());
    if (wait > 0) {
      return refuse(response, 429, "too many recordings from this address: try again later", wait);
    }
    const std::string hash = sha256Hex(request.body);
    // A recording stored already is answered from the table without a replay.
    if (std::optional<std::vector<RankedGame>> known = store_.gamesOf(hash)) {
      return answerJson(response, 200, Json{{"games", gamesJson(*known)}, {"added", false}});
    }
    std::optional<std::future<CheckedRecording>> pending = replays_.submit(request.body);
    if (!pending) return refuse(response, 503, "the server is busy replaying: try again soon", 1);
    // Holds this HTTP thread until the replay is done. An exception thrown in the replay comes out
    // here and goes on to the exception handler.
    const CheckedRecording checked = pending->get();
    if (!checked.refusal.empty()) return refuse(response, 422, checked.refusal);
    const StoredRecording stored = store_.add(hash, request.body, checked.games, microsNow());
    forgetTable();
    // Two requests with the same recording can both pass the lookup above, so stored.added decides
    // between 201 and 200.
    answerJson(response, stored.added ? 201 : 200,
               Json{{"games", gamesJson(stored.games)}, {"added", stored.added}});
  });

  http_->Get("/api/top", [this](const httplib::Request& request, httplib::Response& response) {
    const int limit = topLimitOf(request);
    if (limit == 0) {
      return refuse(response, 400, "limit is a number from 1 to " + std::to_string(kMaxTopLimit));
    }
    response.set_content(topBody(limit), "application/json");
  });

  http_->Get("/api/games/([^/]+)",
             [this](const httplib::Request& request, httplib::Response& response) {
               const std::string id = request.matches[1];
               // Checked before the store is asked; a malformed id gets the same 404 as an unknown
               // one.
               if (!isGameId(id)) return refuse(response, 404, "there is no game " + id);
               const std::optional<std::string> recording = store_.recordingOf(id);
               if (!recording) return refuse(response, 404, "there is no game " + id);
               response.set_content(*recording, "text/plain; charset=utf-8");
             });

  // CORS: what a page of another origin asks before it posts.
  http_->Options("/api/.*", [](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
    response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    response.set_header("Access-Control-Allow-Headers", "Content-Type");
    response.set_header("Access-Control-Max-Age", "600");
  });

  http_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const StoreUnavailable& unavailable) {
          // A failure that may pass gives 503 and a Retry-After of 2 seconds; the clauses below
          // give 500 without one.
          refuse(response, 503,
                 std::string("the table cannot be reached now: ") + unavailable.what(), 2);
        } catch (const std::exception& fault) {
          refuse(response, 500, std::string("the server failed: ") + fault.what());
        } catch (...) {
          refuse(response, 500, "the server failed");
        }
      });

  // What the library answers itself (a body too large, a path unknown) says why too.
  http_->set_error_handler([this](const httplib::Request&, httplib::Response& response) {
    // The library also calls this for the error statuses that refuse has set, so an answer that
    // already has a body is kept.
    if (!response.body.empty()) return;
    if (response.status == 413) {
      refuse(response, 413,
             "the recording is larger than " + std::to_string(settings_.limits.maxBytes / 1024) +
                 " KiB");
    } else if (response.status == 404) {
      refuse(response, 404, "no such address: the service has /api/games and /api/top");
    } else if (response.status == 400) {
      refuse(response, 400, "the request is malformed");
    }
  });
}

}  // namespace vorpax
