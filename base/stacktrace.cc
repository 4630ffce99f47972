/*
 * Turns the state of a thread or a signal context into text and passes it to a caller-supplied
 * writer. Stack dumps collect program counters into a fixed array on the stack, format them frame
 * by frame and finally hand the raw addresses to the registered hook. Skip counts are relative:
 * each layer adds one for its own frame, which is why the capturing functions must not be inlined.
 * The symbolize setting lives in a flag and in an atomic copy refreshed by the flag's update
 * callback. The memory-map dump switches between static and heap buffers depending on whether the
 * failure handler is running.
 */
#include "base/stacktrace.h"

#include <malloc.h>
#include <ucontext.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "absl/base/attributes.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/debugging/internal/symbolize.h"
#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"
#include "base/install_signal_handlers.h"
#include "base/proc_maps.h"

namespace base {

RuntimeFlag<bool> FLAGS_symbolize_stacktrace(true);
RuntimeFlag<bool> FLAGS_dump_all_maps_on_failure(false);
RuntimeFlag<bool> FLAGS_skip_address_map(false);

}  // namespace base

namespace {

constexpr int kMaxFrames = 32;
constexpr int kMaxSignalFrames = 63;
// Room for "0x" and two hex digits per byte: 2 + 2 * 8 = 18 columns with 8-byte pointers, so
// addresses line up.
constexpr int kAddressWidth = 2 + 2 * static_cast<int>(sizeof(void*));

// Mirror of FLAGS_symbolize_stacktrace, read on the signal-safe path.
std::atomic<bool> g_symbolize_stacktrace{true};
std::atomic<DebugStackTraceHook::Hook> g_hook{nullptr};

struct UnwindState {
  void** frames;
  int max_depth;
  int skip;
  int depth;
};

// Called by the unwinder once per frame, innermost first. Skipped frames do not use up max_depth,
// and any return other than _URC_NO_REASON ends the walk.
_Unwind_Reason_Code CollectFrame(struct _Unwind_Context* context, void* arg) {
  auto* state = static_cast<UnwindState*>(arg);
  const uintptr_t pc = _Unwind_GetIP(context);
  if (pc == 0) return _URC_END_OF_STACK;
  if (state->skip > 0) {
    --state->skip;
    return _URC_NO_REASON;
  }
  if (state->depth >= state->max_depth) return _URC_END_OF_STACK;
  state->frames[state->depth++] = reinterpret_cast<void*>(pc);
  return _URC_NO_REASON;
}

// Up to max_depth return addresses of the calling thread, leaving out this
// function and `skip` frames above it. The unwinder works from the unwind
// tables, so frames are found without frame pointers; it allocates nothing.
ABSL_ATTRIBUTE_NOINLINE int CaptureFrames(void** frames, int max_depth,
                                          int skip) {
  // The extra 1 drops this function's own frame, the first the unwinder reports. From
  // CurrentStackTrace() the total is 3: this function, DumpStackTrace() and CurrentStackTrace()
  // itself, so the trace starts at its caller.
  UnwindState state{frames, max_depth, skip + 1, 0};
  _Unwind_Backtrace(CollectFrame, &state);
  return state.depth;
}

// Initialized for its side effect: it ties the atomic copy to the flag. It has to follow the
// flag's definition, as objects within one source file are initialized in order of definition.
// Until then the copy holds true, the same as the flag's default.
const bool kSymbolizeCallbackInstalled = [] {
  base::FLAGS_symbolize_stacktrace.OnUpdate(
      [](bool on) { g_symbolize_stacktrace.store(on); });
  return true;
}();

void WriteFrame(const char* prefix, const void* pc, bool symbolize,
                DebugWriter* writer, void* arg) {
  if (symbolize) {
    char symbol[1024];
    const char* name = "(unknown)";
    // The return address points after the call; its symbol is the caller's.
    if (absl::Symbolize(static_cast<const char*>(pc) - 1, symbol,
                        sizeof(symbol)) ||
        absl::Symbolize(pc, symbol, sizeof(symbol))) {
      name = symbol;
    }
    char line[1024];
    std::snprintf(line, sizeof(line), "%s@ %*p  %s\n", prefix, kAddressWidth,
                  pc, name);
    writer(line, arg);
  } else {
    char line[100];
    std::snprintf(line, sizeof(line), "%s@ %*p\n", prefix, kAddressWidth, pc);
    writer(line, arg);
  }
}

void CallHook(const void* const* pcs, int depth, DebugWriter* writer,
              void* arg) {
  // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
  // hook in between.
  const DebugStackTraceHook::Hook hook = g_hook.load();
  if (hook != nullptr) hook(pcs, depth, writer, arg);
}

// Register names of the x86-64 signal context in the order of its general
// registers; the instruction pointer has none and is never printed.
const char* const* RegisterNames() {
  // Indexed in parallel with gregs, so an entry's position decides which value it labels; 23
  // entries fill NGREG.
  static const char* const kNames[NGREG] = {
      " r8", " r9", "r10", "r11", "r12", "r13", "r14", "r15",
      "rdi", "rsi", "rbp", "rbx", "rdx", "rax", "rcx", "rsp",
      nullptr /* rip */, "efl", "cgf", "err", "trp", "msk", "cr2"};
  return kNames;
}

}  // namespace

