/*
 * Moves bytes between sources and sinks with as little copying as possible. A producer can ask a
 * sink for a buffer, write into it and then append from that same address; the sinks that lend
 * their own memory recognise the pointer and skip the copy. Sources offer their next contiguous
 * fragment through Peek and advance with Skip, and CopyTo is built on those two. The cord classes
 * go further and share large pieces by reference instead of copying them.
 */
#include "strings/bytestream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "absl/base/internal/raw_logging.h"
#include "absl/flags/flag.h"
#include "base/logging.h"

ABSL_FLAG(int32_t, copy_sharing_threshold, 512,
          "Bytes from which CordReader::CopyTo shares cord data.");

namespace strings {

ByteSink::~ByteSink() = default;

// The default copies, so the memory is released before this returns.
void ByteSink::AppendExternalMemory(absl::string_view bytes, void* arg,
                                    void (*release)(void*)) {
  Append(bytes.data(), bytes.size());
  release(arg);
}

// No fragment reaches this length, so CordReader::CopyTo uses plain Append for sinks that keep the
// default.
size_t ByteSink::MinAppendExternalMemoryLength() const {
  return std::numeric_limits<size_t>::max();
}

// The default lends the caller's own scratch space, so a later Append from it is an ordinary copy.
char* ByteSink::GetAppendBuffer(size_t min_capacity, size_t /*desired_capacity*/,
                                char* scratch, size_t scratch_capacity,
                                size_t* allocated_capacity) {
  ABSL_RAW_CHECK(min_capacity >= 1, "min_capacity >= 1");
  ABSL_RAW_CHECK(scratch_capacity >= min_capacity,
                 "scratch_capacity >= min_capacity");
  *allocated_capacity = scratch_capacity;
  return scratch;
}

void ByteSink::Flush() {}

const void* ByteSink::GetTypeId() const { return nullptr; }

ByteSource::~ByteSource() = default;

// With n = 10 and fragments of 4 and 8 bytes, takes 4 and then 6, leaving 2 unread. An empty
// fragment means the end of the input: what was there has been delivered, and the shortfall is
// only logged.
void ByteSource::CopyTo(ByteSink* sink, size_t n) {
  while (n > 0) {
    const absl::string_view fragment = Peek();
    if (fragment.empty()) {
      LOG(ERROR) << "ByteSource::CopyTo() overran input.";
      break;
    }
    const size_t take = std::min(n, fragment.size());
    sink->Append(fragment.data(), take);
    Skip(take);
    n -= take;
  }
}

// ---------------------------------------------------------------------------

void UncheckedArrayByteSink::Append(const char* bytes, size_t n) {
  if (bytes != dest_) std::memcpy(dest_, bytes, n);
  dest_ += n;
}

char* UncheckedArrayByteSink::GetAppendBuffer(size_t min_capacity,
                                              size_t desired_capacity, char*,
                                              size_t, size_t* allocated_capacity) {
  *allocated_capacity = std::max(min_capacity, desired_capacity);
  return dest_;
}

// Keeps what fits: with capacity 10 and size 7, appending 5 bytes stores 3 and sets overflowed_.
// size_ never exceeds capacity_, so the subtraction cannot wrap.
void CheckedArrayByteSink::Append(const char* bytes, size_t n) {
  size_t take = n;
  if (take > capacity_ - size_) {
    take = capacity_ - size_;
    overflowed_ = true;
  }
  if (bytes != buffer_ + size_) std::memcpy(buffer_ + size_, bytes, take);
  size_ += take;
}

char* CheckedArrayByteSink::GetAppendBuffer(size_t min_capacity,
                                            size_t desired_capacity,
                                            char* scratch,
                                            size_t scratch_capacity,
                                            size_t* allocated_capacity) {
  const size_t left = capacity_ - size_;
  // When too little room is left the producer gets scratch and can still write its full output;
  // Append then cuts it off and records the overflow.
  if (left >= min_capacity) {
    *allocated_capacity = left;
    return buffer_ + size_;
  }
  return ByteSink::GetAppendBuffer(min_capacity, desired_capacity, scratch,
                                   scratch_capacity, allocated_capacity);
}

GrowingArrayByteSink::GrowingArrayByteSink(size_t initial_capacity)
    : buffer_(new char[initial_capacity]()), capacity_(initial_capacity) {}

// Needs new_capacity >= size_. Pointers from GetAppendBuffer become invalid, and bytes written
// there but not yet appended are lost. The size test avoids a memcpy from the null buffer left by
// GetBuffer.
void GrowingArrayByteSink::Reallocate(size_t new_capacity) {
  std::unique_ptr<char[]> grown(new char[new_capacity]());
  if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
  buffer_ = std::move(grown);
  capacity_ = new_capacity;
}

void GrowingArrayByteSink::Expand(size_t amount) {
  // Growing by at least half keeps many small appends cheap. With size 90 and capacity 100, 20
  // more bytes give max(110, 150) = 150.
  Reallocate(std::max(size_ + amount, capacity_ + capacity_ / 2));
}

void GrowingArrayByteSink::Append(const char* bytes, size_t n) {
  // Bytes written in place fit by definition, so the buffer does not move and the pointer
  // comparison below still holds.
  if (n > capacity_ - size_) Expand(n);
  if (bytes != buffer_.get() + size_) std::memcpy(buffer_.get() + size_, bytes, n);
  size_ += n;
}

char* GrowingArrayByteSink::GetAppendBuffer(size_t min_capacity,
                                            size_t desired_capacity, char*,
                                            size_t, size_t* allocated_capacity) {
  const size_t wanted = std::max(min_capacity, desired_capacity);
  if (wanted > capacity_ - size_) Expand(wanted);
  *allocated_capacity = capacity_ - size_;
  return buffer_.get() + size_;
}

std::unique_ptr<char[]> GrowingArrayByteSink::GetBuffer(size_t* nbytes) {
  // Trims a large buffer that is less than about three quarters full: at capacity 1000 the bound
  // is 750, so 700 bytes are moved to an exact fit. Up to 256 bytes the slack is accepted.
  if (capacity_ > 256 && size_ < capacity_ / 4 * 3) Reallocate(size_);
  *nbytes = size_;
  // Ownership passes to the caller; the sink is left empty with no capacity.
  std::unique_ptr<char[]> out = std::move(buffer_);
  size_ = 0;
  capacity_ = 0;
  buffer_.reset();
  return out;
}

// Cuts off room that was handed out but never used, so the string must outlive the sink.
StringByteSink::~StringByteSink() { Flush(); }

void StringByteSink::Append(const char* bytes, size_t n) {
  // While room is handed out the string is longer than its real content by pending_ bytes; this is
  // the real length.
  const size_t size = dest_->size() - pending_;
  if (pending_ > 0 && bytes == dest_->data() + size && n <= pending_) {
    // Written in place into the room handed out.
    dest_->resize(size + n);
    pending_ = 0;
    return;
  }
  Flush();
  dest_->append(bytes, n);
}

char* StringByteSink::GetAppendBuffer(size_t min_capacity,
                                      size_t desired_capacity, char*, size_t,
                                      size_t* allocated_capacity) {
  // Drops any earlier room first, so that repeated requests do not pile up in the string. Until
  // the next Append or Flush the string ends in filler.
  Flush();
  const size_t room = std::max(min_capacity, desired_capacity);
  const size_t size = dest_->size();
  dest_->resize(size + room);
  pending_ = room;
  *allocated_capacity = room;
  return &(*dest_)[size];
}

void StringByteSink::Flush() {
  if (pending_ > 0) {
    dest_->resize(dest_->size() - pending_);
    pending_ = 0;
  }
}

void ArrayByteSource::Skip(size_t n) {
  // Clamped because remove_prefix past the end is undefined.
  bytes_.remove_prefix(std::min(n, bytes_.size()));
}

size_t LimitByteSource::Available() const {
  return std::min(limit_, source_->Available());
}

absl::string_view LimitByteSource::Peek() {
  absl::string_view fragment = source_->Peek();
  return fragment.substr(0, std::min(fragment.size(), limit_));
}

void LimitByteSource::Skip(size_t n) {
  n = std::min(n, limit_);
  source_->Skip(n);
  limit_ -= n;
}

void LimitByteSource::CopyTo(ByteSink* sink, size_t n) {
  if (n > limit_) {
    LOG(ERROR) << "ByteSource::CopyTo() overran input.";
    n = limit_;
  }
  // Uses the source's own CopyTo, so that a source able to share memory, such as CordReader, still
  // can.
  source_->CopyTo(sink, n);
  limit_ -= n;
}

}  // namespace strings

