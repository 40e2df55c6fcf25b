// A team of threads for one design, how its members share out a phase's tasks, and how they stop
// together; written once over the platform's threads (thread.h) and the design's poll (poll.h).
#ifndef ORVANE_TEAM_H
#define ORVANE_TEAM_H

#include <cstdint>

#include "poll.h"
#include "storage.h"

namespace orvane {

// A phase's tasks 0..count-1 dealt out in shares: member i's share is the i-th of the team's
// equal runs of tasks, taken in order by i and then by any member whose own share is done. Tasks
// laid out in the order of the data they touch thus go to much the same member every phase, and
// its caches still hold that data.
class Deal {
public:
  // cursors: kStride zero-filled ints for each member of the largest team, kept by the deal.
  explicit Deal(int* cursors) : cursors_(cursors) {}
  // The next task for member of a team of `size` (-1: none left). *visited counts the shares the
  // member has found empty; it starts at 0 each phase.
  int take(int member, int size, int count, int* visited);
  // Makes member's share ready for another phase; only while no member takes from this deal.
  void reset(int member) { __atomic_store_n(&cursors_[member * kStride], 0, __ATOMIC_RELAXED); }
  // ints per member: a cursor to each cache line.
  static const int kStride = 16;

private:
  int* cursors_;
};

// A team's two deals, by phase parity, with their cursors: each phase uses one while the other
// is idle, so each member makes its share of the next one ready during a phase.
class Deals {
public:
  // For teams of up to `members`; std::bad_alloc when the cursors cannot be had.
  explicit Deals(int members)
      : cursors_((std::size_t)2 * (std::size_t)members * Deal::kStride),
        deal_{Deal(cursors_.get()), Deal(cursors_.get() + (std::size_t)members * Deal::kStride)} {}
  // The deal of phases of this parity (0 or 1).
  Deal& operator[](int parity) { return deal_[parity]; }
  // The bytes of the deals for teams of up to `members`.
  static std::uint64_t bytes(int members) {
    return (std::uint64_t)2 * (std::uint64_t)members * Deal::kStride * sizeof(int);
  }

private:
  Block<int> cursors_;
  Deal deal_[2];
};

struct TeamState;

// One member of a running team, as its task sees it; each member calls sync() the same number of
// times, and counts its work through poll().
class Team {
public:
  Team(TeamState* state, Stop& stop) : state_(state), poll_(stop) {}
  // How many threads run the task (the threads that could be started; at least 1).
  int size() const;
  // Waits until every member has reached the same sync(). Throws Interrupted when the design is
  // stopped meanwhile; member 0 asks the host while it waits.
  void sync();
  // This member's count of its work: poll().count(units) in the task's loops.
  Poll& poll() { return poll_; }
  // The team's stop: a design run inside one member's task (a batch's) runs within it.
  Stop& stop() const { return poll_.stop(); }

private:
  TeamState* state_;
  Poll poll_;
};

// The heap storage run_team takes for a team of `threads`.
std::uint64_t team_bytes(int threads);

// Runs task(context, team, member) on up to `threads` threads at once, member 0 being the
// caller's thread, and returns when every member has returned. When the platform refuses a
// thread, the team is smaller: the task sees that in team.size(). A task may throw (Interrupted
// from its poll or sync, or what the host's poll threw): the first exception raises the stop, so
// every member leaves at its next look, and is rethrown once every member has returned. While
// member 0 waits for the others it goes on asking the host.
void run_team(int threads, Stop& stop, void (*task)(void* context, Team& team, int member),
              void* context);

// The same with a stop that never asks the host.
void run_team(int threads, void (*task)(void* context, Team& team, int member), void* context);

} // namespace orvane

#endif
