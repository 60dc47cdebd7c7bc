#pragma once
// The per-address limit on submissions: a bucket of `burst` submissions for
// each address, refilled at `perMinute` a minute.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace vorpax {

struct SubmissionBudget {
  using Clock = std::chrono::steady_clock;

  SubmissionBudget(double perMinute, double burst) : perMinute(perMinute), burst(burst) {}

  // Takes one submission of the address: 0 when it may go on, else the whole
  // seconds until it may try again.
  int take(const std::string& address, Clock::time_point now);

  const double perMinute;
  const double burst;

 private:
  struct Bucket {
    double left = 0;
    Clock::time_point at;
  };
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
  Clock::time_point lastSweep_{};
};

}  // namespace vorpax
