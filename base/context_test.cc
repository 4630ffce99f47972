/*
 * Checks ownership, inheritance and restoring of contexts, trace contexts and tracers, and then
 * the ktrace 16-bit codes and the mutex profile calls. The helper classes report their own
 * destruction, through a counter or a log, so a test can tell exactly when the last reference went
 * away. Tests that touch thread-local state run their body on a new thread, which starts with none
 * and leaves none behind. The reference counts expected along the way show which operations share
 * an object and which hand it over.
 */
#include "base/context.h"

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/ktrace.h"
#include "base/trace_context.h"
#include "base/walltime.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using base::Context;
using base::SecurityAccess;

// Adds one to the caller's int when destroyed, so 0 means still alive, 1 means freed once, and 2
// would expose a double delete. The int must outlive the object.
class CountedSecurity : public security::context::SecurityContext {
 public:
  explicit CountedSecurity(int* deleted) : deleted_(deleted) {}
  ~CountedSecurity() override { ++*deleted_; }

 private:
  int* deleted_;
};

// Records what the base class asks of it.
class RecordingTracer : public base::Tracer {
 public:
  // The log is borrowed and must outlive the tracer, because the destructor writes its last entry
  // there.
  explicit RecordingTracer(std::vector<std::string>* log) : log_(log) {}
  ~RecordingTracer() override { log_->push_back("deleted"); }
  std::string name() const override { return "recording"; }
  void Annotate(absl::string_view text) override {
    log_->push_back(std::string(text));
  }
  void Stop() override { log_->push_back("stop"); }
  void Close() override {
    log_->push_back("close");
    // The end stamp tells the base class that the tracer has finished. Leaving it out lets a test
    // check that the last release copes with a close that does not finish.
    if (ends_on_close_) set_end_cycletime(42);
  }
  void set_ends_on_close(bool on) { ends_on_close_ = on; }
  // Marks the tracer as finished without Stop or Close, so neither shows up in the log.
  void End() { set_end_cycletime(1); }

 private:
  std::vector<std::string>* log_;
  bool ends_on_close_ = true;
};

// Joins before returning, so the body may capture the caller's locals by reference. An ASSERT
// inside the body returns from the body only, not from the test.
template <typename F>
void OnFreshThread(F body) {
  std::thread t(body);
  t.join();
}

TEST(ContextTest, EmptyContextTouchesNoThreadState) {
  OnFreshThread([] {
    {
      // Argument 0 builds an empty context; the tests below pass 1 to inherit from the current
      // thread.
      Context empty(0);
      EXPECT_EQ(empty.security(), nullptr);
      EXPECT_EQ(empty.deadline(), absl::InfiniteFuture());
      EXPECT_EQ(empty.trace_context().tracer(), nullptr);
      EXPECT_EQ(empty.trace_context().rpc_id(), 0u);
      EXPECT_EQ(empty.trace_context().mask(), 0u);
    }
    // Checked after the empty context is destroyed, so neither its constructor nor its destructor
    // may create the thread's trace context.
    EXPECT_EQ(base::CurrentThreadStatus(), nullptr);
    EXPECT_EQ(TraceContext::CurrentNoAlloc(), nullptr);
    // Setting a status does create the thread's trace context, which shows that the null seen
    // above was not just what CurrentNoAlloc gives on this thread.
    base::SetCurrentThreadStatus("working");
    EXPECT_STREQ(base::CurrentThreadStatus(), "working");
    EXPECT_NE(TraceContext::CurrentNoAlloc(), nullptr);
  });
}

