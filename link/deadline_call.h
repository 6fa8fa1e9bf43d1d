// Calls that must not hang the program: a control board's RPC to a frozen
// simulator never returns by itself. Each call runs on a helper thread and
// the caller waits for it at most a fixed time.
#pragma once

#include <functional>
#include <memory>
#include <thread>

class deadline_caller {
 public:
  explicit deadline_caller(double seconds);
  // Ends the helper thread; see release() for a call that never returned.
  ~deadline_caller();
  deadline_caller(const deadline_caller&) = delete;
  deadline_caller& operator=(const deadline_caller&) = delete;

  // f's result when it returned in time. False when it did not: the call is
  // abandoned, and every later call fails at once without running. f must
  // not refer to the caller's locals: an abandoned call may still finish.
  bool call(std::function<bool()> f);
  // True once a call overran its time.
  bool overrun() const;
  // After an overrun, waits up to `seconds` for the abandoned call to
  // return. True when it did; false when it is still running: the helper
  // thread is then let go, keeping whatever the call captured.
  bool release(double seconds);

 private:
  struct state;
  static void serve(std::shared_ptr<state> s);
  std::shared_ptr<state> state_;
  std::thread helper_;
};
