#pragma once
// The threads that replay the recordings sent, with a queue of bounded length:
// a recording that finds the queue full is not taken (the server answers 503),
// so a burst costs waiting, never memory or unbounded latency.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scores/game_check.h"

namespace vorpax {

class ReplayPool {
 public:
  ReplayPool(int threads, std::size_t queueLength, ReplayLimits limits);
  ~ReplayPool();
  ReplayPool(const ReplayPool&) = delete;
  ReplayPool& operator=(const ReplayPool&) = delete;

  // The check of the recording to come, or nothing when the queue is full.
  std::optional<std::future<CheckedRecording>> submit(std::string recording);

 private:
  void work();

  const std::size_t queueLength_;
  const ReplayLimits limits_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<std::packaged_task<CheckedRecording()>> queue_;
  std::vector<std::thread> threads_;
};

}  // namespace vorpax