TEST(ContextTest, InheritedSecurityLivesUntilTheLastContext) {
  OnFreshThread([] {
    int deleted = 0;
    base::RefcountedSecurity* ref =
        SecurityAccess::RefSecurity(new CountedSecurity(&deleted));
    // The swap puts the new reference into the thread and returns the old one, which is null on a
    // fresh thread.
    SecurityAccess::SwapCurrentSecurity(&ref);
    ASSERT_EQ(ref, nullptr);
    auto* inherited = new Context(1);
    // Take the thread's own reference back out and drop it.
    SecurityAccess::SwapCurrentSecurity(&ref);
    // From here the inheriting context holds the only reference. If it had merely borrowed the
    // thread's, the object would be deleted now and the counter would read 1.
    SecurityAccess::UnrefSecurity(ref);
    EXPECT_EQ(deleted, 0);
    ASSERT_NE(inherited->security(), nullptr);
    auto* copy = new Context(*inherited);
    EXPECT_EQ(copy->security(), inherited->security());
    // One reference for each of the two contexts; copying shares the security object rather than
    // cloning it.
    EXPECT_EQ(SecurityAccess::GetSecurity(*copy)->RefCountForTesting(), 2);
    // The original goes first, to show that the copy keeps the object alive by itself.
    delete inherited;
    EXPECT_EQ(deleted, 0);
    delete copy;
    EXPECT_EQ(deleted, 1);
  });
}

// Follows one tracer and one security object through move, swap and copy. The counts must stay at
// 1 until the copy assignment, which is the first step that really shares them.
TEST(ContextTest, MoveRestoreAndSwapHandOverWithoutCounting) {
  int deleted = 0;
  std::vector<std::string> log;
  auto* tracer = new RecordingTracer(&log);
  const absl::Time deadline = absl::FromUnixSeconds(100);
  {
    // The arguments are rpc id 7, parent id 8, global id 9 and mask 0x800. The checks below
    // recognise the trace by 7 and 9.
    TraceContext trace(7, 8, 9, 0x800);
    trace.ReplaceTracer(tracer);
    Context source(&trace, SecurityAccess::RefSecurity(new CountedSecurity(&deleted)),
                   deadline);
    // Drops the trace's own reference, so that the count of 1 that follows belongs to the source
    // context alone.
    trace.Reset();
    EXPECT_EQ(tracer->RefCountForTesting(), 1);

    Context moved(std::move(source));
    // The moved-from context is read on purpose: it must be left empty, or its destructor would
    // release the references a second time.
    EXPECT_EQ(source.security(), nullptr);
    EXPECT_EQ(source.trace_context().tracer(), nullptr);
    EXPECT_EQ(moved.trace_context().tracer(), tracer);
    EXPECT_EQ(moved.trace_context().rpc_id(), 7u);
    EXPECT_EQ(moved.deadline(), deadline);
    EXPECT_EQ(tracer->RefCountForTesting(), 1);

    Context other(0);
    // Afterwards the empty context holds everything and the moved one is back to the empty
    // defaults, including an infinite deadline.
    other.Swap(&moved);
    EXPECT_EQ(other.trace_context().global_id(), 9u);
    EXPECT_EQ(moved.trace_context().tracer(), nullptr);
    EXPECT_EQ(moved.deadline(), absl::InfiniteFuture());
    EXPECT_EQ(SecurityAccess::GetSecurity(other)->RefCountForTesting(), 1);

    Context assigned(0);
    assigned = other;
    // A copy adds a reference where the move and the swap did not: one for other and one for
    // assigned.
    EXPECT_EQ(tracer->RefCountForTesting(), 2);
    EXPECT_EQ(SecurityAccess::GetSecurity(other)->RefCountForTesting(), 2);
    // Releasing the old value before taking the new one would be dangerous if both were the same
    // object; the count must stay at 2.
    assigned = assigned;  // Self-assignment changes nothing.
    EXPECT_EQ(tracer->RefCountForTesting(), 2);
    EXPECT_TRUE(log.empty());
  }
  // Both holders died with the scope above, yet each object is destroyed exactly once.
  EXPECT_EQ(deleted, 1);
  EXPECT_THAT(log, testing::ElementsAre("stop", "close", "deleted"));
}

