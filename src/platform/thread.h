// The platform's threads, locks, waits and clock: the one interface the team and the poll are
// written against, with a POSIX and a Win32 file behind it.
#ifndef ORVANE_THREAD_H
#define ORVANE_THREAD_H

#include <cstddef>
#include <cstdint>

namespace orvane {

// A mutex with one condition variable (POSIX: pthread's own, not the standard library's, whose
// condition_variable::wait needs a libstdc++ newer than a MATLAB host may bundle and load first).
class Lock {
public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  // Takes the mutex.
  void acquire();
  // Gives the mutex back.
  void release();
  // Releases the mutex, sleeps until woken, takes it again (the caller holds it; spurious
  // wake-ups happen, so callers wait in a loop on their condition).
  void wait();
  // The same, waking after about `ms` milliseconds if nothing wakes it sooner.
  void wait_for(int ms);
  // Wakes every thread in wait().
  void wake_all();

private:
  alignas(16) unsigned char storage_[96]; // the platform's mutex and condition variable
};

// A thread that start_thread started.
struct ThreadHandle {
  std::uintptr_t value;
};

// Starts entry(arg) on a new thread; false when the platform refuses one (resources, memory).
bool start_thread(ThreadHandle* thread, void (*entry)(void* arg), void* arg);

// Heap bytes a started thread holds at most until it is joined (POSIX: the std::thread and the
// state it passes its thread, some 32 bytes), beside its stack, which the system maps.
const std::size_t kThreadHeapBytes = 64;

// Waits for the thread to return and releases what it held.
void join_thread(ThreadHandle thread);

// The calling thread's identity, the same for as long as it runs and unlike any other running
// thread's.
std::uintptr_t this_thread();

// Nanoseconds on a clock that only moves forward (not the time of day), some tens of
// nanoseconds a read.
std::int64_t clock_ns();

// One round of a wait loop: the processor's spin hint at first, later giving the processor to
// another thread (a member that is waited for may be waiting for it).
void relax_cpu(int round);

} // namespace orvane

#endif
