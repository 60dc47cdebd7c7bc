// vorpax-scores: the world table's server. Takes recordings of games, checks
// each by replaying it, and ranks the scores the replays reach.
//
//   vorpax-scores [--database FILE | --database postgresql://...] [--data DIR]
//                 [--host H] [--port N] [--threads N] [--replays N] [--queue N]
//                 [--rate N] [--burst N] [--allow-origin ORIGIN] [--behind-proxy]
//                 [--table-cache MS] [--request-time S] [--user NAME]
//
// The first line printed is the address served: "vorpax-scores serves
// http://127.0.0.1:8081/". SIGTERM or SIGINT stops it. Exit code 0 after a
// stop, 1 when the database or the address cannot be had, 2 for a faulty
// command line.

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "scores/score_server.h"
#include "scores/score_store.h"
#include "scores/sql_connection.h"

namespace vorpax {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitUnavailable = 1;

struct UsageError {
  std::string message;
};

struct Options {
  std::optional<std::string> database;
  std::optional<std::string> data;
  std::optional<std::string> user;
  ServerSettings server;
};

constexpr std::string_view kUsage =
    " (usage: vorpax-scores [--database FILE|postgresql://...] [--data DIR] [--host H]"
    " [--port N] [--threads N] [--replays N] [--queue N] [--rate N] [--burst N]"
    " [--allow-origin ORIGIN] [--behind-proxy] [--table-cache MS] [--request-time S]"
    " [--user NAME])";

long numberOf(std::string_view option, const std::string& text, long least, long most) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < least || value > most) {
    throw UsageError{std::string(option) + " takes a number from " + std::to_string(least) +
                     " to " + std::to_string(most)};
  }
  return value;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--behind-proxy") {
      options.server.behindProxy = true;
      continue;
    }
    if (i + 1 == argc) throw UsageError{std::string(option) + " needs a value"};
    const std::string value = argv[++i];
    ServerSettings& server = options.server;
    if (option == "--database") {
      options.database = value;
    } else if (option == "--data") {
      options.data = value;
    } else if (option == "--user") {
      options.user = value;
    } else if (option == "--host") {
      server.host = value;
    } else if (option == "--port") {
      server.port = static_cast<int>(numberOf(option, value, 0, 65535));
    } else if (option == "--threads") {
      server.httpThreads = static_cast<int>(numberOf(option, value, 1, 1024));
    } else if (option == "--replays") {
      server.replayThreads = static_cast<int>(numberOf(option, value, 1, 256));
    } else if (option == "--queue") {
      server.replayQueue = static_cast<std::size_t>(numberOf(option, value, 1, 100'000));
    } else if (option == "--rate") {
      server.submissionsPerMinute = static_cast<double>(numberOf(option, value, 1, 10'000'000));
    } else if (option == "--burst") {
      server.submissionBurst = static_cast<double>(numberOf(option, value, 1, 10'000'000));
    } else if (option == "--table-cache") {
      server.tableCache = std::chrono::milliseconds(numberOf(option, value, 0, 60'000));
    } else if (option == "--request-time") {
      server.requestTime = std::chrono::seconds(numberOf(option, value, 1, 600));
    } else if (option == "--allow-origin") {
      server.allowOrigin = value;
    } else {
      throw UsageError{"unknown option " + std::string(option)};
    }
  }
  if (options.database && options.data && isPostgresAddress(*options.database)) {
    throw UsageError{"--data is for an SQLite file, not with a PostgreSQL --database"};
  }
  return options;
}

// The data folder when none is given: $XDG_DATA_HOME/vorpax-scores, or
// ~/.local/share/vorpax-scores.
std::filesystem::path defaultDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::filesystem::path(data) / "vorpax-scores";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local/share/vorpax-scores";
}

// The server runs as a normal user: started by root, it becomes --user first.
void becomeNormalUser(const std::optional<std::string>& user) {
  if (::geteuid() != 0) {
    if (user) {
      const passwd* entry = ::getpwnam(user->c_str());
      if (!entry || entry->pw_uid != ::geteuid()) {
        throw UsageError{"--user " + *user + " is for a server started by root"};
      }
    }
    return;
  }
  if (!user) throw UsageError{"will not serve as root: give --user NAME, a normal user"};
  const passwd* entry = ::getpwnam(user->c_str());
  if (!entry) throw UsageError{"there is no user " + *user};
  if (entry->pw_uid == 0) throw UsageError{"--user " + *user + " is root"};
  if (::initgroups(entry->pw_name, entry->pw_gid) != 0 || ::setgid(entry->pw_gid) != 0 ||
      ::setuid(entry->pw_uid) != 0) {
    throw UsageError{"cannot become the user " + *user};
  }
  ::setenv("HOME", entry->pw_dir, 1);
}

int runServer(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  becomeNormalUser(options.user);
  // A write past the file size limit fails as a full disk does, and a client
  // gone away is a failed write, rather than signals that end the server.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT are waited for on a thread of their own.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  std::string database;
  if (options.database && isPostgresAddress(*options.database)) {
    database = *options.database;
  } else {
    const std::filesystem::path folder =
        options.data ? std::filesystem::path(*options.data) : defaultDataFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      std::cerr << "vorpax-scores: cannot make the data folder " << folder << ": "
                << error.message() << '\n';
      return kExitUnavailable;
    }
    // A relative file name is taken in the data folder.
    database = (folder / options.database.value_or("scores.sqlite")).string();
  }

  std::optional<ScoreStore> store;
  try {
    store.emplace(database);
  } catch (const std::exception& error) {
    std::cerr << "vorpax-scores: " << error.what() << '\n';
    return kExitUnavailable;
  }
  ScoreServer server(options.server, *store);
  const int port = server.bind();
  if (port < 0) {
    std::cerr << "vorpax-scores: cannot listen on " << options.server.host << " port "
              << options.server.port << '\n';
    return kExitUnavailable;
  }
  const std::string& host = options.server.host;
  const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::cout << "vorpax-scores serves http://" << shownHost << ':' << port << "/" << std::endl;

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&ending, &signal);
    server.stop();
  });
  const bool served = server.serve();
  // Stopped otherwise than by a signal: the waiting thread is woken by one.
  if (stopper.joinable()) {
    ::pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return served ? 0 : kExitUnavailable;
}

}  // namespace
}  // namespace vorpax

int main(int argc, char** argv) {
  try {
    return vorpax::runServer(argc, argv);
  } catch (const vorpax::UsageError& error) {
    std::cerr << "vorpax-scores: " << error.message << vorpax::kUsage << '\n';
    return vorpax::kExitUsage;
  }
}
