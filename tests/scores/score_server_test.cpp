// vorpax-scores as a process, over HTTP, on both databases: recordings ranked
// as their replays end, forgeries ranked as their replays end and no better,
// duplicates stored once, and every limit answered with one line.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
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
using support::postRecording;

enum class Database { Sqlite, Postgres };

std::string nameOf(const testing::TestParamInfo<Database>& info) {
  return info.param == Database::Sqlite ? "Sqlite" : "Postgres";
}

// A server on a fresh database of the kind, with more of its command line.
struct ServedTable {
  // The default rate and burst are so high that tests about other matters never meet them; tests
  // of a limit pass their own options.
  ServedTable(Database kind,
              std::vector<std::string> options = {"--rate", "100000", "--burst", "100000"}) {
    support::ScoresSetup setup;
    setup.options = std::move(options);
    if (kind == Database::Postgres) {
      cluster = std::make_unique<support::PostgresCluster>();
      setup.database = cluster->address();
    } else {
      // A file name within the data directory, which is new for each ServedTable, so no test sees
      // the games of another.
      setup.database = "scores.sqlite";
      setup.data = data.path().string();
    }
    // Kept so that a test can start a second server on the same database.
    this->setup = setup;
    server = std::make_unique<support::ScoresProcess>(setup);
  }
  int port() const { return server->port(); }

  // Stays null for SQLite. Members are destroyed from the last to the first, so the server ends
  // while its cluster and data directory still exist.
  std::unique_ptr<support::PostgresCluster> cluster;
  support::TemporaryDirectory data{"vorpax-scores"};
  support::ScoresSetup setup;
  std::unique_ptr<support::ScoresProcess> server;
};

class ScoresServer : public testing::TestWithParam<Database> {};

// Follows one recording through the whole server: the answer to the post, the table, and the
// recording handed out again must agree on id, score and text.
TEST_P(ScoresServer, RanksARecordingWithTheScoreTheClosingScreenShows) {
  ServedTable table(GetParam());
  const support::WorldRecording recording = support::winningRecording("ANN");
  const Answer answer = postRecording(table.port(), recording.text);
  ASSERT_EQ(answer.status, 201) << answer.body;
  const json games = json::parse(answer.body).at("games");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].at("name"), "ANN");
  EXPECT_EQ(games[0].at("score"), static_cast<std::int64_t>(recording.score));
  EXPECT_EQ(games[0].at("rank"), 1);
  EXPECT_EQ(support::closingScoreRow(recording.text),
            "YOUR SCORE, ANN, WAS " + std::to_string(games[0].at("score").get<int>()));

  const json top = support::topTable(table.port());
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].at("id"), games[0].at("id"));
  // The Z marks the date as UTC.
  EXPECT_TRUE(top[0].at("date").get<std::string>().ends_with("Z"));
  const Answer watched =
      support::getPath(table.port(), "/api/games/" + games[0].at("id").get<std::string>());
  EXPECT_EQ(watched.status, 200);
  // The recording comes back byte for byte, so whoever watches it replays the same game that was
  // ranked.
  EXPECT_EQ(watched.body, recording.text);
}

TEST_P(ScoresServer, StoresTheSameRecordingOnce) {
  ServedTable table(GetParam());
  const support::WorldRecording recording = support::winningRecording("ANN");
  const Answer first = postRecording(table.port(), recording.text);
  const Answer again = postRecording(table.port(), recording.text);
  ASSERT_EQ(first.status, 201) << first.body;
  // 201 says that something was added, 200 that the recording was known. The second answer still
  // lists the same games, so a client that sends twice loses nothing.
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(json::parse(again.body).at("added"), false);
  EXPECT_EQ(json::parse(again.body).at("games"), json::parse(first.body).at("games"));
  EXPECT_EQ(support::topTable(table.port()).size(), 1u);
}