void DebugWriteToStderr(const char* text, void* /*arg*/) {
  // A signal handler may interrupt code that is about to read errno, so the write must not leave a
  // different value behind.
  const int saved_errno = errno;
  absl::raw_logging_internal::AsyncSignalSafeWriteToStderr(text, strlen(text));
  errno = saved_errno;
}

void DebugWriteToFile(const char* text, void* arg) {
  fwrite(text, 1, strlen(text), static_cast<FILE*>(arg));
}

void DebugWriteToString(const char* text, void* arg) {
  static_cast<std::string*>(arg)->append(text);
}

namespace base {

void DebugWriteToStream(const char* text, void* arg) {
  *static_cast<std::ostream*>(arg) << text;
}

}  // namespace base

void DebugStackTraceHook::Register(Hook hook) { g_hook.store(hook); }

DebugStackTraceHook::Hook DebugStackTraceHook::GetHook() {
  return g_hook.load();
}

ABSL_ATTRIBUTE_NOINLINE void DumpStackTrace(int skip, DebugWriter* writer,
                                            void* arg) {
  void* frames[kMaxFrames];
  // A negative skip counts as 0; the added 1 leaves out this function.
  const int depth = CaptureFrames(frames, kMaxFrames, 1 + (skip < 0 ? 0 : skip));
  const bool symbolize = g_symbolize_stacktrace.load(std::memory_order_relaxed);
  for (int i = 0; i < depth; ++i) {
    WriteFrame("    ", frames[i], symbolize, writer, arg);
  }
  CallHook(const_cast<const void* const*>(frames), depth, writer, arg);
}

ABSL_ATTRIBUTE_NOINLINE std::string CurrentStackTrace() {
  std::string result = "Stack trace:\n";
  DumpStackTrace(1, DebugWriteToString, &result);
  return result;
}

void SetSymbolizeStacktrace(bool on) {
  base::FLAGS_symbolize_stacktrace.Set(on);
}

// `stack` must hold at least `depth` entries. Unlike the other stack dumps, this one reads the
// flag itself and does not run the hook.
void DumpPCAndStackTrace(void* pc, const void* const* stack, int depth,
                         DebugWriter* writer, void* arg) {
  if (pc != nullptr) {
    WriteFrame("PC: ", pc, base::FLAGS_symbolize_stacktrace.Get(), writer,
               arg);
  }
  for (int i = 0; i < depth; ++i) {
    WriteFrame("    ", stack[i], base::FLAGS_symbolize_stacktrace.Get(),
               writer, arg);
  }
}

