/*
 * Counts sampled call stacks in a hash table, moves those pushed out into an append-only store,
 * and writes the result as a binary profile followed by the memory map. A collection begins with
 * StartCollecting or Start, takes samples through Add, and ends in StopCollecting, which flushes
 * the table into the store and hands the store over. Stop and Reset both build on that last step:
 * one writes the file, the other drops the data. A non-null profile_ marks a running collection,
 * so the flush has to come before it is cleared.
 */
#include "base/profiledata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "absl/base/internal/low_level_alloc.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/time/clock.h"
#include "base/logging.h"
#include "base/proc_maps.h"
#include "base/walltime.h"

using absl::base_internal::LowLevelAlloc;

namespace base {
// Being the one virtual of Profile that is neither pure nor inline, it ties the class's vtable to
// this object file under the Itanium C++ ABI.
void Profile::UnusedKeyMethod() {}
}  // namespace base

namespace {

LowLevelAlloc::Arena* SignalSafeArena() {
  // The first call creates the arena and nothing deletes it, so a store can outlive the
  // ProfileData that filled it.
  static LowLevelAlloc::Arena* arena =
      LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe);
  return arena;
}

}  // namespace

ProfileData::CpuProfile::CpuProfile(int64_t period) : period_(period) {
  SignalSafeArena();  // Made here, not in the signal path.
}

ProfileData::CpuProfile::~CpuProfile() {
  while (chunks_ != nullptr) {
    // Read before the free, because the link lives inside the chunk being released.
    Chunk* next = chunks_->next;
    LowLevelAlloc::Free(chunks_);
    chunks_ = next;
  }
}

bool ProfileData::CpuProfile::Add(uintptr_t count, int depth,
                                  const uintptr_t* stack) {
  // The two extra words hold count and depth, so a stack of 3 takes 5 words. A record is kept
  // whole in one chunk: when the room left is too small, that tail stays unused and a new chunk
  // goes to the front of the list.
  const size_t need = static_cast<size_t>(depth) + 2;
  if (chunks_ == nullptr || kChunkWords - chunks_->used < need) {
    auto* chunk = static_cast<Chunk*>(
        LowLevelAlloc::AllocWithArena(sizeof(Chunk), SignalSafeArena()));
    if (chunk == nullptr) return false;
    chunk->next = chunks_;
    chunk->used = 0;
    chunks_ = chunk;
  }
  uintptr_t* out = chunks_->words + chunks_->used;
  out[0] = count;
  out[1] = static_cast<uintptr_t>(depth);
  memcpy(out + 2, stack, depth * sizeof(uintptr_t));
  chunks_->used += need;
  return true;
}

void ProfileData::CpuProfile::Iterate(void* arg,
                                      void (*fn)(void*, const Entry&)) const {
  for (const Chunk* c = chunks_; c != nullptr; c = c->next) {
    // Records inside a chunk run oldest first, though the chunks run newest first. The depth word
    // tells where the next record begins, and e.stack points into the chunk, so it must not be
    // used after the profile is deleted.
    for (size_t i = 0; i < c->used;) {
      Entry e{};
      e.count = static_cast<int64_t>(c->words[i]);
      e.depth = static_cast<int32_t>(c->words[i + 1]);
      e.sample_value = e.count * period_;
      e.stack = reinterpret_cast<const void* const*>(c->words + i + 2);
      fn(arg, e);
      i += 2 + static_cast<size_t>(e.depth);
    }
  }
}

ProfileData::ProfileData() = default;

ProfileData::~ProfileData() { Stop(); }

bool ProfileData::StartCollecting(const Options& options) {
  if (enabled()) return false;
  CHECK(0 != options.frequency()) << "Frequency cannot be zero.";
  start_time_ = base::ToWallTime(absl::Now());
  count_ = evictions_ = 0;
  total_bytes_ = 0;
  hash_ = new Bucket[kBuckets];
  // Add relies on this: a zero count and depth mark a free entry.
  memset(hash_, 0, sizeof(Bucket) * kBuckets);
  // Microseconds between ticks: 100 a second gives 10000. The division drops the remainder, so 7 a
  // second gives 142857.
  period_ = 1000000 / options.frequency();
  profile_ = new CpuProfile(period_);
  return true;
}

