/*
 * Queues runs in the order submitted and encodes them on worker threads, each taking the first run
 * not yet started. A job stays queued until it is done and takeOldest removes it from the front,
 * so a later run that finishes early waits its turn. One mutex guards the queue and the jobs'
 * flags; encoding runs outside it.
 */
#include "video/run_encoders.h"

#include <algorithm>

namespace vorpax {

int encoderThreads(VideoFormat format) {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0, which becomes 1; 12 cores give 12 for Mp4, 8 otherwise.
  return static_cast<int>(std::clamp(cores, 1u, format == VideoFormat::Mp4 ? 16u : 8u));
}

RunEncoders::RunEncoders(const VideoSettings& settings, const CodePageFont& font,
                         std::vector<std::uint8_t> header, int threads)
    : settings_(settings), font_(font), header_(std::move(header)) {
  for (int i = 0; i < std::max(threads, 1); ++i)
    threads_.emplace_back([this] { work(); });
}

RunEncoders::~RunEncoders() {
  {
    // Started jobs must stay: their workers still write to them through plain pointers.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Runs not started are not encoded.
    std::erase_if(jobs_, [](const std::unique_ptr<Job>& job) { return !job->started; });
  }
  jobAdded_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

void RunEncoders::submit(FrameRun run) {
  auto job = std::make_unique<Job>();
  job->run = std::move(run);
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  jobAdded_.notify_one();
}

std::size_t RunEncoders::pending() const {
  const std::lock_guard lock(mutex_);
  return jobs_.size();
}

std::optional<EncodedRun> RunEncoders::takeOldest(bool wait) {
  std::unique_lock lock(mutex_);
  if (jobs_.empty()) return std::nullopt;
  if (!jobs_.front()->done) {
    if (!wait) return std::nullopt;
    // The wait releases the mutex and front() needs a run there, so only one thread may take runs
    // at a time.
    jobDone_.wait(lock, [this] { return jobs_.front()->done; });
  }
  EncodedRun encoded = std::move(jobs_.front()->encoded);
  jobs_.pop_front();
  return encoded;
}

void RunEncoders::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    jobAdded_.wait(lock, [&] {
      for (const auto& queued : jobs_) {
        if (!queued->started) {
          job = queued.get();
          return true;
        }
      }
      return stopping_;
    });
    if (!job) return;
    job->started = true;
    lock.unlock();
    // The job stays put while unlocked: the queue holds pointers, and takeOldest leaves it until
    // done is set.
    EncodedRun encoded = encode(job->run);
    job->run = {};  // its screens are no longer needed
    lock.lock();
    job->encoded = std::move(encoded);
    job->done = true;
    jobDone_.notify_all();
  }
}

EncodedRun RunEncoders::encode(const FrameRun& run) const {
  EncodedRun encoded;
  PictureEncoder encoder(settings_);
  // A failed encoder gives an empty header; its own cause is told through finish() below.
  if (!encoder.failed() && encoder.header() != header_) {
    encoded.failure = "the picture encoders disagree on the stream's header";
    return encoded;
  }
  PictureRenderer renderer;
  Picture picture;
  for (std::size_t i = 0; i < run.frames.size() && !encoder.failed(); ++i) {
    const FrameRun::Frame& frame = run.frames[i];
    // Only the cells that changed are drawn, and converted, again.
    const std::vector<PixelRect> changed =
        drawScreen(renderer, picture, viewOf(run.screens[frame.screen]), font_, frame.phases,
                   settings_.size.width, settings_.size.height);
    // With first 300 and i 5 this is frame 305; a failure ends the loop and makes finish() return
    // false.
    encoder.add(picture, changed, run.first + static_cast<std::int64_t>(i));
  }
  if (encoder.finish()) {
    encoded.packets = encoder.takePackets();
  } else {
    encoded.failure = encoder.cause();
  }
  return encoded;
}

}  // namespace vorpax
