// Tests of the team's waits and of the host's interrupt poll as the plug-in finds it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "channels.h"
#include "host.h"
#include "interrupt.h"
#include "team.h"

namespace {

// Members hand a token round a ring through counters, most of them asleep at any time: every
// hand-over must be seen, with what was written before it.
struct Ring {
  static constexpr int kMembers = 4, kRounds = 2000;
  orvane::Counter turns[kMembers];
  int log[kMembers * kRounds] = {};
  int written = 0; // guarded by the token
};

void ring_task(void* context, orvane::Team& team, int member) {
  Ring& r = *static_cast<Ring*>(context);
  const int n = team.size();
  for (int round = 0; round < Ring::kRounds; ++round) {
    r.turns[member].wait_for(round + (member == 0 ? 0 : 1));
    r.log[r.written] = member;
    ++r.written;
    r.turns[(member + 1) % n].add(1);
  }
}

TEST(Team, CountersHandOverEveryTurn) {
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    Ring r;
    orvane::run_team(threads, ring_task, &r);
    // The team may be smaller than asked; every member took every one of its turns in order.
    ASSERT_GE(r.written, Ring::kRounds);
    const int n = r.written / Ring::kRounds;
    for (int i = 0; i < r.written; ++i)
      ASSERT_EQ(r.log[i], i % n) << i;
  }
}

TEST(Team, CounterWaitsUntilItsValue) {
  orvane::Counter c(3);
  c.wait_for(2); // already there
  c.wait_for(3);
  std::atomic<bool> done{false};
  std::thread t([&] {
    c.wait_for(10);
    done = true;
  });
  for (int i = 0; i < 7; ++i) {
    EXPECT_FALSE(done.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // long enough to be asleep
    c.add(1);
  }
  t.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(c.value(), 10);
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
  const int n = 4000;
  std::vector<double> p = channels::awgn(n);
  host::Array P = host::make_double(2, n, p), K = host::make_double(1, 1, {40});
  host::interrupt_after(0);
  const host::Result want = host::call(2, {P.get(), K.get()});
  ASSERT_TRUE(want.ok) << want.text;
  EXPECT_GT(host::interrupt_polls(), 0u); // a design of this size polls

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
