// The platform's threads, locks, waits and clock on POSIX systems: pthread primitives, threads
// started through the standard library, the monotonic clock.
#include "thread.h"

#if !defined(_WIN32)

#include <new>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace orvane {

namespace {

struct Primitives {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};

Primitives& of(unsigned char* storage) {
  return *reinterpret_cast<Primitives*>(storage);
}

} // namespace

Lock::Lock() {
  static_assert(sizeof(Primitives) <= sizeof storage_ && alignof(Primitives) <= 16,
                "Lock::storage_ too small");
  Primitives& p = *new (storage_) Primitives;
  pthread_mutex_init(&p.mutex, nullptr);
  pthread_cond_init(&p.cond, nullptr);
}

Lock::~Lock() {
  pthread_cond_destroy(&of(storage_).cond);
  pthread_mutex_destroy(&of(storage_).mutex);
}

void Lock::acquire() {
  pthread_mutex_lock(&of(storage_).mutex);
}

void Lock::release() {
  pthread_mutex_unlock(&of(storage_).mutex);
}

void Lock::wait() {
  pthread_cond_wait(&of(storage_).cond, &of(storage_).mutex);
}

void Lock::wait_for(int ms) {
  Primitives& p = of(storage_);
#if defined(__APPLE__)
  const struct timespec span = {ms / 1000, (long)(ms % 1000) * 1000000L};
  pthread_cond_timedwait_relative_np(&p.cond, &p.mutex, &span);
#else
  // On the time of day, the condition variable's default clock: a monotonic one needs
  // pthread_condattr_setclock, whose symbol on glibc 2.34 and later is newer than a MATLAB host's
  // C library. Setting the clock back only lengthens this one wait; a wake still ends it.
  struct timespec at;
  clock_gettime(CLOCK_REALTIME, &at);
  at.tv_sec += ms / 1000;
  at.tv_nsec += (long)(ms % 1000) * 1000000L;
  if (at.tv_nsec >= 1000000000L) {
    at.tv_nsec -= 1000000000L;
    ++at.tv_sec;
  }
  pthread_cond_timedwait(&p.cond, &p.mutex, &at);
#endif
}

void Lock::wake_all() {
  pthread_cond_broadcast(&of(storage_).cond);
}

bool start_thread(ThreadHandle* thread, void (*entry)(void*), void* arg) {
  // std::thread allocates its state with new, so a host short of memory refuses it as it
  // refuses a thread: either way the caller goes on without it.
  try {
    thread->value = reinterpret_cast<std::uintptr_t>(new std::thread(entry, arg));
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void join_thread(ThreadHandle thread) {
  std::thread* t = reinterpret_cast<std::thread*>(thread.value);
  t->join();
  delete t;
}

std::uintptr_t this_thread() {
  return reinterpret_cast<std::uintptr_t>(pthread_self());
}

std::int64_t clock_ns() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (std::int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void relax_cpu(int round) {
  if (round < 200) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#elif defined(__GNUC__) && defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
    return;
  }
  sched_yield();
}

} // namespace orvane

#endif
