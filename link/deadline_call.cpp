/*
 * Runs jobs one after another on a helper thread while the caller waits for a limited time. call()
 * places a job in the shared state and signals; serve() takes it out, runs it, stores the result
 * and signals back. The mutex guards the changing fields, and one condition variable carries the
 * signals both ways.
 */
#include "link/deadline_call.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// Shared with the helper thread, which may outlive its owner.
struct deadline_caller::state {
  explicit state(double s) : seconds(s) {}
  const double seconds;
  std::mutex mutex;
  std::condition_variable changed;
  std::function<bool()> job;
  bool busy = false;
  bool result = false;
  bool overrun = false;
  bool quit = false;
};

deadline_caller::deadline_caller(double seconds)
    : state_(std::make_shared<state>(seconds)), helper_(serve, state_) {}

deadline_caller::~deadline_caller() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->quit = true;
  }
  state_->changed.notify_all();
  // After an overrun this join waits as long as the abandoned call runs, unless release() has
  // detached the helper first.
  if (helper_.joinable()) helper_.join();
}

void deadline_caller::serve(std::shared_ptr<state> s) {
  std::unique_lock<std::mutex> lock(s->mutex);
  for (;;) {
    s->changed.wait(lock, [&] { return s->job || s->quit; });
    // A job already placed is still run when quit is set; the helper ends once none is left.
    if (!s->job) return;
    std::function<bool()> job = std::move(s->job);
    s->job = nullptr;
    // Unlocked while the job runs, so that the waiting caller can wake at its deadline and take
    // the mutex.
    lock.unlock();
    const bool result = job();
    lock.lock();
    s->result = result;
    s->busy = false;
    s->changed.notify_all();
  }
}

bool deadline_caller::call(std::function<bool()> f) {
  state& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.overrun) return false;
  s.job = std::move(f);
  s.busy = true;
  s.changed.notify_all();
  if (!s.changed.wait_for(lock, std::chrono::duration<double>(s.seconds), [&] { return !s.busy; })) {
    // busy stays true until the job returns, which is what release() waits for.
    s.overrun = true;
    return false;
  }
  return s.result;
}

bool deadline_caller::overrun() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->overrun;
}

bool deadline_caller::release(double seconds) {
  state& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !s.busy; })) return true;
  s.quit = true;  // the helper ends by itself if the call ever returns
  lock.unlock();
  helper_.detach();
  return false;
}
