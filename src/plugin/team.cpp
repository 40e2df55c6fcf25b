// The team of threads: POSIX threads through the standard library, or Win32 threads on Windows
// (where a MEX links no threading runtime of the compiler's).
#include "team.h"

#include <atomic>
#include <vector>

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

// Waits at a barrier spin this many rounds before sleeping: phases of a design are short, and a
// sleeping thread takes tens of microseconds to wake.
const int kSpins = 1000;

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

int hardware_threads() {
  DWORD_PTR process = 0, system = 0;
  int n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process; process &= process - 1)
      ++n;
  return n > 0 ? n : 1;
}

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

int hardware_threads() {
#if defined(__linux__)
  // The processors this process is allowed on, so that a restricted process (taskset, a
  // container's CPU set) does not start more threads than it can run.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? (int)n : 1;
}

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