// ---------------------------------------------------------------------------

void CordByteSink::Append(const char* bytes, size_t n) {
  dest_->Append(absl::string_view(bytes, n));
}

// The cord refers to the bytes without copying; release runs once the last cord using them is
// gone, so they must stay valid until then.
void CordByteSink::AppendExternalMemory(absl::string_view bytes, void* arg,
                                        void (*release)(void*)) {
  dest_->Append(absl::MakeCordFromExternal(
      bytes, [arg, release](absl::string_view) { release(arg); }));
}

const void* CordByteSink::TypeId() {
  // Only the address matters: it is unique in the program and never null, so it cannot equal the
  // default type id.
  static const char kId = 0;
  return &kId;
}

// Keeps a pointer to the cord, which must outlive the reader and stay unchanged. An empty cord has
// no chunk to dereference.
CordReader::CordReader(const absl::Cord& cord)
    : cord_(&cord), chunk_(cord.chunk_begin()), size_(cord.size()) {
  if (chunk_ != cord_->chunk_end()) fragment_ = *chunk_;
}

void CordReader::NextChunk() {
  ++chunk_;
  fragment_ = chunk_ != cord_->chunk_end() ? *chunk_ : absl::string_view();
}

void CordReader::Skip(size_t n) {
  // Skipping past the end is fatal here, whereas the array and limit sources clamp.
  CHECK_LE(n, Available()) << "Requested skip (" << n
                           << ") is larger than available (" << Available()
                           << ")";
  consumed_ += n;
  while (n > 0) {
    if (n < fragment_.size()) {
      fragment_.remove_prefix(n);
      return;
    }
    // With chunks of 4 and 6 bytes, skipping 5 uses up the first and removes 1 byte from the
    // second.
    n -= fragment_.size();
    NextChunk();
  }
  // Never rest on a used-up fragment while bytes remain.
  while (fragment_.empty() && chunk_ != cord_->chunk_end()) NextChunk();
}

