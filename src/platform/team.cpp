// The team of threads: one barrier, the deal of a phase's tasks, one way of starting members and
// of stopping them together, over the platform's threads, locks and waits (thread.h).
#include "team.h"

#include <atomic>
#include <vector>

#include "thread.h"

namespace orvane {

namespace {

// Waits at a barrier spin this many rounds (some pause hints, then yields of the processor)
// before sleeping: the phases of a design are short, and a sleeping member takes tens of
// microseconds to wake.
const int kSpins = 1000;

// A sleeping member wakes this often to look at the stop (and member 0 to ask the host): a stop
// raised in a design run within another's team wakes no one.
const int kWakeMs = 1;

} // namespace

// The barrier's two counts on lines of their own: members spin on them while others work.
struct alignas(64) TeamState {
  void (*task)(void*, Team&, int) = nullptr;
  void* context = nullptr;
  Stop* stop = nullptr;
  int size = 1;
  bool open = false; // every thread has been started (or refused) and size is final
  alignas(64) std::atomic<int> arrived{0};
  alignas(64) std::atomic<unsigned> generation{0};
  int sleepers = 0;     // under lock
  int finished = 0;     // started members whose task has returned, under lock
  bool waiting = false; // member 0 waits for them, under lock
  bool failed = false;  // a started member's task threw (Interrupted: only member 0 asks the host)
  Lock lock;
};

int Deal::take(int member, int size, int count, int* visited) {
  for (; *visited < size; ++*visited) {
    const int v = (member + *visited) % size;
    const int end = (int)((long long)count * (v + 1) / size);
    const int i = (int)((long long)count * v / size) +
                  __atomic_fetch_add(&cursors_[v * kStride], 1, __ATOMIC_RELAXED);
    if (i < end) return i;
  }
  return -1;
}

int Team::size() const {
  return state_->size;
}

void Team::sync() {
  TeamState& s = *state_;
  if (s.size == 1) return;
  const unsigned gen = s.generation.load(std::memory_order_acquire);
  if (s.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == s.size) {
    s.arrived.store(0, std::memory_order_relaxed);
    s.lock.acquire();
    s.generation.store(gen + 1, std::memory_order_release);
    const bool wake = s.sleepers > 0;
    s.lock.release();
    if (wake) s.lock.wake_all();
    return;
  }
  const Stop& stop = poll_.stop();
  for (int i = 0; i < kSpins; ++i) {
    if (s.generation.load(std::memory_order_acquire) != gen) return;
    if (stop.stopped()) throw Interrupted();
    relax_cpu(i);
  }
  for (;;) {
    s.lock.acquire();
    ++s.sleepers;
    if (s.generation.load(std::memory_order_acquire) == gen && !stop.stopped())
      s.lock.wait_for(kWakeMs);
    --s.sleepers;
    s.lock.release();
    if (s.generation.load(std::memory_order_acquire) != gen) return;
    poll_.look(); // outside the lock: the host's answer may be an exception
  }
}

namespace {

struct Member {
  TeamState* state;
  int index;
};

// A started member waits until the team is complete, then runs the task if it is part of it.
void member_main(void* arg) {
  const Member& m = *static_cast<Member*>(arg);
  TeamState& s = *m.state;
  s.lock.acquire();
  while (!s.open)
    s.lock.wait();
  s.lock.release();
  if (m.index < s.size) {
    Team team(&s, *s.stop);
    try {
      s.task(s.context, team, m.index);
    } catch (...) {
      s.stop->raise();
      s.lock.acquire();
      s.failed = true;
      s.lock.release();
    }
  }
  s.lock.acquire();
  ++s.finished;
  const bool wake = s.waiting;
  s.lock.release();
  if (wake) s.lock.wake_all();
}

// Member 0, its task done, until every started member's task has returned. With `asking`, it
// goes on asking the host meanwhile, so that a stop reaches members still at work (what the
// look throws propagates); without, the stop is raised already and they are leaving.
void await_members(TeamState& s, int started, Team* asking) {
  for (;;) {
    s.lock.acquire();
    if (s.finished < started) {
      s.waiting = true;
      s.lock.wait_for(kWakeMs);
      s.waiting = false;
    }
    const bool done = s.finished == started;
    s.lock.release();
    if (done) return;
    if (asking) asking->poll().look();
  }
}

// Joins the started members once the stop is raised, and rethrows what member 0 threw (called
// inside its handler: no exception object outlives it, so none needs copying).
[[noreturn]] void end_stopped(TeamState& s, Stop& stop, const std::vector<ThreadHandle>& started) {
  stop.raise();
  await_members(s, (int)started.size(), nullptr);
  for (ThreadHandle t : started)
    join_thread(t);
  throw;
}

} // namespace

std::uint64_t team_bytes(int threads) {
  const std::uint64_t n = (std::uint64_t)(threads > 1 ? threads : 1);
  return n * (sizeof(Member) + sizeof(ThreadHandle) + kThreadHeapBytes);
}

void run_team(int threads, Stop& stop, void (*task)(void*, Team&, int), void* context) {
  TeamState s;
  s.task = task;
  s.context = context;
  s.stop = &stop;
  const int want = threads > 1 ? threads : 1;
  std::vector<Member> members((std::size_t)want);
  std::vector<ThreadHandle> started;
  started.reserve((std::size_t)want);
  for (int i = 1; i < want; ++i) {
    members[(std::size_t)i] = Member{&s, i};
    ThreadHandle t;
    if (!start_thread(&t, member_main, &members[(std::size_t)i]))
      break; // a smaller team computes the same result
    started.push_back(t);
  }
  s.lock.acquire();
  s.size = (int)started.size() + 1;
  s.open = true;
  s.lock.release();
  s.lock.wake_all();
  Team team(&s, stop);
  try {
    task(context, team, 0);
    if (!started.empty()) await_members(s, (int)started.size(), &team);
  } catch (...) {
    end_stopped(s, stop, started);
  }
  for (ThreadHandle t : started)
    join_thread(t);
  if (s.failed) throw Interrupted();
}

void run_team(int threads, void (*task)(void*, Team&, int), void* context) {
  Stop never(nullptr);
  run_team(threads, never, task, context);
}

} // namespace orvane
