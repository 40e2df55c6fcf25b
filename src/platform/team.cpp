// The team of threads: one barrier, the deal of a phase's tasks and one way of starting members,
// over the platform's threads, locks and waits (thread.h).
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

} // namespace

// The barrier's two counts on lines of their own: members spin on them while others work.
struct alignas(64) TeamState {
  void (*task)(void*, Team&, int) = nullptr;
  void* context = nullptr;
  int size = 1;
  bool open = false; // every thread has been started (or refused) and size is final
  alignas(64) std::atomic<int> arrived{0};
  alignas(64) std::atomic<unsigned> generation{0};
  int sleepers = 0; // under lock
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
  for (int i = 0; i < kSpins; ++i) {
    if (s.generation.load(std::memory_order_acquire) != gen) return;
    relax_cpu(i);
  }
  s.lock.acquire();
  ++s.sleepers;
  while (s.generation.load(std::memory_order_acquire) == gen)
    s.lock.wait();
  --s.sleepers;
  s.lock.release();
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
    Team team(&s);
    s.task(s.context, team, m.index);
  }
}

} // namespace

std::uint64_t team_bytes(int threads) {
  const std::uint64_t n = (std::uint64_t)(threads > 1 ? threads : 1);
  return n * (sizeof(Member) + sizeof(ThreadHandle) + kThreadHeapBytes);
}

void run_team(int threads, void (*task)(void*, Team&, int), void* context) {
  TeamState s;
  s.task = task;
  s.context = context;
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
  Team team(&s);
  task(context, team, 0);
  for (ThreadHandle t : started)
    join_thread(t);
}

} // namespace orvane