TEST(ContextTest, BuilderTakesWhatIsSetAndTheRestFromItsBase) {
  OnFreshThread([] {
    int deleted = 0;
    const absl::Time deadline = absl::FromUnixSeconds(5);
    const TraceContext base_trace(1, 2, 3, 0);
    Context base_context(&base_trace,
                         SecurityAccess::RefSecurity(new CountedSecurity(&deleted)),
                         deadline);
    {
      // Nothing was set on this builder, so all three parts must come from the base context.
      Context plain = base::ContextBuilder(base_context).BuildValue();
      EXPECT_EQ(plain.security(), base_context.security());
      EXPECT_EQ(plain.deadline(), deadline);
      EXPECT_EQ(plain.trace_context().rpc_id(), 1u);
    }
    // Declared before the builder and the built context, so the counter is still there when the
    // adopted object is destroyed.
    int adopted_deleted = 0;
    auto* adopted = new CountedSecurity(&adopted_deleted);
    TraceContext other_trace(4, 5, 6, 0);
    base::ContextBuilder builder(base_context);
    builder.adopt_security_context(adopted)
        .set_trace_context(other_trace)
        .set_deadline(absl::FromUnixSeconds(1));
    std::unique_ptr<Context> built = builder.Build();
    EXPECT_EQ(built->security(), adopted);
    EXPECT_EQ(built->trace_context().rpc_id(), 4u);
    EXPECT_EQ(built->deadline(), absl::FromUnixSeconds(1));
    // The builder is still in scope here, so a count of 1 proves that Build handed its reference
    // over instead of keeping one.
    built.reset();
    EXPECT_EQ(adopted_deleted, 1);
    // An adopted null gives a reference around null.
    base::ContextBuilder null_builder(base_context);
    Context null_security = null_builder.adopt_security_context(nullptr).BuildValue();
    // The reference exists although it wraps null. That makes an explicit null differ from an
    // unset value, which would have brought in the base's security object.
    EXPECT_NE(SecurityAccess::GetSecurity(null_security), nullptr);
    EXPECT_EQ(null_security.security(), nullptr);
    // The base's security object survived all the builders and contexts made from it.
    EXPECT_EQ(deleted, 0);
  });
}

TEST(ContextTest, ScopesInstallAndRestore) {
  OnFreshThread([] {
    // The pointer is fetched once and reused, so the checks also show that WithDeadline changes
    // the current context in place.
    Context* current = base::CurrentContext();
    EXPECT_EQ(current->deadline(), absl::InfiniteFuture());
    const absl::Time soon = absl::FromUnixSeconds(1000);
    {
      base::WithDeadline first(soon);
      EXPECT_EQ(current->deadline(), soon);
      {
        // A nested scope can only tighten the deadline: one second later than the outer one has no
        // effect.
        base::WithDeadline later(soon + absl::Seconds(1));
        EXPECT_EQ(current->deadline(), soon);
      }
      EXPECT_EQ(current->deadline(), soon);
      {
        // One second earlier does take effect, and leaving the scope must bring back the outer
        // deadline, not the infinite one.
        base::WithDeadline earlier(soon - absl::Seconds(1));
        EXPECT_EQ(current->deadline(), soon - absl::Seconds(1));
      }
      EXPECT_EQ(current->deadline(), soon);
    }
    EXPECT_EQ(current->deadline(), absl::InfiniteFuture());

    {
      base::WithThreadStatus status("busy");
      EXPECT_STREQ(base::CurrentThreadStatus(), "busy");
    }
    EXPECT_EQ(base::CurrentThreadStatus(), nullptr);

    TraceContext trace(11, 0, 0, 0);
    Context installed(&trace, nullptr, soon);
    {
      base::WithContext scope(installed);
      EXPECT_EQ(base::CurrentContext()->trace_context().rpc_id(), 11u);
      EXPECT_EQ(base::CurrentContext()->deadline(), soon);
      // Inheriting copies what the scope installed, so the trace's rpc id 11 shows up here too.
      Context inherited(1);
      EXPECT_EQ(inherited.trace_context().rpc_id(), 11u);
    }
    EXPECT_EQ(base::CurrentContext()->trace_context().rpc_id(), 0u);
    EXPECT_EQ(base::CurrentContext()->deadline(), absl::InfiniteFuture());

    // A process-wide switch, set before the first handle exists and put back at the end so that
    // other tests see the default.
    CensusHandle::g_census_use_reference_counting_ = true;
    auto* entry = new CensusHandle::EntryBase;
    {
      CensusHandle handle(entry);
      {
        base::WithCensusHandle scope(handle);
        EXPECT_EQ(base::CensusAccess::GetCurrentHandle()->entry(), entry);
        // One reference is held by the handle and one by the thread's current handle.
        EXPECT_EQ(entry->RefCountForTesting(), 2);
        // The move passes the handle's reference on, so the count stays at 2 and the source is
        // left without an entry.
        CensusHandle moved(std::move(handle));
        EXPECT_EQ(handle.entry(), nullptr);
        handle = moved;
        // The copy back adds the third: the current handle, moved and handle.
        EXPECT_EQ(entry->RefCountForTesting(), 3);
      }
      EXPECT_EQ(base::CensusAccess::GetCurrentHandle()->entry(), nullptr);
      // Leaving the scope released the current handle's reference and that of moved, so only the
      // outer handle is left.
      EXPECT_EQ(entry->RefCountForTesting(), 1);
    }
    CensusHandle::g_census_use_reference_counting_ = false;
  });
}

