// CircularBuffer: a fixed ring that many threads append to and read from
// without a lock. Readers are offered the most recent `capacity` items; the
// extra slots let writers run ahead of a reader without overwriting what the
// reader is about to visit.
//
// Every slot has a one-byte state: kBusy while a thread copies into or out of
// it, otherwise the lap stamp of the item it holds. A stamp is
// (absolute index / slots + 1) mod 128, compared in 7-bit modular order.

#ifndef FRAMEWORK_PROFILER_CIRCULAR_BUFFER_H_
#define FRAMEWORK_PROFILER_CIRCULAR_BUFFER_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <thread>

namespace plenthar {

template <typename T>
class CircularBuffer {
 public:
  // Offers the last `capacity` items, in (1 + buffer_margin) x capacity
  // slots.
  explicit CircularBuffer(size_t capacity, double buffer_margin = 1.0)
      : capacity_(static_cast<uint32_t>(capacity)),
        buffer_size_(std::max<uint32_t>(
            1, static_cast<uint32_t>(capacity * (1.0 + buffer_margin)))),
        buffer_(new T[buffer_size_]),
        lap_(new std::atomic<uint8_t>[buffer_size_]),
        current_(0) {
    for (uint32_t i = 0; i < buffer_size_; ++i) {
      lap_[i].store(0, std::memory_order_relaxed);
    }
  }
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  // Appends one item; safe from any number of threads at once.
  bool push_back(const T& item) {
    const uint32_t i = current_.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t pos = i % buffer_size_;
    const uint8_t stamp = LapStamp(i);
    std::atomic<uint8_t>& state = lap_[pos];
    uint8_t old = state.load(std::memory_order_relaxed);
    while (old == kBusy || !state.compare_exchange_weak(
                               old, kBusy, std::memory_order_acquire,
                               std::memory_order_relaxed)) {
      std::this_thread::yield();
      old = state.load(std::memory_order_relaxed);
    }
    buffer_[pos] = item;
    // A slow writer of an earlier lap never moves the stamp backwards.
    state.store(IsOlder(old, stamp) ? stamp : old, std::memory_order_release);
    return true;
  }

  // A copy of the item at absolute index i, which must have been handed out
  // by push_back. Waits for its writer to finish; an item of a later lap
  // that already replaced it is returned instead.
  T GetAbsolute(uint32_t i) const {
    const uint32_t pos = i % buffer_size_;
    const uint8_t expected = LapStamp(i);
    std::atomic<uint8_t>& state = lap_[pos];
    uint8_t found = state.load(std::memory_order_relaxed);
    while (found == kBusy || IsOlder(found, expected) ||
           !state.compare_exchange_weak(found, kBusy,
                                        std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      std::this_thread::yield();
      found = state.load(std::memory_order_relaxed);
    }
    T copy = buffer_[pos];
    state.store(found, std::memory_order_release);
    return copy;
  }

  // Absolute indices visited by readers: [begin, end) of at most `capacity`
  // items, ending at the number of items handed out so far.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    iterator(const CircularBuffer* buffer, uint32_t index)
        : buffer_(buffer), index_(index) {}
    T operator*() const { return buffer_->GetAbsolute(index_); }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    uint32_t index() const { return index_; }
    bool operator==(const iterator& other) const {
      return index_ == other.index_;
    }
    bool operator!=(const iterator& other) const { return !(*this == other); }

   private:
    const CircularBuffer* buffer_;
    uint32_t index_;
  };
  iterator begin() const {
    const uint32_t end = current();
    return iterator(this, end > capacity_ ? end - capacity_ : 0);
  }
  iterator end() const { return iterator(this, current()); }

  // The absolute index of the next item to be written.
  uint32_t current() const { return current_.load(std::memory_order_seq_cst); }
  size_t capacity() const { return capacity_; }
  size_t buffer_size() const { return buffer_size_; }

  // Whether lap stamp a is older than b in 7-bit modular order.
  static bool IsOlder(uint8_t a, uint8_t b) {
    return (static_cast<uint8_t>(a - b) & 0x40) != 0;
  }

 private:
  static constexpr uint8_t kBusy = 255;
  uint8_t LapStamp(uint32_t i) const {
    return static_cast<uint8_t>((i / buffer_size_ + 1) % 128);
  }

  const uint32_t capacity_;
  const uint32_t buffer_size_;
  std::unique_ptr<T[]> buffer_;
  std::unique_ptr<std::atomic<uint8_t>[]> lap_;
  std::atomic<uint32_t> current_;
};

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_CIRCULAR_BUFFER_H_
