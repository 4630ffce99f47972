#include "base/stacktrace.h"

#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "absl/base/attributes.h"
#include "absl/debugging/symbolize.h"

namespace {

constexpr int kMaxFrames = 32;
std::atomic<bool> g_symbolize_stacktrace{true};

void WriteFrame(const char* prefix, void* pc, bool symbolize,
                DebugWriter* writer, void* arg) {
  constexpr int kWidth = 2 + 2 * static_cast<int>(sizeof(void*));
  if (symbolize) {
    char symbol[1024];
    const char* name = "(unknown)";
    // The return address points after the call; its symbol is the caller's.
    if (absl::Symbolize(static_cast<char*>(pc) - 1, symbol, sizeof(symbol)) ||
        absl::Symbolize(pc, symbol, sizeof(symbol))) {
      name = symbol;
    }
    char line[1024];
    std::snprintf(line, sizeof(line), "%s@ %*p  %s\n", prefix, kWidth, pc,
                  name);
    writer(line, arg);
  } else {
    char line[100];
    std::snprintf(line, sizeof(line), "%s@ %*p\n", prefix, kWidth, pc);
    writer(line, arg);
  }
}

}  // namespace

void DebugWriteToString(const char* text, void* arg) {
  static_cast<std::string*>(arg)->append(text);
}

ABSL_ATTRIBUTE_NOINLINE void DumpStackTrace(int skip, DebugWriter* writer,
                                            void* arg) {
  // The unwinder works from the unwind tables, so frames are found without
  // frame pointers; its first frame is this function.
  void* frames[kMaxFrames + 1 + 8];
  const int wanted = kMaxFrames + 1 + (skip > 8 ? 8 : (skip < 0 ? 0 : skip));
  const int captured = backtrace(frames, wanted);
  const int first = 1 + (skip < 0 ? 0 : skip);
  const bool symbolize = g_symbolize_stacktrace.load(std::memory_order_relaxed);
  for (int i = first; i < captured && i < first + kMaxFrames; ++i) {
    WriteFrame("    ", frames[i], symbolize, writer, arg);
  }
}

ABSL_ATTRIBUTE_NOINLINE std::string CurrentStackTrace() {
  std::string result = "Stack trace:\n";
  DumpStackTrace(1, DebugWriteToString, &result);
  return result;
}

void SetSymbolizeStacktrace(bool on) {
  g_symbolize_stacktrace.store(on, std::memory_order_relaxed);
}
