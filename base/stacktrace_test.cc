/*
 * Checks the text produced by the stack trace, register, memory map and malloc dumps, and the
 * frames that SavedStackTrace keeps. A dump usually goes through DebugWriteToString into a local
 * string, which is compared whole or cut up by Lines. Symbolizing, the trace hook and the two
 * flags live outside the tests, so a test that changes one has to put it back. Reading REG_RIP and
 * REG_RSP ties the code to x86-64 Linux.
 */
#include "base/stacktrace.h"

#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/debugging/symbolize.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/procfs_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Drops the empty piece after a final newline, so "a\nb\n" gives two lines and an empty text gives
// none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = absl::StrSplit(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Turns symbolizing off so that frame lines hold bare addresses of a fixed shape. The destructor
// turns it on again and removes the hook even after a failed ASSERT, so later tests start from the
// same state.
class UnsymbolizedTest : public ::testing::Test {
 protected:
  UnsymbolizedTest() { SetSymbolizeStacktrace(false); }
  ~UnsymbolizedTest() override {
    SetSymbolizeStacktrace(true);
    DebugStackTraceHook::Register(nullptr);
  }
};

// Dumps the trace from the innermost of depth + 1 nested calls: a depth of 40 puts 41 Recurse
// frames on the stack, more than the 32 lines a trace may have. Inlining could merge these frames,
// hence the attribute.
ABSL_ATTRIBUTE_NOINLINE int Recurse(int depth, std::string* out) {
  if (depth == 0) {
    DumpStackTrace(0, DebugWriteToString, out);
    return 0;
  }
  const int r = Recurse(depth - 1, out);
  asm volatile("" ::: "memory");  // keep the recursion a real call
  return r + 1;
}

TEST_F(UnsymbolizedTest, FrameLinesArePaddedAddressesAtMost32) {
  const std::string trace = CurrentStackTrace();
  ASSERT_THAT(trace, StartsWith("Stack trace:\n"));
  const std::vector<std::string> lines = Lines(trace.substr(13));
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_THAT(line, MatchesRegex("    @ +0x[0-9a-f]+")) << line;
    // Four blanks, then "@ ", then the address right-aligned in 18 columns, enough for 0x and 16
    // hex digits.
    EXPECT_EQ(line.size(), 4u + 2u + 18u) << line;
  }
  std::string deep;
  Recurse(40, &deep);
  EXPECT_EQ(Lines(deep).size(), 32u);
}

TEST(StacktraceTest, SymbolizedLinesNameTheFunction) {
  std::string out;
  DumpStackTrace(0, DebugWriteToString, &out);
  EXPECT_THAT(out, HasSubstr("SymbolizedLinesNameTheFunction"));
}

// Writes through the writer and arg it receives, so its line lands in the same output as the
// frames; for four frames it reads "hook 4 pc".
void TestHook(const void* const* pcs, int depth, DebugWriter* writer,
              void* arg) {
  writer(absl::StrCat("hook ", depth, " ", pcs[0] != nullptr ? "pc" : "null",
                      "\n").c_str(),
         arg);
}

TEST_F(UnsymbolizedTest, HookOutputFollowsThroughTheSameWriter) {
  DebugStackTraceHook::Register(TestHook);
  EXPECT_EQ(DebugStackTraceHook::GetHook(), &TestHook);
  std::string out;
  DumpStackTrace(0, DebugWriteToString, &out);
  const std::vector<std::string> lines = Lines(out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), absl::StrCat("hook ", lines.size() - 1, " pc"));
}

TEST_F(UnsymbolizedTest, SignalContextVariantHandsTheProgramCounterFirst) {
  // Static, because a lambda converts to a plain function pointer only without captures, and
  // statics need none.
  static const void* first_pc;
  static int hook_depth;
  DebugStackTraceHook::Register(
      [](const void* const* pcs, int depth, DebugWriter*, void*) {
        first_pc = pcs[0];
        hook_depth = depth;
      });
  ucontext_t context;
  ASSERT_EQ(getcontext(&context), 0);
  std::string out;
  DumpPCAndStackTraceForSignalHandler(&context, DebugWriteToString, &out);
  const void* pc = reinterpret_cast<const void*>(context.uc_mcontext.gregs[REG_RIP]);
  EXPECT_EQ(first_pc, pc);
  EXPECT_GE(hook_depth, 1);
  EXPECT_THAT(out, StartsWith("PC: @ "));
}

TEST_F(UnsymbolizedTest, PCAndStackTraceLines) {
  // Made-up addresses make the exact text predictable: 0x10 has four characters and so gets 14
  // blanks of padding in its 18 columns.
  const void* stack[] = {reinterpret_cast<void*>(0x1234),
                         reinterpret_cast<void*>(0xabcdef)};
  std::string out;
  DumpPCAndStackTrace(reinterpret_cast<void*>(0x10), stack, 2,
                      DebugWriteToString, &out);
  EXPECT_EQ(out,
            "PC: @               0x10\n"
            "    @             0x1234\n"
            "    @           0xabcdef\n");
  out.clear();
  // A null program counter drops the "PC:" line, and a depth of 1 leaves out the second address.
  DumpPCAndStackTrace(nullptr, stack, 1, DebugWriteToString, &out);
  EXPECT_EQ(out, "    @             0x1234\n");
}