TEST(ContextTest, BackgroundContextIsOneEmptyContext) {
  const Context* background = &base::BackgroundContext();
  // The same address on a second call shows that the context is shared, not built per call.
  EXPECT_EQ(background, &base::BackgroundContext());
  EXPECT_EQ(background->deadline(), absl::InfiniteFuture());
  EXPECT_EQ(background->security(), nullptr);
}

TEST(TraceContextTest, MasksFollowTheAttachedTracer) {
  std::vector<std::string> log;
  auto* tracer = new RecordingTracer(&log);
  TraceContext trace(1, 2, 3, 0x800);
  trace.AdoptTracer(tracer);
  // Attaching copies the ids and the mask into the tracer.
  EXPECT_EQ(tracer->rpc_id(), 1u);
  EXPECT_EQ(tracer->global_id(), 3u);
  EXPECT_EQ(tracer->mask(), 0x800u);
  // The second argument selects the bits to change and the first gives their new values. 0x800
  // with bits 0x801 cleared is 0, and setting 0x1 gives 0x1. The tracer's mask must follow.
  trace.UpdateMask(0x1, 0x801);
  EXPECT_EQ(trace.mask(), 0x1u);
  EXPECT_EQ(trace.TracerMask(), 0x1u);
  EXPECT_TRUE(tracer->IsInteresting());
  trace.SetTraceLevel(1);
  // Level 1 replaces the earlier 0x1 with 0x800, and level 2 sets both bits, 0x801.
  EXPECT_EQ(trace.mask(), 0x800u);
  trace.SetTraceLevel(2);
  EXPECT_EQ(trace.mask(), 0x801u);
  // Setting an id drops the tracer and keeps its mask.
  trace.set_rpc_id(99);
  EXPECT_EQ(trace.tracer(), nullptr);
  EXPECT_EQ(trace.mask(), 0x801u);
  EXPECT_EQ(trace.rpc_id(), 99u);
  // The trace held the last reference, so dropping the tracer also stops, closes and deletes it.
  EXPECT_THAT(log, testing::ElementsAre("stop", "close", "deleted"));

  TraceContext plain(0);
  // With no tracer attached, the mask kept in the trace context itself is updated by the same
  // rule.
  plain.UpdateMask(0x1, 0x801);
  EXPECT_EQ(plain.mask(), 0x1u);
}

TEST(TraceContextTest, DebugStringsArePaddedAndCut) {
  TraceContext trace(0x1234, 0xabcdef0123456789u, 0, 0x801);
  // The ids are padded to 16 hex digits and the mask to 8.
  EXPECT_EQ(trace.DebugString(),
            "[rpc_id: 0x0000000000001234, parent_rpc_id: 0xabcdef0123456789, "
            "global_id: 0x0000000000000000, mask: 0x00000801]");
  char small[12];
  // Filled with a non-zero byte so that a missing terminator would be noticed. Twelve bytes leave
  // room for 11 characters and the NUL.
  memset(small, 'x', sizeof(small));
  trace.SignalSafeDebugString(small, sizeof(small));
  EXPECT_STREQ(small, "[rpc_id: 0x");
}

