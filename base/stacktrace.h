#ifndef BASE_STACKTRACE_H_
#define BASE_STACKTRACE_H_

#include <string>

// Receives the text of a stack dump, one whole line per call.
using DebugWriter = void(const char* text, void* arg);

// Appends `text` to the std::string that `arg` points to.
void DebugWriteToString(const char* text, void* arg);

// Writes up to 32 frames of the calling thread's stack, leaving out `skip`
// frames beyond this function itself: one line per frame, "    @ " and the
// address, followed by the symbol when symbolisation is on.
void DumpStackTrace(int skip, DebugWriter* writer, void* arg);

// "Stack trace:\n" followed by the frames from the caller on.
std::string CurrentStackTrace();

// Turns symbol names in frame lines on (the default) or off.
void SetSymbolizeStacktrace(bool on);

#endif  // BASE_STACKTRACE_H_