bool CordReader::ReadFragment(absl::string_view* fragment) {
  if (Available() == 0) return false;
  *fragment = fragment_;
  Skip(fragment_.size());
  return true;
}

void CordReader::ReadN(size_t n, char* dest) {
  CHECK_LE(n, Available()) << "CordReader::ReadN() past the end";
  while (n > 0) {
    // At least 1 as long as bytes remain, because Skip does not stop on an empty fragment;
    // otherwise this loop would not end.
    const size_t take = std::min(n, fragment_.size());
    std::memcpy(dest, fragment_.data(), take);
    dest += take;
    n -= take;
    Skip(take);
  }
}

bool CordReader::Read32(uint32_t* value) {
  if (Available() < sizeof(*value)) return false;
  // The value may straddle two chunks, so it is gathered here first and then read in the machine's
  // byte order. If too few bytes are left, nothing is consumed.
  char bytes[sizeof(*value)];
  ReadN(sizeof(bytes), bytes);
  std::memcpy(value, bytes, sizeof(*value));
  return true;
}

bool CordReader::Read64(uint64_t* value) {
  if (Available() < sizeof(*value)) return false;
  char bytes[sizeof(*value)];
  ReadN(sizeof(bytes), bytes);
  std::memcpy(value, bytes, sizeof(*value));
  return true;
}

absl::Cord CordReader::ReadCord(size_t n) {
  if (n > Available()) {
    LOG(ERROR) << "CordReader::ReadCord() overran input.";
    n = Available();
  }
  // Must precede Skip, which moves consumed_.
  absl::Cord out = cord_->Subcord(consumed_, n);
  Skip(n);
  return out;
}

namespace {
void DeleteCord(void* cord) { delete static_cast<absl::Cord*>(cord); }
}  // namespace

void CordReader::CopyTo(strings::ByteSink* sink, size_t n) {
  // Short copies are cheaper than sharing. A negative flag counts as 0, so everything is shared;
  // cast directly it would become a huge threshold.
  if (n < static_cast<size_t>(
              std::max<int32_t>(0, absl::GetFlag(FLAGS_copy_sharing_threshold)))) {
    ByteSource::CopyTo(sink, n);
    return;
  }
  if (n > Available()) {
    LOG(ERROR) << "CordReader::CopyTo() overran input.";
    n = Available();
  }
  if (sink->GetTypeId() == CordByteSink::TypeId()) {
    // The matching type id is what makes this cast valid. The whole range is joined as one cord.
    static_cast<CordByteSink*>(sink)->cord()->Append(ReadCord(n));
    return;
  }
  const size_t min_external = sink->MinAppendExternalMemoryLength();
  while (n > 0) {
    const absl::string_view fragment =
        fragment_.substr(0, std::min(n, fragment_.size()));
    if (fragment.size() >= min_external) {
      // A cord that shares the fragment keeps its memory alive until the
      // sink lets it go.
      auto* keep = new absl::Cord(cord_->Subcord(consumed_, fragment.size()));
      // The view comes from keep and not from fragment, since a short subcord may hold its own
      // copy of the bytes. DeleteCord frees keep when the sink releases it.
      const absl::string_view shared = keep->Flatten();
      sink->AppendExternalMemory(shared, keep, &DeleteCord);
    } else {
      sink->Append(fragment.data(), fragment.size());
    }
    n -= fragment.size();
    Skip(fragment.size());
  }
}
