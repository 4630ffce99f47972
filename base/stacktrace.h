#ifndef BASE_STACKTRACE_H_
#define BASE_STACKTRACE_H_

// Stack traces, signal contexts, registers, the memory map and allocator
// statistics as text. Every routine hands its output, one whole line per
// call, to a debug writer. The dumps meant for a failure-signal handler
// (DumpStackTrace, DumpPCAndStackTraceForSignalHandler, DumpRegisterContext,
// and DumpAddressMap while the failure handler runs) allocate nothing.

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "base/runtime_flag.h"

// Receives the text of a dump, one whole line per call.
using DebugWriter = void(const char* text, void* arg);

// Writers: standard error through a signal-safe write (errno kept), a
// FILE* (fwrite), and a std::string (appended).
void DebugWriteToStderr(const char* text, void* arg);
void DebugWriteToFile(const char* text, void* arg);
void DebugWriteToString(const char* text, void* arg);

namespace base {

// `arg` is a std::ostream*.
void DebugWriteToStream(const char* text, void* arg);

// Frames are printed with symbol names.
extern RuntimeFlag<bool> FLAGS_symbolize_stacktrace;
// The memory-map dump lists every mapping, not only executable files.
extern RuntimeFlag<bool> FLAGS_dump_all_maps_on_failure;
// Kept for the embedding process; no dump here consults it.
extern RuntimeFlag<bool> FLAGS_skip_address_map;

}  // namespace base

// One process-wide function that follows every stack dump, writing through
// the dump's writer (for instance a link to an external symbolizer).
class DebugStackTraceHook {
 public:
  using Hook = void (*)(const void* const* pcs, int depth, DebugWriter* writer,
                        void* writer_arg);
  // Replaces the hook (null removes it); last caller wins.
  static void Register(Hook hook);
  static Hook GetHook();
};

// Writes up to 32 frames of the calling thread's stack, leaving out `skip`
// frames beyond this function itself: one line per frame, "    @ " and the
// address, followed by the symbol when symbolisation is on; then the hook.
void DumpStackTrace(int skip, DebugWriter* writer, void* arg);

// "Stack trace:\n" followed by the frames from the caller on.
std::string CurrentStackTrace();

// Turns symbol names in frame lines on (the default) or off.
void SetSymbolizeStacktrace(bool on);

// A "PC: " line for `pc` when it is non-null, then one line per frame.
void DumpPCAndStackTrace(void* pc, const void* const* stack, int depth,
                         DebugWriter* writer, void* arg);

// The program counter and up to 63 frames of a signal context, with frame
// sizes; then the hook, given the program counter as its first frame.
void DumpPCAndStackTraceForSignalHandler(void* ucontext, DebugWriter* writer,
                                         void* arg);

// "--- CPU registers: ---" and the general registers of a signal context,
// several to a line, every line under 80 columns. Nothing for null.
void DumpRegisterContext(void* ucontext, DebugWriter* writer, void* arg);

// "--- Memory map: ---" and the executable file mappings of the process
// (every mapping with FLAGS_dump_all_maps_on_failure); nothing when the map
// cannot be read.
void DumpAddressMap(DebugWriter* writer, void* arg);

// The allocator's mallinfo() fields as one text.
void DumpMallocStats(DebugWriter* writer, void* arg);

// The saved stack pointer of a signal context; 0 for null.
uintptr_t GetSP(const void* ucontext);

struct SavedStackTrace {
  static constexpr int kMaxDepth = 32;
  // Captures the current stack, leaving out `skip` frames beyond itself.
  void CreateCurrent(int skip);

  int32_t depth = 0;
  void* stack[kMaxDepth] = {};
};

#endif  // BASE_STACKTRACE_H_
