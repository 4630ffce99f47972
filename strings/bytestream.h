// Abstract byte output (ByteSink) and input (ByteSource) streams, with sinks
// over arrays, strings and cords and sources over arrays and cords.

#ifndef STRINGS_BYTESTREAM_H_
#define STRINGS_BYTESTREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"

// Bytes from which CordReader::CopyTo shares cord data instead of copying.
ABSL_DECLARE_FLAG(int32_t, copy_sharing_threshold);

namespace strings {

class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink();

  virtual void Append(const char* bytes, size_t n) = 0;

  // Appends memory that stays valid until release(arg) is called. The
  // default copies the bytes and releases at once.
  virtual void AppendExternalMemory(absl::string_view bytes, void* arg,
                                    void (*release)(void*));
  // The smallest size worth handing over by AppendExternalMemory (the
  // default: never).
  virtual size_t MinAppendExternalMemoryLength() const;

  // A buffer of at least min_capacity bytes (*allocated_capacity of them)
  // that the caller fills and then passes to Append. The default hands back
  // the caller's scratch buffer, which must hold at least min_capacity >= 1
  // bytes.
  virtual char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity,
                                char* scratch, size_t scratch_capacity,
                                size_t* allocated_capacity);

  virtual void Flush();

  // A token unique to the sink's type (null for sinks that need none).
  virtual const void* GetTypeId() const;
};

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource();

  // Bytes left to read.
  virtual size_t Available() const = 0;
  // The current fragment; empty only at the end.
  virtual absl::string_view Peek() = 0;
  // Consumes n bytes (at most Available()).
  virtual void Skip(size_t n) = 0;
  // Moves n bytes into `sink`; running out of input is logged as an error.
  virtual void CopyTo(ByteSink* sink, size_t n);
};

// Writes into a caller's array without bounds checks.
class UncheckedArrayByteSink : public ByteSink {
 public:
  explicit UncheckedArrayByteSink(char* dest) : dest_(dest) {}
  void Append(const char* bytes, size_t n) override;
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity,
                        char* scratch, size_t scratch_capacity,
                        size_t* allocated_capacity) override;
  // The next write position.
  char* CurrentDestination() const { return dest_; }

 private:
  char* dest_;
};

// Writes into a caller's array of fixed capacity, keeping what fits.
class CheckedArrayByteSink : public ByteSink {
 public:
  CheckedArrayByteSink(char* buffer, size_t capacity)
      : buffer_(buffer), capacity_(capacity) {}
  void Append(const char* bytes, size_t n) override;
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity,
                        char* scratch, size_t scratch_capacity,
                        size_t* allocated_capacity) override;
  size_t NumberOfBytesWritten() const { return size_; }
  // Whether bytes were cut because the array was full.
  bool Overflowed() const { return overflowed_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflowed_ = false;
};

// Writes into an owned, zero-filled array that grows to
// max(size + needed, 1.5 x capacity).
class GrowingArrayByteSink : public ByteSink {
 public:
  explicit GrowingArrayByteSink(size_t initial_capacity);
  void Append(const char* bytes, size_t n) override;
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity,
                        char* scratch, size_t scratch_capacity,
                        size_t* allocated_capacity) override;
  // Hands the bytes to the caller (shrunk to fit when the capacity is above
  // 256 bytes and less than 3/4 of it is used) and leaves the sink empty with
  // capacity 0.
  std::unique_ptr<char[]> GetBuffer(size_t* nbytes);

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }

 private:
  void Reallocate(size_t new_capacity);
  void Expand(size_t amount);

  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t size_ = 0;
};

// Appends to a caller's string.
class StringByteSink : public ByteSink {
 public:
  explicit StringByteSink(std::string* dest) : dest_(dest) {}
  ~StringByteSink() override;
  void Append(const char* bytes, size_t n) override;
  // Grows the string by max(min, desired) bytes for the caller to fill; the
  // next Append of that buffer keeps the bytes written, any other Append (or
  // Flush, or the end of the sink) drops the unused room again.
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity,
                        char* scratch, size_t scratch_capacity,
                        size_t* allocated_capacity) override;
  void Flush() override;

 private:
  std::string* dest_;
  size_t pending_ = 0;  // room handed out by GetAppendBuffer
};

// Discards everything.
class NullByteSink : public ByteSink {
 public:
  void Append(const char*, size_t) override {}
};

// Reads a caller's bytes.
class ArrayByteSource : public ByteSource {
 public:
  explicit ArrayByteSource(absl::string_view bytes) : bytes_(bytes) {}
  size_t Available() const override { return bytes_.size(); }
  absl::string_view Peek() override { return bytes_; }
  void Skip(size_t n) override;

 private:
  absl::string_view bytes_;
};

// At most `limit` bytes of another source.
class LimitByteSource : public ByteSource {
 public:
  LimitByteSource(ByteSource* source, size_t limit)
      : source_(source), limit_(limit) {}
  size_t Available() const override;
  absl::string_view Peek() override;
  void Skip(size_t n) override;
  void CopyTo(ByteSink* sink, size_t n) override;

 private:
  ByteSource* source_;
  size_t limit_;
};

}  // namespace strings

// Appends to a caller's cord; external memory of at least 512 bytes joins the
// cord without a copy.
class CordByteSink : public strings::ByteSink {
 public:
  explicit CordByteSink(absl::Cord* dest) : dest_(dest) {}
  void Append(const char* bytes, size_t n) override;
  void AppendExternalMemory(absl::string_view bytes, void* arg,
                            void (*release)(void*)) override;
  size_t MinAppendExternalMemoryLength() const override { return 512; }
  const void* GetTypeId() const override { return TypeId(); }
  static const void* TypeId();

  absl::Cord* cord() const { return dest_; }

 private:
  absl::Cord* dest_;
};

// Reads a cord's bytes in order, one fragment per cord chunk. The cord must
// outlive the reader and stay unchanged.
class CordReader : public strings::ByteSource {
 public:
  explicit CordReader(const absl::Cord& cord);

  size_t Available() const override { return size_ - consumed_; }
  absl::string_view Peek() override { return fragment_; }
  // More than Available() is a fatal error.
  void Skip(size_t n) override;
  // Below the flag copy_sharing_threshold bytes copies; above it, a cord sink
  // gets a cord that shares the data and other sinks get each fragment large
  // enough for them as external memory that keeps the data alive.
  void CopyTo(strings::ByteSink* sink, size_t n) override;

  // The rest of the current fragment, consumed; false at the end.
  bool ReadFragment(absl::string_view* fragment);
  // Copies n bytes (at most Available()) across fragments.
  void ReadN(size_t n, char* dest);
  // 4 or 8 bytes in host order; false when fewer are left.
  bool Read32(uint32_t* value);
  bool Read64(uint64_t* value);
  // The next n bytes as a cord sharing the data; more than Available() is
  // logged as an error and gives what is left.
  absl::Cord ReadCord(size_t n);

 private:
  void NextChunk();

  const absl::Cord* cord_;
  absl::Cord::ChunkIterator chunk_;
  absl::string_view fragment_;  // the unread rest of the current chunk
  size_t size_;
  size_t consumed_ = 0;
};

#endif  // STRINGS_BYTESTREAM_H_
