#pragma once
// Requests to a vorpax-scores process, as the page makes them, and the
// recordings the tests send it: one winning game under many names, each a
// recording of its own.

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/world_recordings.h"

namespace vorpax::support {

struct Answer {
  int status = 0;  // 0: no answer at all
  std::string body;
  std::string retryAfter;
  std::string allowOrigin;
};

inline Answer answerOf(const httplib::Result& result) {
  if (!result) return {};
  return {result->status, result->body, result->get_header_value("Retry-After"),
          result->get_header_value("Access-Control-Allow-Origin")};
}

inline httplib::Client scoresClient(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(20);
  return client;
}

inline Answer postRecording(int port, const std::string& recording) {
  httplib::Client client = scoresClient(port);
  return answerOf(client.Post("/api/games", recording, "text/plain"));
}

inline Answer getPath(int port, const std::string& path) {
  httplib::Client client = scoresClient(port);
  return answerOf(client.Get(path));
}

inline nlohmann::json topTable(int port, int limit = 100) {
  const Answer answer = getPath(port, "/api/top?limit=" + std::to_string(limit));
  if (answer.status != 200) return nlohmann::json::array();
  return nlohmann::json::parse(answer.body).at("games");
}

// The recording with the name typed changed: the same game, other bytes.
inline std::string renamed(const WorldRecording& recording, const std::string& name) {
  return replacedOnce(recording.text, "\ntype ANN\n", "\ntype " + name + "\n");
}

}  // namespace vorpax::support
