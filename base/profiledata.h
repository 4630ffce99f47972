// The CPU profiler's collector: a fixed associative table of sampled call
// stacks, an append-only store for stacks evicted from it, and the binary
// profile file (header, records, trailer, then the memory map as text).
// Profile words are pointer-sized.
#ifndef BASE_PROFILEDATA_H_
#define BASE_PROFILEDATA_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

// A collected profile: records of {count, depth, program counters}.
class Profile {
 public:
  struct Entry {
    int64_t sample_value;  // count times period
    int64_t count;
    int32_t depth;
    const void* const* stack;
    uintptr_t reserved[2];
  };
  virtual ~Profile() = default;
  virtual const char* old_format_title() const = 0;
  virtual void Iterate(void* arg, void (*fn)(void*, const Entry&)) const = 0;
  // Sampling period in microseconds.
  virtual int64_t period() const = 0;
  virtual void UnusedKeyMethod();
};

}  // namespace base

class ProfileData {
 public:
  static constexpr int kMaxStackDepth = 64;
  static constexpr int kBuckets = 1024;
  static constexpr int kAssociativity = 4;

  struct Options {
    int frequency_ = 1;
    int frequency() const { return frequency_; }
    void set_frequency(int f) { frequency_ = f; }
  };

  struct State {
    bool enabled;
    double start_time;
    char profile_name[1024];
    int samples_gathered;
  };

  // The store of a profile: chunks from an async-signal-safe arena, newest
  // first.
  class CpuProfile : public base::Profile {
   public:
    explicit CpuProfile(int64_t period);
    ~CpuProfile() override;
    const char* old_format_title() const override { return "cpu"; }
    void Iterate(void* arg, void (*fn)(void*, const Entry&)) const override;
    int64_t period() const override { return period_; }
    // Appends one record; false when no memory could be had.
    bool Add(uintptr_t count, int depth, const uintptr_t* stack);

   private:
    static constexpr size_t kChunkWords = 131072;
    struct Chunk {
      Chunk* next;
      size_t used;
      uintptr_t words[kChunkWords];
    };
    int64_t period_;
    Chunk* chunks_ = nullptr;
  };

  ProfileData();
  ~ProfileData();
  ProfileData(const ProfileData&) = delete;
  ProfileData& operator=(const ProfileData&) = delete;

  // False when already collecting; a zero frequency is fatal.
  bool StartCollecting(const Options& options);
  // As StartCollecting, writing to `file` at Stop (an existing regular file
  // of that name is removed now).
  bool Start(const char* file, const Options& options);
  // Records one sample (signal-safe; nothing from the general allocator).
  void Add(int depth, const void* const* stack);
  void FlushTable();
  // The collected profile (caller owns it), or null when not collecting.
  CpuProfile* StopCollecting();
  // Stops and writes the file.
  void Stop();
  // Stops and drops the profile.
  void Reset();
  void GetCurrentState(State* state) const;
  bool enabled() const { return profile_ != nullptr; }

  int evictions() const { return evictions_; }
  int samples() const { return count_; }

  // Writes `profile` and the memory map to `file` (opened without following
  // links, replacing only a regular file); the file is removed when a write
  // fails.
  static bool WriteProfile(const char* file, const CpuProfile& profile);

 private:
  struct Entry {
    uintptr_t count;
    uintptr_t depth;
    uintptr_t stack[kMaxStackDepth];
  };
  struct Bucket {
    Entry entry[kAssociativity];
  };
  void Evict(const Entry& entry);

  Bucket* hash_ = nullptr;
  int count_ = 0;
  int evictions_ = 0;
  size_t total_bytes_ = 0;
  char* fname_ = nullptr;
  double start_time_ = 0;
  int32_t period_ = 0;
  CpuProfile* profile_ = nullptr;
};

#endif  // BASE_PROFILEDATA_H_
