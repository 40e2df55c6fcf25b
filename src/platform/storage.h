// Working storage of the design paths: zero-filled blocks that release themselves.
#ifndef ORVANE_STORAGE_H
#define ORVANE_STORAGE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace orvane {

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
    std::memset(static_cast<void*>(data_), 0, count * sizeof(T));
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
