// Tests of the team's deal of tasks and of the host's interrupt poll as the plug-in finds it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "channels.h"
#include "host.h"
#include "interrupt.h"
#include "team.h"

namespace {

// Phases of a deal as the design paths run them: two deals by phase parity, each member taking
// tasks until none are left, then making its share of the other deal ready, then the barrier.
// Every task of every phase must be taken exactly once, whatever the counts and the team.
struct Dealing {
  static constexpr int kMost = 6, kPhases = 300;
  int cursors[2 * kMost * orvane::Deal::kStride] = {};
  orvane::Deal deals[2] = {orvane::Deal(cursors),
                           orvane::Deal(cursors + kMost * orvane::Deal::kStride)};
  std::atomic<int> taken[kPhases][40] = {};
};

int phase_tasks(int phase) {
  return (phase * 7) % 40; // 0 to 39, fewer and more than the members
}

void dealing_task(void* context, orvane::Team& team, int member) {
  Dealing& d = *static_cast<Dealing*>(context);
  const int size = team.size();
  for (int phase = 0; phase < Dealing::kPhases; ++phase) {
    const int count = phase_tasks(phase);
    int visited = 0;
    for (int i; (i = d.deals[phase % 2].take(member, size, count, &visited)) >= 0;)
      d.taken[phase][i].fetch_add(1);
    d.deals[(phase + 1) % 2].reset(member);
    team.sync();
  }
}

TEST(Team, ADealHandsOutEveryTaskOnce) {
  for (int threads : {1, 2, 3, Dealing::kMost}) {
    SCOPED_TRACE(threads);
    auto d = std::make_unique<Dealing>();
    orvane::run_team(threads, dealing_task, d.get());
    for (int phase = 0; phase < Dealing::kPhases; ++phase) {
      for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(d->taken[phase][i].load(), i < phase_tasks(phase) ? 1 : 0) << phase << " " << i;
      }
    }
  }
}

TEST(Interrupt, TheHostsPollIsFound) {
  host::interrupt_after(0);
  EXPECT_FALSE(orvane::host_interrupt_pending());
  EXPECT_EQ(host::interrupt_polls(), 1u);
  host::interrupt_after(3);
  EXPECT_FALSE(orvane::host_interrupt_pending());
  EXPECT_FALSE(orvane::host_interrupt_pending());
  EXPECT_TRUE(orvane::host_interrupt_pending());
  EXPECT_TRUE(orvane::host_interrupt_pending());
  host::interrupt_after(0);
  EXPECT_FALSE(orvane::host_interrupt_pending());
}

// A pending interrupt ends a long design in orvane:interrupted, every block released; the next
// call designs as before.
TEST(Interrupt, APendingInterruptStopsADesign) {
  // Some tens of milliseconds of work on the fastest path even on a quiet machine: the host is
  // asked every millisecond, so the fifth ask comes well before the end.
  const int n = 200000;
  std::vector<double> p = channels::awgn(n);
  host::Array P = host::make_double(2, n, p), K = host::make_double(1, 1, {40});
  host::interrupt_after(0);
  const host::Result want = host::call(2, {P.get(), K.get()});
  ASSERT_TRUE(want.ok) << want.text;
  EXPECT_GT(host::interrupt_polls(), 5u); // a design of this size polls

  for (std::size_t at : {1, 2, 5}) { // pending before the design, or on a later poll
    SCOPED_TRACE(at);
    host::interrupt_after(at);
    const host::Result r = host::call(2, {P.get(), K.get()});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.id, "orvane:interrupted");
    EXPECT_EQ(host::live_blocks(), 0u);
  }
  host::interrupt_after(0);
  const host::Result again = host::call(2, {P.get(), K.get()});
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(host::values(again.out[1].get()), host::values(want.out[1].get()));
}

} // namespace
