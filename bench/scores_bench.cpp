// The world table's server under load on this machine, over loopback:
// verified submissions a second (each a real recording replayed and stored)
// and top-table reads a second, with their latency percentiles, on SQLite and
// on PostgreSQL with one and with four server processes on one table. Each
// run is bounded in count: kSubmissions recordings from kSenders threads,
// kReads reads from kReaders threads, each with a connection of its own. PostgreSQL's cluster
// syncs its log at each commit, as SQLite's file does.
//
//   build/vorpax_bench --benchmark_filter=Scores

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scores/game_check.h"
#include "support/postgres_cluster.h"
#include "support/scores_client.h"
#include "support/scores_process.h"
#include "support/temporary_directory.h"

namespace vorpax {
namespace {

// Submissions wait on replays and commits, reads on nothing: more senders
// than readers keep the server as busy.
constexpr int kSenders = 32;
constexpr int kReaders = 16;
constexpr int kSubmissions = 4000;
constexpr int kReads = 100'000;

enum Database { kSqlite = 0, kPostgres = 1 };

// The servers of one run, on a fresh database.
struct LoadedTable {
  LoadedTable(Database database, int processes) {
    support::ScoresSetup setup;
    setup.options = {"--rate",  "10000000", "--burst",   "10000000",
                     "--queue", "4096",     "--threads", "64"};
    if (database == kPostgres) {
      cluster = std::make_unique<support::PostgresCluster>(/*durable=*/true);
      setup.database = cluster->address();
    } else {
      setup.database = "scores.sqlite";
      setup.data = data.path().string();
    }
    for (int i = 0; i < processes; ++i)
      servers.push_back(std::make_unique<support::ScoresProcess>(setup));
  }
  int port(int client) const { return servers[client % servers.size()]->port(); }

  support::TemporaryDirectory data{"vorpax-bench"};
  std::unique_ptr<support::PostgresCluster> cluster;
  std::vector<std::unique_ptr<support::ScoresProcess>> servers;
};

struct Figures {
  double perSecond = 0;
  double p50 = 0;
  double p99 = 0;
  double p999 = 0;
  int failures = 0;
};

// `count` requests from clientCount threads, request(connection, n)
// returning whether it was answered as it should be.
template <typename Request>
Figures load(const LoadedTable& table, int clientCount, int count, Request request) {
  std::atomic<int> next{0};
  std::atomic<int> failures{0};
  std::vector<std::vector<double>> latencies(clientCount);
  std::vector<std::thread> clients;
  const auto start = std::chrono::steady_clock::now();
  for (int c = 0; c < clientCount; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client connection = support::scoresClient(table.port(c));
      connection.set_keep_alive(true);
      for (int n; (n = next++) < count;) {
        const auto sent = std::chrono::steady_clock::now();
        if (!request(connection, n)) ++failures;
        latencies[c].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                .count());
      }
    });
  }
  for (std::thread& client : clients)
    client.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> all;
  for (const auto& some : latencies)
    all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) { return all[std::min(all.size() - 1, std::size_t(q * all.size()))]; };
  return {count / seconds, at(0.5), at(0.99), at(0.999), failures.load()};
}

void report(benchmark::State& state, const Figures& figures) {
  state.counters["per_second"] = figures.perSecond;
  state.counters["p50_ms"] = figures.p50;
  state.counters["p99_ms"] = figures.p99;
  state.counters["p999_ms"] = figures.p999;
  state.counters["failures"] = figures.failures;
}

const support::WorldRecording& benchRecording() {
  static const support::WorldRecording recording = support::winningRecording("ANN");
  return recording;
}

void BM_ScoresSubmissions(benchmark::State& state) {
  const support::WorldRecording& recording = benchRecording();
  // Every recording of the run made beforehand: only the server is measured.
  std::vector<std::string> recordings;
  for (int n = 0; n < kSubmissions; ++n)
    recordings.push_back(support::renamed(recording, "L" + std::to_string(n)));
  for (auto _ : state) {
    const LoadedTable table(static_cast<Database>(state.range(0)), state.range(1));
    const Figures figures =
        load(table, kSenders, kSubmissions, [&](httplib::Client& client, int n) {
          const httplib::Result result = client.Post("/api/games", recordings[n], "text/plain");
          return result && result->status == 201;
        });
    state.SetIterationTime(kSubmissions / figures.perSecond);
    report(state, figures);
  }
}

void BM_ScoresTopReads(benchmark::State& state) {
  const support::WorldRecording& recording = benchRecording();
  for (auto _ : state) {
    const LoadedTable table(static_cast<Database>(state.range(0)), state.range(1));
    // A table of 200 games to read the best ten of.
    for (int n = 0; n < 200; ++n)
      support::postRecording(table.port(n), support::renamed(recording, "R" + std::to_string(n)));
    const Figures figures = load(table, kReaders, kReads, [](httplib::Client& client, int) {
      const httplib::Result result = client.Get("/api/top?limit=10");
      return result && result->status == 200;
    });
    state.SetIterationTime(kReads / figures.perSecond);
    report(state, figures);
  }
}

// One replay's check on one thread, what every submission costs the server
// before its commit.
void BM_ScoresReplayCheck(benchmark::State& state) {
  const support::WorldRecording& recording = benchRecording();
  for (auto _ : state)
    benchmark::DoNotOptimize(checkRecording(recording.text, ReplayLimits{}));
  state.counters["per_second"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScoresReplayCheck)->Unit(benchmark::kMicrosecond);

void databases(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"postgres", "processes"});
  benchmark->Args({kSqlite, 1})->Args({kPostgres, 1})->Args({kPostgres, 4});
  benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ScoresSubmissions)->Apply(databases);
BENCHMARK(BM_ScoresTopReads)->Apply(databases);

}  // namespace
}  // namespace vorpax