TEST_P(ScoresServer, RanksTheGamesOfARunSentAfterEachGameOnce) {
  ServedTable table(GetParam());
  const support::WorldRecording recording = support::winningRecording("ANN");
  // The first recording with a second game played after it, as a player's program would send it
  // once both are over.
  const std::string longer =
      recording.text + "type Y\nkey Enter\ntype EVE\nkey Enter\n" + "type 5\nkey Enter\n";
  const Answer first = postRecording(table.port(), recording.text);
  const Answer both = postRecording(table.port(), longer);
  ASSERT_EQ(first.status, 201) << first.body;
  // Still a 201, because one of the two games is new. The known one keeps its id, which is why the
  // table ends with two games and not three.
  ASSERT_EQ(both.status, 201) << both.body;
  const json games = json::parse(both.body).at("games");
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].at("id"), json::parse(first.body).at("games").at(0).at("id"));
  EXPECT_EQ(games[1].at("name"), "EVE");
  EXPECT_EQ(support::topTable(table.port()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Databases, ScoresServer,
                         testing::Values(Database::Sqlite, Database::Postgres), nameOf);

TEST(ScoresServerForgery, AnEditedRecordingRanksWhatItsReplayGivesAndNothingElse) {
  ServedTable table(Database::Sqlite);
  const support::WorldRecording recording = support::winningRecording("ANN");
  // The true recording is stored first, so the table shows whether the forged one can pass it or
  // disturb it.
  ASSERT_EQ(postRecording(table.port(), recording.text).status, 201);
  // The name changed and most shots left out, a higher score claimed in a comment.
  std::string forged;
  int shots = 0;
  for (std::size_t at = 0; at < recording.text.size();) {
    // Steps from line to line with the newline taken in, which is why the name is compared as
    // "type ANN\n" below. The text must end in a newline.
    const std::size_t end = recording.text.find('\n', at) + 1;
    std::string line = recording.text.substr(at, end - at);
    at = end;
    // Keeps the first two timed F1 lines and drops the rest; the count goes up on such lines
    // alone.
    if (line.find(" key F1") != std::string::npos && ++shots > 2) continue;
    forged += line == "type ANN\n" ? "type BOB\n" : line;
  }
  forged += "# score 9999999\n";
  const Answer answer = postRecording(table.port(), forged);
  ASSERT_EQ(answer.status, 201) << answer.body;
  const json game = json::parse(answer.body).at("games").at(0);
  // Replays the forged text outside the server, which gives the score to expect without asking the
  // server for it.
  const std::string shown = support::closingScoreRow(forged);
  ASSERT_TRUE(shown.starts_with("YOUR SCORE, BOB, WAS")) << shown;
  // What follows the prefix is " 120" or "-5"; stoll skips the space and reads the minus, so both
  // forms work.
  EXPECT_EQ(std::stoll(shown.substr(std::string("YOUR SCORE, BOB, WAS").size())),
            game.at("score").get<std::int64_t>());
  EXPECT_LT(game.at("score").get<std::int64_t>(), static_cast<std::int64_t>(recording.score));

  const json top = support::topTable(table.port());
  // Both games are in the table: the forged one counts as a game of its own, and the true one
  // keeps its score and its place above it.
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].at("name"), "ANN");
  EXPECT_EQ(top[0].at("score"), static_cast<std::int64_t>(recording.score));
  EXPECT_EQ(top[1].at("name"), "BOB");
  EXPECT_EQ(top[1].at("score"), game.at("score"));
}

// One request and the answer it must get. The name becomes the suffix of the test, and the body is
// left empty for a GET.
struct Refused {
  const char* name;
  std::string method;
  std::string path;
  std::string body;
  int status;
  const char* line;  // the start of the one line
};

