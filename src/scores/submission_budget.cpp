/*
 * Keeps a bucket for each address: take() refills it for the time passed, then spends one
 * submission or tells how long to wait.
 */
#include "scores/submission_budget.h"

#include <cmath>

namespace vorpax {

int SubmissionBudget::take(const std::string& address, Clock::time_point now) {
  const double perSecond = perMinute / 60;
  std::lock_guard lock(mutex_);
  // Buckets full again are dropped now and then, so that many addresses
  // cost no memory for long.
  if (now - lastSweep_ > std::chrono::minutes(1)) {
    lastSweep_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double seconds = std::chrono::duration<double>(now - it->second.at).count();
      // A full bucket is worth no more than none: try_emplace() would start it at burst again.
      it = it->second.left + seconds * perSecond >= burst ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst, now});
  Bucket& bucket = it->second;
  if (!fresh) {
    const double seconds = std::chrono::duration<double>(now - bucket.at).count();
    bucket.left = std::min(burst, bucket.left + seconds * perSecond);
    bucket.at = now;
  }
  if (bucket.left >= 1) {
    bucket.left -= 1;
    return 0;
  }
  // At 30 a minute perSecond is 0.5: with 0.25 left, 0.75 / 0.5 = 1.5 is rounded up to 2 seconds.
  return std::max(1, static_cast<int>(std::ceil((1 - bucket.left) / perSecond)));
}

}  // namespace vorpax
