// Working storage of the design paths: zero-filled blocks that release themselves.
#ifndef ORVANE_STORAGE_H
#define ORVANE_STORAGE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "poll.h"

namespace orvane {

// Asks the system to back the whole pages of [p, p + bytes) with large pages where it offers them
// on request (Linux: transparent huge pages): a block of hundreds of megabytes is then released
// in milliseconds rather than a tenth of a second, so a stopped design ends promptly. Defined
// with the machine's facts (machine_posix.cpp, machine_win32.cpp).
void advise_large(void* p, std::size_t bytes);

// Bytes from which a block is worth advise_large: a few large pages.
const std::size_t kLargeBlock = std::size_t(16) << 20;
// Bytes a block's fill does between two counts of its work.
const std::size_t kFillBytes = std::size_t(1) << 20;

// count zero-filled elements of T, freed when the block goes; std::bad_alloc when they cannot be
// had. Taken with operator new, as every other C++ allocation, so one fault walk sees them all.
template <class T> class Block {
public:
  // No storage yet: get() is null.
  Block() = default;
  explicit Block(std::size_t count) {
    if (count == 0) count = 1;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    data_ = static_cast<T*>(::operator new(count * sizeof(T)));
    if (count * sizeof(T) >= kLargeBlock) advise_large(data_, count * sizeof(T));
    std::memset(static_cast<void*>(data_), 0, count * sizeof(T));
  }
  // The same, filled a megabyte at a time with the work counted on poll (a byte a unit: the
  // system's first touch of each page is most of it), so that a stop ends even a fill of
  // gigabytes promptly; what poll throws leaves nothing taken.
  Block(std::size_t count, Poll& poll) {
    if (count == 0) count = 1;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    data_ = static_cast<T*>(::operator new(bytes));
    if (bytes >= kLargeBlock) advise_large(data_, bytes);
    try {
      for (std::size_t at = 0; at < bytes; at += kFillBytes) {
        const std::size_t len = bytes - at < kFillBytes ? bytes - at : kFillBytes;
        std::memset(reinterpret_cast<unsigned char*>(data_) + at, 0, len);
        poll.count((std::int64_t)len);
      }
    } catch (...) {
      ::operator delete(data_);
      throw;
    }
  }
  ~Block() { ::operator delete(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  // Takes over other's storage, releasing its own.
  Block& operator=(Block&& other) noexcept {
    if (this != &other) {
      ::operator delete(data_);
      data_ = other.data_;
      other.data_ = nullptr;
    }
    return *this;
  }
  T* get() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }

private:
  T* data_ = nullptr;
};

// a + b and a * b, saturating at UINT64_MAX: storage counts of sizes no machine has.
inline std::uint64_t add_bytes(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
inline std::uint64_t mul_bytes(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

} // namespace orvane

#endif
