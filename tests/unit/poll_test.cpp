// Tests of a design's stop: the host asked by time from the thread that made the stop, each
// thread's looks as it counts its work, what the host's poll throws, and a team that stops
// together wherever its members are (at work, at a barrier, done and waited for).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "poll.h"
#include "team.h"
#include "thread.h"

namespace {

using orvane::Interrupted;
using orvane::Poll;
using orvane::Stop;

// A host whose poll answers true from its `stop_at`-th ask on (0: never), noting when it did.
std::atomic<int> asks{0}, stop_at{0};
std::atomic<std::int64_t> stopped_at{0};
bool host() {
  const int n = ++asks;
  const bool stop = stop_at != 0 && n >= stop_at;
  if (stop && stopped_at == 0) stopped_at = orvane::clock_ns();
  return stop;
}
void reset(int at) {
  asks = 0;
  stop_at = at;
  stopped_at = 0;
}

void sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(Poll, LooksEveryCountOfWorkAndAsksAboutEveryMillisecond) {
  reset(0);
  Stop stop(host);
  Poll poll(stop);
  poll.count(orvane::kPollUnits); // a count's worth exactly: no look yet
  EXPECT_EQ(asks, 0);
  poll.count(1); // the first look asks at once
  EXPECT_EQ(asks, 1);
  for (int i = 0; i < 20; ++i) // looks within a millisecond or two ask no more than once more
    poll.count(orvane::kPollUnits + 1);
  EXPECT_LE(asks, 2);
  sleep_ms(3);
  const int before = asks;
  poll.look();
  EXPECT_EQ(asks, before + 1);
  EXPECT_FALSE(stop.stopped());
}

TEST(Poll, TheHostsStopIsThrownAtEveryLaterLookWithoutAskingAgain) {
  reset(2);
  Stop stop(host);
  Poll poll(stop), other(stop);
  poll.look();
  sleep_ms(2);
  EXPECT_THROW(poll.look(), Interrupted);
  EXPECT_TRUE(stop.stopped());
  sleep_ms(2);
  EXPECT_THROW(other.count(orvane::kPollUnits + 1), Interrupted);
  EXPECT_THROW(poll.look(), Interrupted);
  EXPECT_EQ(asks, 2);
}

// MATLAB's and Python's polls belong to the thread of the host's call: another thread only
// looks, and a stop made within another asks through it, on its thread alone.
TEST(Poll, OnlyTheThreadThatMadeTheStopAsks) {
  reset(0);
  Stop stop(host);
  std::thread other([&] {
    Poll poll(stop);
    Stop within(host, &stop);
    Poll inner(within);
    for (int i = 0; i < 4; ++i) {
      poll.look();
      inner.look();
      sleep_ms(2);
    }
  });
  other.join();
  EXPECT_EQ(asks, 0);
  Stop within(nullptr, &stop);
  Poll inner(within);
  inner.look();
  EXPECT_EQ(asks, 1);
  stop.raise();
  EXPECT_TRUE(within.stopped());
  EXPECT_THROW(inner.look(), Interrupted);
  Stop never(nullptr);
  Poll quiet(never);
  quiet.look();
  EXPECT_EQ(asks, 1);
}

struct HostsOwn : std::runtime_error {
  HostsOwn() : std::runtime_error("the host's own answer") {}
};
bool throwing() {
  throw HostsOwn();
}

// Octave answers SIGTERM with an exception of its own: it ends the design and reaches the host.
TEST(Poll, WhatTheHostsPollThrowsRaisesTheStopAndPropagates) {
  Stop stop(throwing);
  Poll poll(stop);
  EXPECT_THROW(poll.look(), HostsOwn);
  EXPECT_TRUE(stop.stopped());
  EXPECT_THROW(poll.look(), Interrupted);
}

// ---- A team ------------------------------------------------------------------------------

// Tasks that only a stop ends: every member at work; one at work and the others at a barrier
// (asleep there, before long); member 0 done and waiting for the others at work.
void all_work(void*, orvane::Team& team, int) {
  for (;;)
    team.poll().count(1000);
}
void one_works(void*, orvane::Team& team, int member) {
  if (member == team.size() - 1)
    for (;;)
      team.poll().count(1000);
  team.sync();
}
void others_work(void*, orvane::Team& team, int member) {
  if (member != 0)
    for (;;)
      team.poll().count(1000);
}

TEST(Team, AStopEndsEveryMemberWhereverItIs) {
  struct Row {
    const char* what;
    void (*task)(void*, orvane::Team&, int);
  } rows[] = {{"all at work", all_work},
              {"one at work, the others at a barrier", one_works},
              {"member 0 done, the others at work", others_work}};
  for (const Row& r : rows)
    for (int threads : {1, 2, 4}) {
      if (threads == 1 && r.task != all_work) continue; // would never end
      SCOPED_TRACE(std::string(r.what) + ", threads " + std::to_string(threads));
      reset(20); // some 20 ms in
      Stop stop(host);
      EXPECT_THROW(orvane::run_team(threads, stop, r.task, nullptr), Interrupted);
      ASSERT_NE(stopped_at.load(), 0);
      const double ms = (double)(orvane::clock_ns() - stopped_at) * 1e-6;
      EXPECT_LT(ms, 1000.0); // some milliseconds; a member left behind would never return
      EXPECT_EQ(asks, 20);
    }
}

// Member 0's own exception (what the host's poll threw) ends the team and is rethrown once
// every member has returned.
void zero_throws(void*, orvane::Team& team, int member) {
  if (member == 0) throw HostsOwn();
  for (;;)
    team.poll().count(1000);
}

TEST(Team, MemberZerosExceptionIsRethrownOnceEveryMemberHasReturned) {
  for (int threads : {1, 2, 4}) {
    reset(0);
    Stop stop(host);
    EXPECT_THROW(orvane::run_team(threads, stop, zero_throws, nullptr), HostsOwn);
    EXPECT_TRUE(stop.stopped());
  }
}

} // namespace
