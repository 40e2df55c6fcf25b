// The test programs' global operator new and delete: C++ allocation faults inside a gateway call.
#include <atomic>
#include <cstdlib>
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

void* take(std::size_t size) {
  return std::malloc(size ? size : 1);
}

void* take_aligned(std::size_t size, std::align_val_t align) {
  void* p = nullptr;
  const std::size_t a = (std::size_t)align < sizeof(void*) ? sizeof(void*) : (std::size_t)align;
  return posix_memalign(&p, a, size ? size : 1) == 0 ? p : nullptr;
}

} // namespace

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
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
