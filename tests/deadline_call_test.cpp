// Calls under a deadline: a call that never returns ends the wait, and the
// caller can still be torn down.
#include "link/deadline_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

using clock_type = std::chrono::steady_clock;

TEST(DeadlineCaller, ReturnsResultsInTimeAndGivesUpOnACallThatHangs) {
  deadline_caller calls(0.2);
  EXPECT_TRUE(calls.call([] { return true; }));
  EXPECT_FALSE(calls.call([] { return false; }));
  EXPECT_FALSE(calls.overrun());

  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  const auto start = clock_type::now();
  EXPECT_FALSE(calls.call([open] {
    open.wait();
    return true;
  }));
  const double waited = std::chrono::duration<double>(clock_type::now() - start).count();
  EXPECT_GE(waited, 0.2);
  EXPECT_LT(waited, 2.0);
  EXPECT_TRUE(calls.overrun());
  // Later calls fail at once without running.
  std::atomic<bool> ran{false};
  EXPECT_FALSE(calls.call([&ran] { return ran = true; }));
  EXPECT_FALSE(ran);
  gate->set_value();  // what interrupting the device does
  EXPECT_TRUE(calls.release(5.0));
}

TEST(DeadlineCaller, ACallThatNeverReturnsIsLetGoAtTeardown) {
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  {
    deadline_caller calls(0.1);
    EXPECT_FALSE(calls.call([open] {
      open.wait();
      return true;
    }));
    EXPECT_FALSE(calls.release(0.1));
  }  // no hang here
  gate->set_value();  // the let-go helper ends by itself
}

}  // namespace