TEST(TracerTest, LastReleaseStopsClosesOrDeletes) {
  std::vector<std::string> log;
  {
    auto* ended = new RecordingTracer(&log);
    ended->End();
    // A new tracer starts without references, so this Ref and the Unref after it make up its whole
    // counted life.
    ended->Ref();
    ended->Unref();  // Ended already: deleted at once.
    EXPECT_THAT(log, testing::ElementsAre("deleted"));
  }
  log.clear();
  {
    auto* running = new RecordingTracer(&log);
    running->Ref();
    running->Ref();
    running->Unref();
    // Two references were taken and one released, so nothing may have happened yet.
    EXPECT_TRUE(log.empty());
    running->Unref();  // Stopped and closed, which ends it; then deleted.
    EXPECT_THAT(log, testing::ElementsAre("stop", "close", "deleted"));
  }
  log.clear();
  {
    // A tracer whose close leaves no end stamp still goes away once.
    auto* lazy = new RecordingTracer(&log);
    // Without an end stamp after Close, the release must neither leak the tracer nor delete it
    // twice.
    lazy->set_ends_on_close(false);
    lazy->Ref();
    lazy->Unref();
    EXPECT_THAT(log, testing::ElementsAre("stop", "close", "deleted"));
  }
  // Lives on the stack and is never referenced, so no release tries to delete it. It is declared
  // after the log and so is destroyed before it.
  RecordingTracer timed(&log);
  timed.set_start_cycletime(1000);
  const double cps = WallTime_CPS();
  // One second's worth of cycles after the start stamp, so the elapsed time should be 1.0. Had the
  // later stamp of 5 counted, it would be negative.
  timed.set_stop_cycletime(1000 + static_cast<int64_t>(cps));
  timed.set_stop_cycletime(5);  // Only the first stop stamp counts.
  EXPECT_NEAR(timed.ElapsedSeconds(), 1.0, 1e-6);
}

TEST(TracerDeathTest, DeletingAReferencedTracerDies) {
  // The statement runs in a child process, so the abort does not end the test program. The text is
  // matched against the child's stderr.
  EXPECT_DEATH(
      {
        std::vector<std::string> log;
        auto* tracer = new RecordingTracer(&log);
        tracer->Ref();
        delete tracer;
      },
      "Deleting a Tracer with a non-zero refcount");
}

TEST(NoopTracerTest, SharedAndNeverDeleted) {
  base::Tracer* noop = base::GetNoopTracer();
  EXPECT_EQ(noop, TraceContext::GetNoopTracer());
  EXPECT_EQ(noop->name(), "");
  EXPECT_FALSE(noop->IsInteresting());
  // The noop tracer is shared by the whole process, so its count is compared with this starting
  // value, not with a fixed number.
  const int32_t refs = noop->RefCountForTesting();
  {
    TraceContext a(0), b(0);
    a.AdoptTracer(noop);
    b.ReplaceTracer(noop);
  }
  // Neither attaching nor detaching may change the balance, or repeated use would bring the count
  // down to zero and delete the shared object.
  EXPECT_EQ(noop->RefCountForTesting(), refs);
  EXPECT_GT(refs, 0);
}

// Keeps only the latest entry, as one string that a test can compare.
class StringSink : public base::TraceEntrySink {
 public:
  void Emit(int kind, int64_t time, absl::string_view text) override {
    seen = absl::StrCat(kind, "@", time, ":", text);
  }
  std::string seen;
};

TEST(TraceEntrySinkTest, EmitLazyFillsThenEmits) {
  StringSink sink;
  int arg = 5;
  // The lambda captures nothing and gets its input through the void pointer, so arg must stay
  // alive during the call.
  sink.EmitLazy(2, 77, [](void* a, std::string* text) {
    *text = absl::StrCat("n=", *static_cast<int*>(a));
  }, &arg);
  EXPECT_EQ(sink.seen, "2@77:n=5");
}