bool ProfileData::Start(const char* file, const Options& options) {
  if (!StartCollecting(options)) return false;
  const size_t n = strlen(file);
  fname_ = new char[n + 1];
  memcpy(fname_, file, n + 1);
  // Only a regular file (or a link itself) is removed.
  struct stat st;
  if (lstat(file, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
    unlink(file);
  }
  return true;
}

void ProfileData::Evict(const Entry& entry) {
  const int depth = static_cast<int>(entry.depth);
  // When the store gets no memory the record is dropped and total_bytes_ stays as it was; sampling
  // goes on.
  if (profile_->Add(entry.count, depth, entry.stack)) {
    total_bytes_ += (depth + 2) * sizeof(uintptr_t);
  }
}

void ProfileData::Add(int depth, const void* const* stack) {
  if (!enabled()) return;
  if (!(depth > 0)) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "depth > 0",
                 "ProfileData::Add depth <= 0");
  }
  // Frames past the limit are cut off, so stacks that differ only beyond it are counted as one.
  if (depth > kMaxStackDepth) depth = kMaxStackDepth;
  uint32_t h = 0;
  for (int i = 0; i < depth; ++i) {
    const uint32_t pc =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stack[i]));
    // The rotation by 8 bits makes the order of frames matter. A single frame at 1024 gives 41984,
    // which is 41 * 1024 and so falls in bucket 0.
    h = ((h << 8) | (h >> 24)) + pc * 41;
  }
  ++count_;
  Bucket& bucket = hash_[h % kBuckets];
  for (Entry& e : bucket.entry) {
    // A free entry has depth 0 and cannot match, since depth is at least 1 here.
    if (e.depth != static_cast<uintptr_t>(depth)) continue;
    bool same = true;
    for (int i = 0; i < depth && same; ++i) {
      same = e.stack[i] == reinterpret_cast<uintptr_t>(stack[i]);
    }
    if (same) {
      ++e.count;
      return;
    }
  }
  Entry* victim = &bucket.entry[0];
  for (Entry& e : bucket.entry) {
    // Strictly less, so the first of equally low counts is taken. A free entry counts 0 and is
    // therefore used before anything is evicted.
    if (e.count < victim->count) victim = &e;
  }
  if (victim->count != 0) {
    ++evictions_;
    Evict(*victim);
  }
  victim->count = 1;
  victim->depth = static_cast<uintptr_t>(depth);
  for (int i = 0; i < depth; ++i) {
    victim->stack[i] = reinterpret_cast<uintptr_t>(stack[i]);
  }
}

void ProfileData::FlushTable() {
  if (!enabled()) return;
  for (int b = 0; b < kBuckets; ++b) {
    for (Entry& e : hash_[b].entry) {
      if (e.count > 0) {
        Evict(e);
        // Cleared so that a second flush does not store the same samples again.
        e.count = 0;
        e.depth = 0;
      }
    }
  }
}

ProfileData::CpuProfile* ProfileData::StopCollecting() {
  if (!enabled()) return nullptr;
  // Must run while hash_ and profile_ are still set: it reads the one and stores into the other.
  FlushTable();
  delete[] hash_;
  hash_ = nullptr;
  start_time_ = 0;
  period_ = 0;
  CpuProfile* profile = profile_;
  profile_ = nullptr;
  if (VLOG_IS_ON(2)) {
    ABSL_RAW_LOG(INFO, "PROFILE: interrupts/evictions/bytes = %d/%d/%zu",
                 count_, evictions_, total_bytes_);
  }
  return profile;
}

bool ProfileData::WriteProfile(const char* file, const CpuProfile& profile) {
  // Non-blocking open: a FIFO planted under the name must not hang us.
  const int fd = open(file, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0666);
  if (fd < 0) return false;
  struct stat st;
  // Truncation comes after the type check, so nothing but a regular file is emptied.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  auto put = [&](const uintptr_t* words, size_t n) {
    ok = ok && fwrite(words, sizeof(uintptr_t), n, out) == n;
  };
  const uintptr_t header[5] = {0, 3, 0, static_cast<uintptr_t>(profile.period()), 0};
  put(header, 5);
  using Put = decltype(put);
  // A lambda with captures does not convert to a function pointer, so put travels through arg.
  profile.Iterate(&put, [](void* arg, const base::Profile::Entry& e) {
    Put& write = *static_cast<Put*>(arg);
    const uintptr_t head[2] = {static_cast<uintptr_t>(e.count),
                               static_cast<uintptr_t>(e.depth)};
    write(head, 2);
    write(reinterpret_cast<const uintptr_t*>(e.stack), static_cast<size_t>(e.depth));
  });
  // Shaped like a record with count 0 and one null address. Stored records have a count of at
  // least 1, so the two cannot be confused.
  const uintptr_t trailer[3] = {0, 1, 0};
  put(trailer, 3);
  ProcMapsIterator::Buffer buffer;
  ProcMapsIterator maps(0, &buffer);
  uint64_t start, end, offset;
  int64_t inode;
  char *flags, *filename;
  unsigned dev;
  char line[5120];
  while (ok && maps.NextExt(&start, &end, &flags, &offset, &inode, &filename, &dev)) {
    const int n = ProcMapsIterator::FormatLine(line, sizeof(line), start, end,
                                               flags, offset, inode, filename, dev);
    ok = fwrite(line, 1, n, out) == static_cast<size_t>(n);
  }
  // Closing flushes the buffer, so a full disk may first show here. It also closes fd.
  if (fclose(out) != 0) ok = false;
  if (!ok) unlink(file);
  return ok;
}

void ProfileData::Stop() {
  if (!enabled()) return;
  char* file = fname_;
  fname_ = nullptr;
  CpuProfile* profile = StopCollecting();
  // The name is null when collection began with StartCollecting; the profile is then deleted
  // unwritten.
  if (file != nullptr) WriteProfile(file, *profile);
  delete profile;
  delete[] file;
}

void ProfileData::Reset() {
  delete[] fname_;
  fname_ = nullptr;
  delete StopCollecting();
}

void ProfileData::GetCurrentState(State* state) const {
  state->enabled = enabled();
  state->start_time = start_time_;
  state->samples_gathered = count_;
  const char* name = fname_ != nullptr ? fname_ : "";
  snprintf(state->profile_name, sizeof(state->profile_name), "%s", name);
}