ABSL_ATTRIBUTE_NOINLINE void DumpPCAndStackTraceForSignalHandler(
    void* ucontext, DebugWriter* writer, void* arg) {
  void* pc = absl::debugging_internal::GetProgramCounter(ucontext);
  // One slot in front for the program counter handed to the hook.
  void* frames[kMaxSignalFrames + 1];
  int sizes[kMaxSignalFrames];
  int min_dropped = 0;
  // Fills from frames[1] on, leaving out this function's frame. With all 63 frames found, the
  // program counter in frames[0] makes 64, exactly the array's size.
  const int depth = absl::GetStackFramesWithContext(
      frames + 1, sizes, kMaxSignalFrames, 1, ucontext, &min_dropped);
  absl::debugging_internal::DumpPCAndFrameSizesAndStackTrace(
      pc, frames + 1, sizes, depth, min_dropped,
      g_symbolize_stacktrace.load(std::memory_order_relaxed), writer, arg);
  // Without a program counter the hook gets the array from its second element, so it never sees
  // the unset first one.
  if (pc != nullptr) {
    frames[0] = pc;
    CallHook(const_cast<const void* const*>(frames), depth + 1, writer, arg);
  } else {
    CallHook(const_cast<const void* const*>(frames + 1), depth, writer, arg);
  }
}

void DumpRegisterContext(void* ucontext, DebugWriter* writer, void* arg) {
  if (ucontext == nullptr) return;
  const auto* context = static_cast<const ucontext_t*>(ucontext);
  const char* const* names = RegisterNames();
  writer("--- CPU registers: ---\n", arg);
  char line[250];
  int length = 0;
  line[length++] = ' ';
  line[length] = '\0';
  for (int slot = 0; slot < NGREG; ++slot) {
    if (names[slot] == nullptr) continue;
    char entry[64];
    const unsigned long long value =  // NOLINT(runtime/int)
        static_cast<unsigned long long>(context->uc_mcontext.gregs[slot]);
    int entry_length =
        names[slot][0] != '\0'
            ? snprintf(entry, sizeof(entry), "%s=%llx", names[slot], value)
            : snprintf(entry, sizeof(entry), "%d=%llx", slot, value);
    if (entry_length < 0) continue;
    // The 1 is the separating space, so a line holds at most 79 characters before its newline. A
    // full-width entry such as "rsp=" and 16 digits takes 21 with its space: three bring the
    // length from 1 to 64, and a fourth would give 85, so it starts a new line.
    if (length + entry_length + 1 >= 80) {
      line[length++] = '\n';
      line[length] = '\0';
      writer(line, arg);
      length = 0;
      line[length++] = ' ';
      line[length] = '\0';
    }
    line[length++] = ' ';
    // The extra byte copies the terminator, keeping `line` a valid string after every entry.
    memcpy(line + length, entry, entry_length + 1);
    length += entry_length;
  }
  if (length > 0) {
    line[length++] = '\n';
    line[length] = '\0';
    writer(line, arg);
  }
}

