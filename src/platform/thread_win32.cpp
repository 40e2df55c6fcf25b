// The platform's threads, locks, waits and clock on Windows: Win32 primitives, threads and the
// performance counter, so a MEX links no threading run-time library of the compiler's.
#include "thread.h"

#if defined(_WIN32)

#include <new>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace orvane {

namespace {

struct Primitives {
  SRWLOCK lock;
  CONDITION_VARIABLE cond;
};

Primitives& of(unsigned char* storage) {
  return *reinterpret_cast<Primitives*>(storage);
}

// What a new thread runs: the entry and its argument, freed by the thread.
struct Start {
  void (*entry)(void*);
  void* arg;
};

DWORD WINAPI trampoline(LPVOID p) {
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  start.entry(start.arg);
  return 0;
}

} // namespace

Lock::Lock() {
  static_assert(sizeof(Primitives) <= sizeof storage_ && alignof(Primitives) <= 16,
                "Lock::storage_ too small");
  Primitives& p = *new (storage_) Primitives;
  InitializeSRWLock(&p.lock);
  InitializeConditionVariable(&p.cond);
}

Lock::~Lock() {}

void Lock::acquire() {
  AcquireSRWLockExclusive(&of(storage_).lock);
}

void Lock::release() {
  ReleaseSRWLockExclusive(&of(storage_).lock);
}

void Lock::wait() {
  SleepConditionVariableSRW(&of(storage_).cond, &of(storage_).lock, INFINITE, 0);
}

void Lock::wait_for(int ms) {
  SleepConditionVariableSRW(&of(storage_).cond, &of(storage_).lock, (DWORD)ms, 0);
}

void Lock::wake_all() {
  WakeAllConditionVariable(&of(storage_).cond);
}

bool start_thread(ThreadHandle* thread, void (*entry)(void*), void* arg) {
  Start* start = new (std::nothrow) Start{entry, arg};
  if (!start) return false;
  HANDLE h = CreateThread(nullptr, 0, trampoline, start, 0, nullptr);
  if (!h) {
    delete start;
    return false;
  }
  thread->value = reinterpret_cast<std::uintptr_t>(h);
  return true;
}

void join_thread(ThreadHandle thread) {
  HANDLE h = reinterpret_cast<HANDLE>(thread.value);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
}

std::uintptr_t this_thread() {
  return (std::uintptr_t)GetCurrentThreadId();
}

std::int64_t clock_ns() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (std::int64_t)f.QuadPart;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  // Whole seconds and the rest apart: ticks times 10^9 would overflow after some days.
  const std::int64_t ticks = (std::int64_t)t.QuadPart;
  return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}

void relax_cpu(int round) {
  if (round < 200) {
    YieldProcessor();
    return;
  }
  SwitchToThread();
}

} // namespace orvane

#endif