std::vector<Refused> refusedRequests() {
  const std::string heading = "# vorpax recording made by a test\n";
  // The sizes lie just beyond their limits: the heading and 64 KiB of # are over 64 KiB, 20'001
  // keys are one more than 20000, and 101 is one more than 100. An empty body or a bad limit gets
  // 400, a body too large 413, and a recording that cannot be ranked 422. The path with %3C and
  // %3E is an id of the wrong form and gets the same 404 as an unknown one.
  return {
      {"EmptyBody", "POST", "/api/games", "", 400, "the body is empty"},
      {"TooLarge", "POST", "/api/games", heading + std::string(64 * 1024, '#'), 413,
       "the recording is larger than 64 KiB"},
      {"NoRecording", "POST", "/api/games", "GET / HTTP/1.0\n", 422, "it is no recording"},
      {"Malformed", "POST", "/api/games", heading + "key Nothing\n", 422, "line 2: "},
      {"NotUtf8", "POST", "/api/games", heading + "type \xfe\n", 422, "the recording is not UTF-8"},
      {"NoGame", "POST", "/api/games", heading + "key Enter\n", 422,
       "the recording finishes no game"},
      {"TooManyKeys", "POST", "/api/games", heading + "type " + std::string(20'001, 'x') + "\n",
       422, "the recording has more than 20000 keys"},
      {"LimitTooLarge", "GET", "/api/top?limit=101", "", 400, "limit is a number from 1 to 100"},
      {"LimitZero", "GET", "/api/top?limit=0", "", 400, "limit is a number"},
      {"LimitNoNumber", "GET", "/api/top?limit=ten", "", 400, "limit is a number"},
      {"NoSuchGame", "GET", "/api/games/0123456789abcdef0123", "", 404, "there is no game"},
      {"NoGameId", "GET", "/api/games/%3Cscript%3E", "", 404, "there is no game"},
      {"NoSuchPath", "GET", "/api/other", "", 404, "no such address"},
  };
}

class RefusedRequest : public testing::TestWithParam<Refused> {};

TEST_P(RefusedRequest, GetsItsStatusAndOneLineThatSaysWhy) {
  ServedTable table(Database::Sqlite);
  httplib::Client client = support::scoresClient(table.port());
  const Refused& request = GetParam();
  // Both kinds of request end as the same Answer, so the checks below need not know which was
  // sent.
  const Answer answer = support::answerOf(
      request.method == "POST" ? client.Post(request.path.c_str(), request.body, "text/plain")
                               : client.Get(request.path.c_str()));
  EXPECT_EQ(answer.status, request.status) << answer.body;
  EXPECT_TRUE(answer.body.starts_with(request.line)) << answer.body;
  // Has to come before the next check: for an empty body find gives npos and size() - 1 wraps
  // round to the same value, so the two would be equal and the check would pass.
  ASSERT_FALSE(answer.body.empty());
  // The first newline is also the last character, so the body is exactly one line.
  EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1) << answer.body;
  // A refused request leaves nothing in the table.
  EXPECT_EQ(support::topTable(table.port()).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Limits, RefusedRequest, testing::ValuesIn(refusedRequests()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScoresServerLimits, LimitsTheSubmissionsOfAnAddress) {
  // A burst of 2 lets two posts through at once and leaves the third over the limit. Each has a
  // name of its own, so none is a mere repeat.
  ServedTable table(Database::Sqlite, {"--rate", "1", "--burst", "2"});
  const support::WorldRecording recording = support::winningRecording("ANN");
  EXPECT_EQ(postRecording(table.port(), support::renamed(recording, "A1")).status, 201);
  EXPECT_EQ(postRecording(table.port(), support::renamed(recording, "A2")).status, 201);
  const Answer third = postRecording(table.port(), support::renamed(recording, "A3"));
  EXPECT_EQ(third.status, 429) << third.body;
  // A client that waits zero seconds would run into the limit again, so at least 1 is expected.
  EXPECT_GE(std::stoi(third.retryAfter), 1);
  EXPECT_TRUE(third.body.starts_with("too many recordings from this address")) << third.body;
  EXPECT_EQ(support::topTable(table.port()).size(), 2u);
}

TEST(ScoresServerLimits, BehindAProxyCountsTheAddressTheProxyForwards) {
  // With a burst of 1 the second post counted against the same address is refused, so the statuses
  // show which address was counted.
  ServedTable table(Database::Sqlite, {"--rate", "1", "--burst", "1", "--behind-proxy"});
  const support::WorldRecording recording = support::winningRecording("ANN");
  httplib::Client client = support::scoresClient(table.port());
  const auto post = [&](const std::string& forwarded, const std::string& name) {
    return client
        .Post("/api/games", {{"X-Forwarded-For", forwarded}}, support::renamed(recording, name),
              "text/plain")
        ->status;
  };
  EXPECT_EQ(post("203.0.113.1", "A1"), 201);
  EXPECT_EQ(post("203.0.113.2", "A2"), 201);
  // The proxy appends the address it saw to what the client sent.
  EXPECT_EQ(post("198.51.100.7, 203.0.113.1", "A3"), 429);
}

TEST(ScoresServerLimits, AFullReplayQueueIsAnsweredWithRetryAfter) {
  // One replay at a time and one place in the queue: of 32 senders at once, some must find the
  // queue full.
  ServedTable table(Database::Sqlite,
                    {"--replays", "1", "--queue", "1", "--rate", "100000", "--burst", "100000"});
  const support::WorldRecording recording = support::winningRecording("ANN");
  // Recordings that each take the one replay thread a while: thousands of
  // keys typed into the play-again answer.
  constexpr int kSenders = 32;
  // Given its full size before the threads start, so each sender writes to an element of its own
  // and no lock is needed.
  std::vector<Answer> answers(kSenders);
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and lives until the joins below.
    senders.emplace_back([&, i] {
      // 15'000 extra keys make the replay slow yet stay under the limit of 20000 keys, so the
      // recording is still accepted.
      const std::string slow = support::renamed(recording, "S" + std::to_string(i)) + "type " +
                               std::string(15'000, 'x') + "\n";
      answers[i] = postRecording(table.port(), slow);
    });
  }
  for (std::thread& sender : senders)
    sender.join();
  int busy = 0;
  int taken = 0;
  for (const Answer& answer : answers) {
    // A post is either taken or turned away at once; any other status fails the test.
    if (answer.status == 503) {
      ++busy;
      EXPECT_EQ(answer.retryAfter, "1");
      EXPECT_EQ(answer.body, "the server is busy replaying: try again soon\n");
    } else {
      EXPECT_EQ(answer.status, 201) << answer.body;
      ++taken;
    }
  }
  // Both must occur: without a refusal the queue was never full, and without a 201 the server did
  // no work under load.
  EXPECT_GT(busy, 0);
  EXPECT_GT(taken, 0);
  // The table holds exactly the games answered with 201, so a post turned away with 503 was not
  // stored behind the sender's back.
  EXPECT_EQ(support::topTable(table.port()).size(), static_cast<std::size_t>(taken));
}

// A request whose bytes trickle in, one each tenth of a second, each read
// well within the I/O timeout: cut off once its whole time is up.
TEST(ScoresServerLimits, CutsOffARequestThatTricklesIn) {
  // A whole request may take 1 second, whereas this one would need about 10: 100 bytes with a
  // tenth of a second before each.
  ServedTable table(Database::Sqlite, {"--request-time", "1"});
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(table.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The head is complete and promises 100 bytes of body, so the server has to go on waiting for
  // them.
  const std::string head = "POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
  ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  int sent = 0;
  bool cutOff = false;
  for (; sent < 100 && !cutOff; ++sent) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // MSG_NOSIGNAL turns a send on a closed connection into an error; otherwise SIGPIPE would end
    // the test process.
    if (::send(fd, "#", 1, MSG_NOSIGNAL) != 1) cutOff = true;
    // Asked with a timeout of 0, so the look does not slow the trickle. A closed connection counts
    // as readable too.
    pollfd entry{fd, POLLIN, 0};
    // The server answered, or closed the connection: either way it is done with it.
    if (::poll(&entry, 1, 0) > 0) cutOff = true;
  }
  ::close(fd);
  EXPECT_TRUE(cutOff);
  EXPECT_LT(sent, 100);
  // The slow request has cost the server nothing lasting: others are still answered.
  EXPECT_EQ(support::getPath(table.port(), "/api/top").status, 200);
}

TEST(ScoresServerCors, LetsAPageOfAnotherOriginUseIt) {
  ServedTable table(Database::Sqlite, {"--allow-origin", "https://vorpax.example", "--rate", "100",
                                       "--burst", "100"});
  httplib::Client client = support::scoresClient(table.port());
  // The question a browser asks before it lets a page of another origin post. The answer has to
  // name the origin and the method, or the browser never sends the post.
  const httplib::Result preflight =
      client.Options("/api/games", {{"Origin", "https://vorpax.example"},
                                    {"Access-Control-Request-Method", "POST"},
                                    {"Access-Control-Request-Headers", "content-type"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "https://vorpax.example");
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("POST"),
            std::string::npos);
  // The plain answer needs the header as well, since a browser withholds from the page an answer
  // that lacks it.
  EXPECT_EQ(support::getPath(table.port(), "/api/top").allowOrigin, "https://vorpax.example");
}

TEST(ScoresServerPostgres, TwoServersOnOneDatabaseServeTheSameTable) {
  // Each answers every read from the database, not from its memory.
  ServedTable first(Database::Postgres,
                    {"--rate", "100000", "--burst", "100000", "--table-cache", "0"});
  // Runs beside the first with the same database address and the same options, so its cache is off
  // too.
  support::ScoresProcess second(first.setup);
  const support::WorldRecording recording = support::winningRecording("ANN");
  const Answer added = postRecording(first.port(), recording.text);
  ASSERT_EQ(added.status, 201) << added.body;
  // The game was posted to the first server, so the second can know it from the database alone.
  EXPECT_EQ(support::topTable(second.port()), support::topTable(first.port()));
  EXPECT_EQ(support::topTable(second.port()).size(), 1u);
  // The second server never took this recording itself, yet answers 200: duplicates are found
  // across servers.
  const Answer again = postRecording(second.port(), recording.text);
  EXPECT_EQ(again.status, 200) << again.body;
  const Answer other = postRecording(second.port(), support::renamed(recording, "EVE"));
  EXPECT_EQ(other.status, 201) << other.body;
  // Now the other way round: the first server must show the game that the second one took.
  const json top = support::topTable(first.port());
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1].at("name"), "EVE");
}

TEST(ScoresServerUser, RefusesAUserItIsNot) {
  support::TemporaryDirectory data("vorpax-scores");
  support::ScoresSetup setup;
  setup.database = "scores.sqlite";
  setup.data = data.path().string();
  // Started by root it becomes the user it is given; started by anyone else
  // it refuses to pretend.
  setup.options = {"--user", "root"};
  // The constructor throws when the server does not come up. The test needs to run as a user other
  // than root, for whom taking on the user root would succeed.
  EXPECT_THROW(support::ScoresProcess{setup}, std::runtime_error);
}

}  // namespace
}  // namespace vorpax
