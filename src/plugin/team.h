// A team of threads for one design: the only place that knows how the platform makes threads.
#ifndef ORVANE_TEAM_H
#define ORVANE_TEAM_H

namespace orvane {

// The number of processors this process may run on (at least 1).
int hardware_threads();

// One round of a wait loop: the processor's spin hint at first, later giving the processor to
// another thread (a member that is waited for may be waiting for it).
void relax_cpu(int round);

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