TEST(KtraceTest, SizeCodes) {
  struct Case {
    uint32_t size;
    // Sizes below 0x6000 are their own code. For larger ones the expected codes hold the top bit's
    // position in five bits, the three bits after it, and the size's low byte. 0x6000 has its top
    // bit at 14, followed by 100, and low byte 0, which gives 0x7400.
    uint16_t code;
  } cases[] = {{0, 0}, {0x5FFF, 0x5FFF}, {0x6000, 0x7400},
               {0xFFFFFFFF, 0xFFFF}, {0x80000001, 0xF801}};
  for (const Case& c : cases) {
    EXPECT_EQ(base::ktrace::PackSizeTo16(c.size), c.code) << c.size;
  }
  EXPECT_EQ(base::ktrace::UnPackSizeFrom16(0x7400), 0x6000u);
  // Every size in the direct range must survive the round trip exactly.
  for (uint32_t s = 0; s < 0x6000; ++s) {
    ASSERT_EQ(base::ktrace::UnPackSizeFrom16(base::ktrace::PackSizeTo16(s)), s);
  }
  // A 64-bit counter lets the tripling pass 0xFFFFFFFF and end the loop instead of wrapping round.
  for (uint64_t s = 0x6000; s <= 0xFFFFFFFFu; s = s * 3 + 7) {
    const uint32_t size = static_cast<uint32_t>(s);
    const uint32_t back =
        base::ktrace::UnPackSizeFrom16(base::ktrace::PackSizeTo16(size));
    // The position of the highest set bit. It is at least 14 here, so the shift by e - 3 is never
    // negative. For 0x6000 the shift is 11 and leaves 12, binary 1100.
    const int e = 31 - __builtin_clz(size);
    EXPECT_EQ(back >> (e - 3), size >> (e - 3)) << size;  // Leading four bits.
    EXPECT_EQ(back & 0xFF, size & 0xFF) << size;
  }
  // Only the low 16 bits of the id are kept.
  EXPECT_EQ(base::ktrace::PackRpcidTo16(0x123456789ABCDEFull), 0xCDEF);
}

TEST(KtraceTest, NamesAreAnnouncedOnce) {
  FLAGS_rpc_add_ktrace_clear_once = true;  // Forget earlier announcements.
  EXPECT_EQ(base::ktrace::PackNameTo16(""), 0);
  testing::internal::CaptureStderr();
  const uint16_t code = base::ktrace::PackNameTo16("calculator");
  std::string first = testing::internal::GetCapturedStderr();
  EXPECT_THAT(first, testing::HasSubstr(absl::StrCat("PackNameTo16 ", code,
                                                     ";calculator\n")));
  testing::internal::CaptureStderr();
  EXPECT_EQ(base::ktrace::PackNameTo16("calculator"), code);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // In this mode a new name is recorded without an announcement line; only the mode's own line
  // appears. The flag clears itself after one use.
  FLAGS_rpc_add_ktrace_set_once = true;
  testing::internal::CaptureStderr();
  base::ktrace::PackNameTo16("never announced");
  const std::string set_once = testing::internal::GetCapturedStderr();
  EXPECT_THAT(set_once, testing::StartsWith("PackNameTo16=set once\n"));
  EXPECT_THAT(set_once, testing::Not(testing::HasSubstr("PackNameTo16 ")));
  EXPECT_FALSE(FLAGS_rpc_add_ktrace_set_once);

  FLAGS_rpc_add_ktrace_clear_once = true;
  testing::internal::CaptureStderr();
  // Clearing makes the name be announced again but does not change its code.
  EXPECT_EQ(base::ktrace::PackNameTo16("calculator"), code);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("PackNameTo16=clear once\nPackNameTo16 "));
}

TEST(MutexProfileTest, RecordsNothing) {
  base::SubmitMutexProfileData(5);
  base::SampledTraceMutex("mu", nullptr, 5);
  // Arbitrary non-zero values, so that a write to either output would be seen.
  int64_t a = 3, b = 4;
  EXPECT_FALSE(base::GetMutexProfile(&a, &b));
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
}

}  // namespace
