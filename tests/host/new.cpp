// The test programs' global operator new and delete: C++ allocation faults inside a gateway call,
// and the peak of the bytes live.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host.h"

namespace host {
namespace {

std::atomic<std::size_t> new_count{0};   // counted operator new calls since fail_new
std::atomic<std::size_t> failing_new{0}; // the one that fails; 0 for none

// Whether this operator new fails: counted only where host::counting_new() says so.
bool refuse_new() {
  if (!counting_new()) return false;
  const std::size_t n = new_count.fetch_add(1, std::memory_order_relaxed) + 1;
  return n == failing_new.load(std::memory_order_relaxed);
}

// Every block carries its size in a header before it, so that delete knows what it gives back.
const std::size_t kHeader = 16;

std::atomic<std::size_t> live{0}; // bytes live through operator new
std::atomic<std::size_t> peak{0}; // their most since reset_new_peak
std::atomic<std::size_t> base{0}; // what was live then

void taken(std::size_t size) {
  const std::size_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t most = peak.load(std::memory_order_relaxed);
  while (now > most && !peak.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
  }
}

// size bytes after a header of `header` bytes (a multiple of 16 and of the alignment asked for).
void* take_with(std::size_t size, std::size_t header, std::size_t align) {
  void* p = nullptr;
  if (posix_memalign(&p, align, header + size) != 0) return nullptr;
  char* user = static_cast<char*>(p) + header;
  std::memcpy(user - kHeader, &size, sizeof size);
  taken(size);
  return user;
}

void* take(std::size_t size) {
  return take_with(size, kHeader, kHeader);
}

void* take_aligned(std::size_t size, std::align_val_t align) {
  const std::size_t a = (std::size_t)align < kHeader ? kHeader : (std::size_t)align;
  return take_with(size, a, a);
}

void give(void* p, std::size_t header) {
  if (!p) return;
  char* user = static_cast<char*>(p);
  std::size_t size;
  std::memcpy(&size, user - kHeader, sizeof size);
  live.fetch_sub(size, std::memory_order_relaxed);
  std::free(user - header);
}

std::size_t aligned_header(std::align_val_t align) {
  return (std::size_t)align < kHeader ? kHeader : (std::size_t)align;
}

} // namespace

void reset_new_peak() {
  const std::size_t now = live.load();
  base.store(now);
  peak.store(now);
}

std::size_t new_peak() {
  return peak.load() - base.load();
}

void fail_new(std::size_t n) {
  failing_new.store(0);
  new_count.store(0);
  failing_new.store(n);
}

std::size_t news() {
  return new_count.load();
}

} // namespace host

void* operator new(std::size_t size) {
  void* p = host::refuse_new() ? nullptr : host::take(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return host::refuse_new() ? nullptr : host::take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t align) {
  void* p = host::refuse_new() ? nullptr : host::take_aligned(size, align);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return ::operator new(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return host::refuse_new() ? nullptr : host::take_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return ::operator new(size, align, std::nothrow);
}

void operator delete(void* p) noexcept {
  host::give(p, host::kHeader);
}
void operator delete[](void* p) noexcept {
  host::give(p, host::kHeader);
}
void operator delete(void* p, std::size_t) noexcept {
  host::give(p, host::kHeader);
}
void operator delete[](void* p, std::size_t) noexcept {
  host::give(p, host::kHeader);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  host::give(p, host::kHeader);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  host::give(p, host::kHeader);
}
void operator delete(void* p, std::align_val_t align) noexcept {
  host::give(p, host::aligned_header(align));
}
void operator delete[](void* p, std::align_val_t align) noexcept {
  host::give(p, host::aligned_header(align));
}
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
  host::give(p, host::aligned_header(align));
}
void operator delete[](void* p, std::size_t, std::align_val_t align) noexcept {
  host::give(p, host::aligned_header(align));
}
void operator delete(void* p, std::align_val_t align, const std::nothrow_t&) noexcept {
  host::give(p, host::aligned_header(align));
}
void operator delete[](void* p, std::align_val_t align, const std::nothrow_t&) noexcept {
  host::give(p, host::aligned_header(align));
}
