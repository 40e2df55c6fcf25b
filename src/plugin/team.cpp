// The team of threads: POSIX threads through the standard library, or Win32 threads on Windows
// (where a MEX links no threading runtime of the compiler's).
#include "team.h"

#include <atomic>
#include <new>
#include <vector>

#include "machine.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sched.h>
#endif

namespace orvane {

namespace {

#if defined(_WIN32)
struct Lock {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE cond = CONDITION_VARIABLE_INIT;
  void acquire() { AcquireSRWLockExclusive(&lock); }
  void release() { ReleaseSRWLockExclusive(&lock); }
  void wait() { SleepConditionVariableSRW(&cond, &lock, INFINITE, 0); } // lock held
  void wake_all() { WakeAllConditionVariable(&cond); }
};
#else
// POSIX primitives directly: the standard library's condition_variable::wait needs the
// libstdc++ of GCC 12 (GLIBCXX_3.4.30), newer than the one a MATLAB host may bundle and load first.
struct Lock {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
  }
  void acquire() { pthread_mutex_lock(&mutex); }
  void release() { pthread_mutex_unlock(&mutex); }
  void wait() { pthread_cond_wait(&cond, &mutex); } // lock held
  void wake_all() { pthread_cond_broadcast(&cond); }
};
#endif

// Waits at a barrier spin with the processor's hint alone (relax_cpu's first rounds, a few
// microseconds) before sleeping: a phase that ends that soon is worth catching awake, but a
// member spinning longer burns a processor another member (or another process) could use.
const int kSpins = 1000;

// Waits on a counter spin only with the processor's hint (relax_cpu's first rounds, some
// microseconds) before sleeping: the counters are waited on for items of work, which can be long.
const int kCounterSpins = 200;

} // namespace

struct TeamState {
  void (*task)(void*, Team&, int) = nullptr;
  void* context = nullptr;
  int size = 1;
  bool open = false; // every thread has been started (or refused) and size is final
  std::atomic<int> arrived{0};
  std::atomic<unsigned> generation{0};
  int sleepers = 0; // under lock
  Lock lock;
};

int hardware_threads() {
  return usable_processors();
}

void relax_cpu(int round) {
  if (round < 200) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#endif
    return;
  }
#if defined(_WIN32)
  SwitchToThread();
#else
  sched_yield();
#endif
}

Counter::Counter(int value) : value_(value) {
  static_assert(sizeof(Lock) <= sizeof wait_ && alignof(Lock) <= 16, "Counter::wait_ too small");
  new (wait_) Lock();
}

Counter::~Counter() {
  reinterpret_cast<Lock*>(wait_)->~Lock();
}

void Counter::add(int n) {
  // Sequentially consistent, as the sleeper's count and its check below: either the adder sees
  // a sleeper, or the sleeper sees the new value.
  value_.fetch_add(n);
  if (sleepers_.load() == 0) return;
  Lock& lock = *reinterpret_cast<Lock*>(wait_);
  lock.acquire(); // a sleeper between its check and its wait holds the lock
  lock.release();
  lock.wake_all();
}

void Counter::wait_for(int v) {
  for (int i = 0; i < kCounterSpins; ++i) {
    if (value_.load(std::memory_order_acquire) >= v) return;
    relax_cpu(i);
  }
  Lock& lock = *reinterpret_cast<Lock*>(wait_);
  lock.acquire();
  sleepers_.fetch_add(1);
  while (value_.load() < v)
    lock.wait();
  sleepers_.fetch_sub(1);
  lock.release();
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

void member_main(Member* m) {
  TeamState& s = *m->state;
  s.lock.acquire();
  while (!s.open)
    s.lock.wait();
  s.lock.release();
  if (m->index < s.size) {
    Team team(&s);
    s.task(s.context, team, m->index);
  }
}

void open_team(TeamState& s, int size) {
  s.lock.acquire();
  s.size = size;
  s.open = true;
  s.lock.release();
  s.lock.wake_all();
}

} // namespace

#if defined(_WIN32)

namespace {
DWORD WINAPI win32_entry(LPVOID arg) {
  member_main(static_cast<Member*>(arg));
  return 0;
}
} // namespace

void run_team(int threads, void (*task)(void*, Team&, int), void* context) {
  TeamState s;
  s.task = task;
  s.context = context;
  const int want = threads > 1 ? threads : 1;
  std::vector<Member> members((std::size_t)want);
  std::vector<HANDLE> handles;
  handles.reserve((std::size_t)want);
  for (int i = 1; i < want; ++i) {
    members[(std::size_t)i] = Member{&s, i};
    HANDLE h = CreateThread(nullptr, 0, win32_entry, &members[(std::size_t)i], 0, nullptr);
    if (!h) break;
    handles.push_back(h);
  }
  open_team(s, (int)handles.size() + 1);
  Team team(&s);
  task(context, team, 0);
  for (HANDLE h : handles) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
}

#else

void run_team(int threads, void (*task)(void*, Team&, int), void* context) {
  TeamState s;
  s.task = task;
  s.context = context;
  const int want = threads > 1 ? threads : 1;
  std::vector<Member> members((std::size_t)want);
  std::vector<std::thread> started;
  started.reserve((std::size_t)want);
  for (int i = 1; i < want; ++i) {
    members[(std::size_t)i] = Member{&s, i};
    try {
      started.emplace_back(member_main, &members[(std::size_t)i]);
    } catch (const std::system_error&) {
      break; // a smaller team computes the same result
    } catch (const std::bad_alloc&) {
      break; // the thread's state is allocated with new
    }
  }
  open_team(s, (int)started.size() + 1);
  Team team(&s);
  task(context, team, 0);
  for (std::thread& t : started)
    t.join();
}

#endif

} // namespace orvane