void DumpAddressMap(DebugWriter* writer, void* arg) {
  constexpr int kTextSize = 4346;
  static ProcMapsIterator::Buffer signal_map_buffer;
  static char signal_build[kTextSize];
  static char signal_line[kTextSize];
  // Inside the failure handler the static buffers are used, since the heap may be what broke.
  // Other callers get buffers of their own and so do not share the static ones.
  const bool in_handler = InFailureSignalHandler();
  std::unique_ptr<char[]> own_build, own_line;
  char* build = signal_build;
  char* line = signal_line;
  if (!in_handler) {
    own_build.reset(new char[kTextSize]);
    own_line.reset(new char[kTextSize]);
    build = own_build.get();
    line = own_line.get();
  }
  // The static buffer keeps the prefix of an earlier dump; clearing it makes the first matching
  // file announce its build again.
  build[0] = '\0';
  ProcMapsIterator it(0, in_handler ? &signal_map_buffer : nullptr);
  if (!it.Valid()) return;
  writer("--- Memory map: ---\n", arg);
  const bool all_maps = base::FLAGS_dump_all_maps_on_failure.Get();
  uint64_t start, end, offset;
  int64_t inode;
  char *flags, *filename;
  while (it.Next(&start, &end, &flags, &offset, &inode, &filename)) {
    const char* name = filename;
    if (name[0] == '\0') {
      const void* hint_start = reinterpret_cast<const void*>(start);
      const void* hint_end = reinterpret_cast<const void*>(end);
      uint64_t hint_offset = offset;
      const char* hint_name = nullptr;
      // An unnamed mapping may still hold file contents that were remapped into anonymous memory.
      // If a hint is registered for the range, its bounds, offset and file name replace those of
      // the mapping.
      if (absl::debugging_internal::GetFileMappingHint(
              &hint_start, &hint_end, &hint_offset, &hint_name) &&
          hint_name != nullptr) {
        start = reinterpret_cast<uintptr_t>(hint_start);
        end = reinterpret_cast<uintptr_t>(hint_end);
        offset = hint_offset;
        name = hint_name;
      }
    }
    // Flags look like "r-xp", so index 2 is the execute permission. The name test comes after the
    // hint lookup, which lets hinted mappings through.
    if (!all_maps && (flags[2] != 'x' || name[0] == '\0')) continue;
    const char* marker = strstr(name, "-dbg/");
    if (marker == nullptr) marker = strstr(name, "-opt/");
    if (marker != nullptr) {
      // Cuts just before the slash that ends the marker: "/b/k8-opt/bin/a" gives the prefix
      // "/b/k8-opt" (9 characters), and the file is shown as "$build/bin/a".
      const size_t build_length = marker + 4 - name;
      // The build line is written only when the prefix differs from the last one. Checking for the
      // terminator catches a stored prefix that merely begins with the new one, such as
      // "/b/x-opt-dbg" against "/b/x-opt".
      if (build_length < static_cast<size_t>(kTextSize) &&
          (strncmp(build, name, build_length) != 0 ||
           build[build_length] != '\0')) {
        memcpy(build, name, build_length);
        build[build_length] = '\0';
        snprintf(line, kTextSize, "  build=%s\n", build);
        writer(line, arg);
      }
    }
    const char* shown = marker != nullptr ? marker + 4 : name;
    const char* shown_prefix = marker != nullptr ? "$build" : "";
    if (offset != 0) {
      snprintf(line, kTextSize, "  %08" PRIx64 "-%08" PRIx64 ": %s%s (@%" PRIx64 ")\n",
               start, end, shown_prefix, shown, offset);
    } else {
      snprintf(line, kTextSize, "  %08" PRIx64 "-%08" PRIx64 ": %s%s\n", start,
               end, shown_prefix, shown);
    }
    writer(line, arg);
  }
}

void DumpMallocStats(DebugWriter* writer, void* arg) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const struct mallinfo info = mallinfo();
#pragma GCC diagnostic pop
  char text[1024];
  snprintf(text, sizeof(text),
           "Malloc info:\n"
           " arena:    %10d (non-mmapped space allocated from system)\n"
           " ordblks:  %10d (number of free chunks)\n"
           " smblks:   %10d (number of fastbin blocks)\n"
           " hblks:    %10d (number of mmapped regions)\n"
           " hblkhd:   %10d (space in mmapped regions)\n"
           " usmblks:  %10d (maximum total allocated space)\n"
           " fsmblks:  %10d (space available in freed fastbin blocks)\n"
           " uordblks: %10d (total allocated space)\n"
           " fordblks: %10d (total free space)\n"
           " keepcost: %10d (top-most, releasable (via malloc_trim) space)\n",
           info.arena, info.ordblks, info.smblks, info.hblks, info.hblkhd,
           info.usmblks, info.fsmblks, info.uordblks, info.fordblks,
           info.keepcost);
  writer(text, arg);
}

// Reads the x86-64 register slot, so it builds only for that architecture, like the register table
// above.
uintptr_t GetSP(const void* ucontext) {
  if (ucontext == nullptr) return 0;
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs[REG_RSP]);
}

// Overwrites any earlier capture; only the first `depth` entries are then meaningful, as later
// ones keep their old values. Nothing is symbolized here, and DumpPCAndStackTrace() can print the
// result later.
ABSL_ATTRIBUTE_NOINLINE void SavedStackTrace::CreateCurrent(int skip) {
  depth = CaptureFrames(stack, kMaxDepth, 1 + (skip < 0 ? 0 : skip));
}
