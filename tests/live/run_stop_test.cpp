/*
 * Checks that a stop request, which carries an exit code, surfaces as a RunStopped exception in
 * the thread that runs the program. Each call under test goes through stoppedCode, which turns the
 * exception into a number to compare. The sleep tests use the real steady clock, while the pacer
 * tests wrap a counting pacer and need no clock.
 */
#include "live/run_stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/system.h"

namespace vorpax {
namespace {

using namespace std::chrono_literals;

// A pacer that counts what reaches it.
struct CountingPacer final : Pacer {
  PaceDecision reachTime(ProgramTicks now) override {
    ++reached;
    return PaceDecision{now + 1, true};
  }
  ProgramTicks idle(ProgramTicks now, IdleKind) override {
    ++idled;
    if (onIdle) onIdle();
    return now + 5;
  }
  int reached = 0;
  int idled = 0;
  std::function<void()> onIdle;
};

// Gives -1 when the call returns normally, so that a request with code 0 still differs from no
// request.
int stoppedCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunStopped& stopped) {
    return stopped.exitCode;
  }
  return -1;
}

TEST(RunStop, TheFirstRequestsCodeStaysAndEveryWakeIsCalled) {
  RunStop stop;
  int wakes = 0;
  stop.setWake([&] { ++wakes; });
  EXPECT_FALSE(stop.requested());
  EXPECT_EQ(stoppedCode([&] { stop.throwIfRequested(); }), -1);
  // Signal 15 gives 128 + 15 = 143; the later request changes neither that code nor the wake
  // count.
  stop.request(exitCodeOfSignal(15));
  stop.request(kExitWindowClosed);
  EXPECT_TRUE(stop.requested());
  EXPECT_EQ(stop.exitCode(), 143);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(stoppedCode([&] { stop.throwIfRequested(); }), 143);
}

// A sleep far into the future ends with the request from another thread.
TEST(RunStop, ARequestCutsASleepShort) {
  RunStop stop;
  std::atomic<bool> sleeping{false};
  std::thread requester([&] {
    while (!sleeping.load())
      std::this_thread::yield();
    stop.request(7);
  });
  const int code = stoppedCode([&] {
    // Set just before the sleep, so the request may land before or during it; both must end in
    // code 7.
    sleeping.store(true);
    stop.sleepUntil(std::chrono::steady_clock::now() + 24h);
  });
  requester.join();
  EXPECT_EQ(code, 7);
}

TEST(RunStop, ASleepWithoutARequestReturns) {
  RunStop stop;
  EXPECT_EQ(stoppedCode([&] { stop.sleepUntil(std::chrono::steady_clock::now()); }), -1);
}

TEST(StoppingPacer, PassesCallsOnUntilTheRequestThenThrowsWithoutPassingOn) {
  RunStop stop;
  CountingPacer inner;
  StoppingPacer pacer(inner, stop);
  EXPECT_EQ(pacer.reachTime(10).nextDeadline, 11u);
  EXPECT_EQ(pacer.idle(10, IdleKind::WaitKey), 15u);
  stop.request(0);
  EXPECT_EQ(stoppedCode([&] { pacer.reachTime(20); }), 0);
  EXPECT_EQ(stoppedCode([&] { pacer.idle(20, IdleKind::Poll); }), 0);
  EXPECT_EQ(inner.reached, 1);
  EXPECT_EQ(inner.idled, 1);
}

// A request that comes while the wrapped pacer idles ends the idle's return.
TEST(StoppingPacer, ARequestDuringAnIdleThrowsWhenItReturns) {
  RunStop stop;
  CountingPacer inner;
  // The request is made inside the wrapped idle, so only a check after it returns can throw 129.
  inner.onIdle = [&] { stop.request(129); };
  StoppingPacer pacer(inner, stop);
  EXPECT_EQ(stoppedCode([&] { pacer.idle(0, IdleKind::LineInput); }), 129);
}

}  // namespace
}  // namespace vorpax