TEST(StacktraceTest, RegisterLinesStayUnder80ColumnsWithoutTheIP) {
  ucontext_t context;
  ASSERT_EQ(getcontext(&context), 0);
  std::string out;
  DumpRegisterContext(&context, DebugWriteToString, &out);
  const std::vector<std::string> lines = Lines(out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "--- CPU registers: ---");
  std::string all;
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_LT(lines[i].size(), 80u) << lines[i];
    EXPECT_THAT(lines[i], StartsWith(" ")) << lines[i];
    all += lines[i];
  }
  EXPECT_THAT(all, HasSubstr("  r8="));  // two-letter names carry a blank
  EXPECT_THAT(all, HasSubstr(absl::StrCat(
                       " rsp=", absl::Hex(context.uc_mcontext.gregs[REG_RSP]))));
  // Every general register but the instruction pointer.
  EXPECT_EQ(std::count(all.begin(), all.end(), '='), NGREG - 1);
  out.clear();
  DumpRegisterContext(nullptr, DebugWriteToString, &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(GetSP(nullptr), 0u);
  EXPECT_EQ(GetSP(&context),
            static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RSP]));
}

TEST(StacktraceTest, AddressMapNamesEachBuildDirectoryOnce) {
  base::testing::FakeProcfs proc;
  // Covers the cases the dump tells apart: the r--p and rw-p ranges are left out, x-opt is
  // announced once for its two files, the offset 2000 is shown as (@2000), and /usr/lib/c.so keeps
  // its full path.
  proc.Write("/proc/%d/task/%d/maps",
             "1000-2000 r-xp 00000000 08:01 1 /home/u/x-opt/bin/prog\n"
             "2000-3000 r--p 00000000 08:01 1 /home/u/x-opt/bin/prog\n"
             "3000-4000 r-xp 00002000 08:01 2 /home/u/x-opt/lib/a.so\n"
             "4000-5000 r-xp 00000000 08:01 3 /home/u/y-dbg/lib/b.so\n"
             "5000-6000 rw-p 00000000 00:00 0 \n"
             "6000-7000 r-xp 00000000 08:01 4 /usr/lib/c.so\n");
  std::string out;
  DumpAddressMap(DebugWriteToString, &out);
  EXPECT_EQ(out,
            "--- Memory map: ---\n"
            "  build=/home/u/x-opt\n"
            "  00001000-00002000: $build/bin/prog\n"
            "  00003000-00004000: $build/lib/a.so (@2000)\n"
            "  build=/home/u/y-dbg\n"
            "  00004000-00005000: $build/lib/b.so\n"
            "  00006000-00007000: /usr/lib/c.so\n");

  // With the flag on, ranges that are not executable appear too, even the one without a name. It
  // is reset before the checks so that it cannot reach later tests.
  base::FLAGS_dump_all_maps_on_failure.Set(true);
  out.clear();
  DumpAddressMap(DebugWriteToString, &out);
  base::FLAGS_dump_all_maps_on_failure.Set(false);
  EXPECT_THAT(out, HasSubstr("  00002000-00003000: $build/bin/prog\n"));
  EXPECT_THAT(out, HasSubstr("  00005000-00006000: \n"));
}

TEST(StacktraceTest, UnreadableMapPrintsNothing) {
  base::FLAGS_procfs_prefix.Set("/nonexistent-procfs-root");
  std::string out;
  DumpAddressMap(DebugWriteToString, &out);
  base::FLAGS_procfs_prefix.Set("");
  EXPECT_EQ(out, "");
}

TEST(StacktraceTest, MallocStatsAndWriters) {
  std::ostringstream stream;
  DumpMallocStats(base::DebugWriteToStream, &stream);
  const std::vector<std::string> lines = Lines(stream.str());
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Malloc info:");
  EXPECT_THAT(lines[1], MatchesRegex(" arena: +[0-9]+ \\(non-mmapped space "
                                     "allocated from system\\)"));
  EXPECT_THAT(lines[10], StartsWith(" keepcost: "));

  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  DebugWriteToFile("one\n", file);
  DebugWriteToFile("two", file);
  rewind(file);
  char buf[16] = {0};
  // Four characters of "one\n" and three of "two" make 7; reading at most 15 into the zeroed
  // buffer leaves it terminated.
  EXPECT_EQ(fread(buf, 1, sizeof(buf) - 1, file), 7u);
  EXPECT_STREQ(buf, "one\ntwo");
  fclose(file);

  ::testing::internal::CaptureStderr();
  // The writer has to leave errno as it found it, so a value is planted here and checked
  // afterwards.
  errno = 33;
  DebugWriteToStderr("to stderr\n", nullptr);
  EXPECT_EQ(errno, 33);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
}

// Has depth + 1 frames of its own live when CreateCurrent runs. The barrier is work left after the
// call, so the call cannot become a jump that reuses the frame.
ABSL_ATTRIBUTE_NOINLINE void SaveDeep(int depth, SavedStackTrace* saved) {
  if (depth == 0) {
    saved->CreateCurrent(0);
    return;
  }
  SaveDeep(depth - 1, saved);
  asm volatile("" ::: "memory");
}

TEST(StacktraceTest, SavedStackTraceKeeps32Frames) {
  SavedStackTrace shallow;
  SaveDeep(0, &shallow);
  ASSERT_GE(shallow.depth, 2);
  // The first frame is inside SaveDeep, the caller of CreateCurrent.
  char name[256];
  SavedStackTrace deep;
  SaveDeep(40, &deep);
  EXPECT_EQ(deep.depth, 32);
  for (int i = 0; i < deep.depth; ++i) EXPECT_NE(deep.stack[i], nullptr);
  // Saved entries are return addresses, which can lie just past a function whose last instruction
  // is a call; one byte back is inside the call itself.
  ASSERT_TRUE(absl::Symbolize(static_cast<char*>(deep.stack[0]) - 1, name,
                              sizeof(name)));
  EXPECT_THAT(std::string(name), HasSubstr("SaveDeep"));
}

}  // namespace
