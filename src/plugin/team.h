// A team of threads for one design, and the counts its members wait on; written once over the
// platform's threads (thread.h).
#ifndef ORVANE_TEAM_H
#define ORVANE_TEAM_H

#include <atomic>

#include "thread.h"

namespace orvane {

// The number of processors this process may run on (at least 1): usable_processors().
int hardware_threads();

// A count that threads raise and wait on. A wait spins a few microseconds, then sleeps on the
// platform's condition variable; a raise wakes sleepers only when there are some.
class Counter {
public:
  explicit Counter(int value = 0);
  ~Counter();
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;
  // Adds n (n >= 0) with release order: what the caller wrote before is seen by every thread
  // that then sees the new value.
  void add(int n);
  // The value, with acquire order.
  int value() const { return value_.load(std::memory_order_acquire); }
  // Returns once the value is at least v, with acquire order.
  void wait_for(int v);
  // Sets the value while no thread waits on it or adds to it.
  void reset(int v) { value_.store(v, std::memory_order_relaxed); }

private:
  std::atomic<int> value_;
  std::atomic<int> sleepers_{0};
  Lock lock_;
};

struct TeamState;

// The members of a running team; each calls sync() the same number of times.
class Team {
public:
  explicit Team(TeamState* state) : state_(state) {}
  // How many threads run the task (the threads that could be started; at least 1).
  int size() const;
  // Waits until every member has reached the same sync().
  void sync();

private:
  TeamState* state_;
};

// Runs task(context, team, member) on up to `threads` threads at once, member 0 being the
// caller's thread, and returns when every member has returned. The task must not throw. When
// the platform refuses a thread, the team is smaller: the task sees that in team.size().
void run_team(int threads, void (*task)(void* context, Team& team, int member), void* context);

} // namespace orvane

#endif
