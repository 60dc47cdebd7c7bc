/*
 * Replays recordings on a fixed set of threads: submit queues a task and hands back its future,
 * and work takes the tasks in order of arrival and runs them outside the lock.
 */
#include "scores/replay_pool.h"

namespace vorpax {

ReplayPool::ReplayPool(int threads, std::size_t queueLength, ReplayLimits limits)
    : queueLength_(queueLength), limits_(limits) {
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this] { work(); });
}

// Tasks already queued are still run before the threads are joined, so their futures get a result.
ReplayPool::~ReplayPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

std::optional<std::future<CheckedRecording>> ReplayPool::submit(std::string recording) {
  std::packaged_task<CheckedRecording()> task(
      [this, text = std::move(recording)] { return checkRecording(text, limits_); });
  std::future<CheckedRecording> result = task.get_future();
  {
    std::lock_guard lock(mutex_);
    // Only waiting recordings count: with 2 threads and a length of 8, ten can be in hand at once.
    if (queue_.size() >= queueLength_) return std::nullopt;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return result;
}

void ReplayPool::work() {
  for (;;) {
    std::packaged_task<CheckedRecording()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to answer
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace vorpax
