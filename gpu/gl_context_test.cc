/*
 * Exercises context creation, job running and sync points against real EGL and GL. Creation tests
 * copy the platform's entry-point table, point some entries at static functions steered by shared
 * flags, and install the copy for a scope, which forces failures a working driver would not give.
 * The flags outlive a test, so they are reset before each case. The job and sync tests drive live
 * contexts and establish order through notifications, atomics and the count of finishes. Tests
 * that need a display skip themselves without one, and one test runs only on the surfaceless
 * platform.
 */
#include "gpu/gl_context.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/notification.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Real GL needs a display (a virtual X server) or the surfaceless platform.
bool HaveDisplay() {
  // An exported but empty variable counts as no display; the first character is read only after
  // the null check.
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// A macro and not a function, because GTEST_SKIP() returns from the function it is expanded in.
// Used in SetUp(), it makes gtest leave out the test body as well.
#define REQUIRE_DISPLAY() \
  if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run"

TEST(GlContextTest, ParseGlVersionTable) {
  struct Case {
    const char* text;
    bool ok;
    int major;
    int minor;
  } cases[] = {
      {"OpenGL ES 2.0 Mesa 22.3.6", true, 2, 0},
      {"OpenGL ES 3.2 Mesa", true, 3, 2},
      {"12.34", true, 12, 34},
      {"3.1.4 vendor", true, 3, 1},
      {"x3.1", true, 3, 1},
      {"no dot here", false, 0, 0},
      {".5", false, 0, 0},
      {"OpenGL ES a.0", false, 0, 0},
      {"OpenGL ES 3.", false, 0, 0},
      {"OpenGL ES 3.x", false, 0, 0},
  };
  for (const Case& c : cases) {
    GLint major = -1;
    GLint minor = -1;
    EXPECT_EQ(GlContext::ParseGlVersion(c.text, &major, &minor), c.ok)
        << c.text;
    // The outputs are compared on success only, so the table sets no rule for what a failed parse
    // leaves in them.
    if (c.ok) {
      EXPECT_EQ(major, c.major) << c.text;
      EXPECT_EQ(minor, c.minor) << c.text;
    }
  }
}

// ---- Creation and its failures through the entry-point table ----

struct Fakes {
  // The flags are static because the replacement functions take only the EGL or GL arguments and
  // have no object to read them from.
  static inline int es3_configs = 1;   // configs reported for ES 3
  static inline int all_configs = 1;   // configs reported for any request
  static inline bool choose_fails = false;
  static inline bool major_query_fails = false;
  static inline bool error_pending = false;
  // Null means that the real driver's string is passed through; the same holds for `extensions`.
  static inline const char* version = nullptr;
  static inline const char* extensions = nullptr;

  static void Reset() {
    es3_configs = 1;
    all_configs = 1;
    choose_fails = false;
    major_query_fails = false;
    error_pending = false;
    version = nullptr;
    extensions = nullptr;
  }
  static EGLDisplay NoDisplay(EGLNativeDisplayType) { return EGL_NO_DISPLAY; }
  static EGLBoolean FailInitialize(EGLDisplay, EGLint*, EGLint*) {
    return EGL_FALSE;
  }
  // Makes the real call first, so that `c` and the result are genuine, then may overwrite the
  // count alone. This gives two distinct failures: EGL_FALSE, and success with zero matches. The
  // ES 3 test reads attr[1], the value of the first attribute pair, so it depends on the caller
  // listing the renderable type first.
  static EGLBoolean ChooseConfig(EGLDisplay d, const EGLint* attr,
                                 EGLConfig* c, EGLint n, EGLint* found) {
    if (choose_fails) return EGL_FALSE;
    EGLBoolean ok = eglChooseConfig(d, attr, c, n, found);
    const bool es3 = attr[1] == EGL_OPENGL_ES3_BIT_KHR;
    if (all_configs == 0 || (es3 && es3_configs == 0)) *found = 0;
    return ok;
  }
  static EGLContext NoContext(EGLDisplay, EGLConfig, EGLContext,
                              const EGLint*) {
    return EGL_NO_CONTEXT;
  }
  // EGL_BAD_CONFIG is 0x3005, the number that the expected texts below contain.
  static EGLint BadConfig() { return EGL_BAD_CONFIG; }
  static EGLSurface NoSurface(EGLDisplay, EGLConfig, const EGLint*) {
    return EGL_NO_SURFACE;
  }
  static const GLubyte* GetString(GLenum name) {
    if (name == GL_VERSION && version) {
      return reinterpret_cast<const GLubyte*>(version);
    }
    if (name == GL_EXTENSIONS && extensions) {
      return reinterpret_cast<const GLubyte*>(extensions);
    }
    return glGetString(name);
  }
  // Behaves as GL does for an enum it does not know: `value` stays unwritten and the only sign of
  // failure is the error that GetError() reports next.
  static void GetIntegerv(GLenum name, GLint* value) {
    if (name == GL_MAJOR_VERSION && major_query_fails) {
      error_pending = true;
      return;
    }
    glGetIntegerv(name, value);
  }
  static GLenum GetError() {
    if (error_pending) {
      // Reading clears the error, as glGetError() does, so a caller that loops until GL_NO_ERROR
      // comes to an end.
      error_pending = false;
      return GL_INVALID_ENUM;
    }
    return glGetError();
  }
};

class GlCreationTest : public ::testing::Test {
 protected:
  // Only prepares `api_`; nothing is replaced until a test installs the table with
  // ScopedGlApiForTest. The defaults of the flags let all four replaced entries pass through to
  // the driver.
  void SetUp() override {
    REQUIRE_DISPLAY();
    Fakes::Reset();
    api_ = PlatformGlApi();
    api_.egl_choose_config = &Fakes::ChooseConfig;
    api_.gl_get_string = &Fakes::GetString;
    api_.gl_get_integerv = &Fakes::GetIntegerv;
    api_.gl_get_error = &Fakes::GetError;
  }
  // The temporary result is destroyed at the end of the return statement, before `scoped`, so a
  // context that was created after all is let go while `api` is still installed.
  absl::Status CreateWith(const GlApi& api) {
    ScopedGlApiForTest scoped(api);
    return GlContext::Create(nullptr, true).status();
  }
  GlApi api_;
};

TEST_F(GlCreationTest, RealContextIsEs3WithExtensions) {
  // The prepared table is not installed here, so the fakes take no part.
  auto context = GlContext::Create(nullptr, true);
  ASSERT_TRUE(context.ok()) << context.status();
  EXPECT_EQ((*context)->GetGlVersionMajor(), 3);
  EXPECT_TRUE((*context)->HasContext());
  EXPECT_FALSE((*context)->IsCurrent());  // current on its own thread only
  // Either extension will do, as drivers differ in what they offer.
  EXPECT_TRUE((*context)->HasGlExtension("GL_EXT_texture_format_BGRA8888") ||
              (*context)->HasGlExtension("GL_OES_EGL_image"));
  EXPECT_FALSE((*context)->HasGlExtension("GL_NOT_AN_EXTENSION"));
  // A second context shares objects with the first.
  auto shared = GlContext::Create(**context, false);
  ASSERT_TRUE(shared.ok()) << shared.status();
}

// Each case breaks one step of creation and expects that step's text. Where the ES 3 attempt
// fails, the ES 2 attempt follows and its error is the one returned: with all_configs at 0 neither
// version finds a configuration, and the text names ES2. Texts that end in "0x" leave the code
// open, since it comes from the real eglGetError().
TEST_F(GlCreationTest, FailurePathsGiveTheirTexts) {
  struct Case {
    const char* name;
    void (*tweak)(GlApi*);
    const char* text;
  } cases[] = {
      {"no display", [](GlApi* a) { a->egl_get_display = &Fakes::NoDisplay; },
       "eglGetDisplay() returned error 0x"},
      {"no initialise",
       [](GlApi* a) { a->egl_initialize = &Fakes::FailInitialize; },
       "Unable to initialize EGL"},
      {"no config", [](GlApi*) { Fakes::all_configs = 0; },
       "eglChooseConfig() returned no matching EGL configuration for "
       "RGBA8888 D16 ES2 request. "},
      {"choose fails", [](GlApi*) { Fakes::choose_fails = true; },
       "eglChooseConfig() returned error 0x"},
      {"no context",
       [](GlApi* a) {
         a->egl_create_context = &Fakes::NoContext;
         // No real EGL call has failed, so the error code has to be supplied too; 0x3005 is also
         // what brings up the explanation about the external context.
         a->egl_get_error = &Fakes::BadConfig;
       },
       "Could not create GLES 2 context; eglCreateContext() returned error "
       "0x3005: external context uses a different version of OpenGL"},
      {"no pbuffer",
       [](GlApi* a) {
         a->egl_create_pbuffer_surface = &Fakes::NoSurface;
         a->egl_get_error = &Fakes::BadConfig;
       },
       "eglCreatePbufferSurface() returned error 0x3005"},
      {"no extensions",
       [](GlApi* a) {
         // Without the indexed query the extensions must come from a single gl_get_string call,
         // which the next entry makes fail with null and a pending error.
         a->gl_get_stringi = nullptr;
         a->gl_get_string = [](GLenum name) -> const GLubyte* {
           if (name == GL_EXTENSIONS) {
             Fakes::error_pending = true;
             return nullptr;
           }
           return glGetString(name);
         };
       },
       "Error querying for GL extensions"},
  };
  for (const Case& c : cases) {
    // Reset() comes before the tweak, because some tweaks set flags that a later reset would
    // clear. The table is copied for each case so that replaced entries do not carry over to the
    // next.
    Fakes::Reset();
    GlApi api = api_;
    c.tweak(&api);
    absl::Status status = CreateWith(api);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_THAT(std::string(status.message()), HasSubstr(c.text)) << c.name;
  }
}

TEST_F(GlCreationTest, WithoutEs3FallsBackOnEs2AndParsesTheVersion) {
  // Requests for ES 3 now match nothing, while those for ES 2 still get the driver's
  // configurations. The failing major query then leaves the version string as the only source,
  // hence 2 and 0 below.
  Fakes::es3_configs = 0;
  Fakes::major_query_fails = true;
  Fakes::version = "OpenGL ES 2.0 test";
  Fakes::extensions = "GL_A GL_B ";
  base::testing::ScopedLogCapture capture;
  ScopedGlApiForTest scoped(api_);
  auto context = GlContext::Create(nullptr, true);
  ASSERT_TRUE(context.ok()) << context.status();
  EXPECT_EQ((*context)->GetGlVersionMajor(), 2);
  EXPECT_EQ((*context)->GetGlVersionMinor(), 0);
  EXPECT_TRUE((*context)->HasGlExtension("GL_B"));
  EXPECT_TRUE((*context)->HasGlExtension(""));  // the trailing blank
  auto warnings = capture.Messages(google::WARNING);
  // Guards the two indexed reads; further warnings are allowed, but the fallback pair must come
  // first.
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_THAT(warnings[0],
              HasSubstr("Creating a context with OpenGL ES 3 failed: "));
  EXPECT_EQ(warnings[1], "Fall back on OpenGL ES 2.");
}

// With the major query failing, both versions come from the string. The first parses to 3.2, which
// satisfies the ES 3 request, so nothing is logged. The second does not parse: 2.0 is assumed with
// one warning, then raised to 3.0 with another.
TEST_F(GlCreationTest, VersionProbeWarnings) {
  struct Case {
    const char* version;
    const char* warning;
    int major;
    int minor;
  } cases[] = {
      // Major query fails; 3.2 parsed from the string.
      {"OpenGL ES 3.2 vendor", nullptr, 3, 2},
      {"no version", "invalid GL_VERSION format: 'no version'; assuming 2.0",
       3, 0},
  };
  for (const Case& c : cases) {
    Fakes::Reset();
    Fakes::major_query_fails = true;
    Fakes::version = c.version;
    base::testing::ScopedLogCapture capture;
    ScopedGlApiForTest scoped(api_);
    auto context = GlContext::Create(nullptr, true);
    ASSERT_TRUE(context.ok()) << context.status();
    EXPECT_EQ((*context)->GetGlVersionMajor(), c.major) << c.version;
    EXPECT_EQ((*context)->GetGlVersionMinor(), c.minor) << c.version;
    auto warnings = capture.Messages(google::WARNING);
    if (c.warning) {
      EXPECT_THAT(warnings, Contains(c.warning));
      // 2.0 read from a context asked for ES 3 is corrected to 3.0.
      EXPECT_THAT(warnings,
                  Contains("Requested a context with major GL version 3 but "
                           "context reports major version 2. Setting to 3.0"));
    } else {
      // The streamed operand is evaluated only when the expectation fails, which means at least
      // one warning exists and index 0 is valid.
      EXPECT_TRUE(warnings.empty()) << warnings[0];
    }
  }
}

// Without window-surface configurations (the surfaceless platform) no
// configuration matches, for ES 3 nor ES 2.
TEST(GlSurfacelessTest, NoWindowConfigFailsBothVersions) {
  const char* platform = std::getenv("EGL_PLATFORM");
  if (platform == nullptr || std::string(platform) != "surfaceless") {
    GTEST_SKIP() << "needs EGL_PLATFORM=surfaceless";
  }
  base::testing::ScopedLogCapture capture;
  auto context = GlContext::Create(nullptr, true);
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.status().code(), absl::StatusCode::kUnknown);
  // Compared whole, as the status carries the ES 2 attempt's error alone; the failed ES 3 attempt
  // shows only in the log.
  EXPECT_EQ(context.status().message(),
            "eglChooseConfig() returned no matching EGL configuration for "
            "RGBA8888 D16 ES2 request. ");
  EXPECT_THAT(capture.Messages(google::WARNING),
              Contains("Fall back on OpenGL ES 2."));
}

// ---- Running work ----

class GlRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    auto context = GlContext::Create(nullptr, true);
    ASSERT_TRUE(context.ok()) << context.status();
    context_ = *context;
  }
  // Jobs queued without waiting hold the context and read the GL table: they
  // are done before the next test may replace that table.
  void TearDown() override {
    // gtest calls TearDown() after a skipped or failed SetUp() too, and one test gives up
    // `context_` itself, hence the null check. Run() blocks and jobs keep their order, so the
    // empty job returns after all earlier ones.
    if (context_) context_->Run([] {});
  }
  std::shared_ptr<GlContext> context_;
};

// A nested Run() has to execute on the spot: queued, it would wait for a thread that is itself
// busy with the outer job. Its status goes to the inner caller only, so `outer` stays OK while
// `inner` holds the error.
TEST_F(GlRunTest, RunInsideAJobRunsInlineAndJobsKeepTheirOrder) {
  absl::Status inner;
  absl::Status outer = context_->Run([&]() -> absl::Status {
    EXPECT_TRUE(context_->IsCurrent());
    EXPECT_EQ(GlContext::GetCurrent(), context_);
    // Linux thread names hold 15 characters and a terminator, and the expected name has exactly
    // 15.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    EXPECT_STREQ(name, "ostrevin_gl_run");
    inner = context_->Run(
        [] { return absl::InvalidArgumentError("inner"); });
    return absl::OkStatus();
  });
  EXPECT_TRUE(outer.ok());
  EXPECT_EQ(inner, absl::InvalidArgumentError("inner"));

  // No lock is needed: only the GL thread appends, and this thread reads after the blocking Run()
  // below has returned. `i` is captured by value because the loop moves on without waiting for the
  // job.
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) {
    context_->RunWithoutWaiting([&order, i] { order.push_back(i); });
  }
  context_->Run([] {});  // after every queued job
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  // The jobs made the context current on its own thread, never on this one.
  EXPECT_EQ(GlContext::GetCurrent(), nullptr);
}

TEST_F(GlRunTest, UncheckedGlErrorsAreLogged) {
  base::testing::ScopedLogCapture capture;
  // An invalid target leaves GL_INVALID_ENUM in GL's error state. The job does not read it, so the
  // check made after the job finds it and logs twice, at two severities.
  context_->Run([] { glBindTexture(0x1234, 0); });
  EXPECT_THAT(capture.Messages(google::INFO),
              Contains("Found unchecked GL error: GL_INVALID_ENUM"));
  EXPECT_THAT(capture.Messages(google::WARNING),
              Contains("Ignoring unchecked GL error."));
}

TEST_F(GlRunTest, ContextDroppedInsideItsOwnJobEndsItsThread) {
  absl::Notification dropped, ran;
  std::atomic<pid_t> gl_tid{0};
  // The queued job holds a reference of its own and waits until ours is
  // gone, so its reference is the last one, released on the GL thread.
  context_->RunWithoutWaiting([&] {
    // The kernel's thread id, unlike pthread_self(), names the thread's entry under
    // /proc/self/task. It is stored before the wait, so it is set once `ran` has been notified.
    gl_tid = static_cast<pid_t>(syscall(SYS_gettid));
    dropped.WaitForNotification();
    ran.Notify();
  });
  // In the opposite order the job could finish first, and the last release would then happen on
  // this thread.
  context_.reset();
  dropped.Notify();
  ASSERT_TRUE(ran.WaitForNotificationWithTimeout(absl::Seconds(60)));
  // The thread ends by itself (nobody joins it).
  const std::string task = "/proc/self/task/" + std::to_string(gl_tid.load());
  const absl::Time deadline = absl::Now() + absl::Seconds(60);
  // Nothing announces the thread's end, so its /proc entry is polled; the deadline turns a thread
  // that never ends into a failed expectation.
  while (access(task.c_str(), F_OK) == 0 && absl::Now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_NE(access(task.c_str(), F_OK), 0);
}

// Created with `false`, the context has no thread of its own: callers enter it on theirs, one at a
// time. The second thread's Run() must therefore block until the first has left.
TEST(GlThreadlessTest, SecondThreadWaitsUntilTheFirstLeaves) {
  REQUIRE_DISPLAY();
  auto created = GlContext::Create(nullptr, false);
  ASSERT_TRUE(created.ok()) << created.status();
  std::shared_ptr<GlContext> context = *created;
  absl::Notification entered, release, second_done;
  std::atomic<bool> first_left{false};
  std::thread first([&] {
    GlContext::ContextBinding saved;
    ASSERT_TRUE(context->EnterContext(&saved).ok());
    entered.Notify();
    release.WaitForNotification();
    // Set before leaving, since the second thread may enter as soon as ExitContext() lets go; set
    // afterwards, the flag could still be false in its job.
    first_left = true;
    ASSERT_TRUE(context->ExitContext(&saved).ok());
  });
  entered.WaitForNotification();
  std::thread second([&] {
    EXPECT_TRUE(context
                    ->Run([&] {
                      EXPECT_TRUE(first_left.load());
                      return absl::OkStatus();
                    })
                    .ok());
    second_done.Notify();
  });
  // Holds whatever the timing, as the first thread is still inside the context; the order itself
  // is proved by `first_left` in the job.
  EXPECT_FALSE(second_done.HasBeenNotified());
  release.Notify();
  first.join();
  second.join();
  // Entered with an empty saved binding: leaving makes nothing current.
  ASSERT_TRUE(context->EnterContext(nullptr).ok());
  ASSERT_TRUE(context->ExitContext(nullptr).ok());
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(GlContext::GetCurrent(), nullptr);
}

// ---- Sync points ----

TEST_F(GlRunTest, FencePointWaitsOnceAndIsReadyAfter) {
  std::shared_ptr<GlSyncPoint> token = context_->CreateSyncToken();
  // Without this check the rest could pass on a finish point as well, and the fence would go
  // untested.
  ASSERT_NE(dynamic_cast<GlFenceSyncPoint*>(token.get()), nullptr);
  GlContext::WaitSyncToken(token);
  GlContext::WaitSyncToken(token);  // the fence is gone: returns at once
  EXPECT_TRUE(GlContext::SyncTokenIsReady(token));
  // A point dropped unwaited has its fence deleted on the context's thread.
  context_->CreateSyncToken().reset();
  // Queued behind the fence's deletion, so the deletion has run by the time this returns.
  context_->Run([] { EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}); });
}

// A finish point is passed by any later finish on its context, not just by one of its own. Both
// points are made at count 0; waiting on the first raises the count to 1, which passes the second
// too, so its wait adds none. The third is made at count 1 and needs a new finish, giving 2.
TEST_F(GlRunTest, FinishPointsPassedByOneFinish) {
  GlApi api = PlatformGlApi();
  api.gl_wait_sync = nullptr;  // a platform without fence syncs
  ScopedGlApiForTest scoped(api);
  auto a = context_->CreateSyncToken();
  auto b = context_->TestOnly_CreateSpecificSyncToken(
      GlContext::SyncTokenTypeForTest::kGlFinish);
  ASSERT_NE(dynamic_cast<GlFinishSyncPoint*>(a.get()), nullptr);
  EXPECT_FALSE(a->IsReady());
  EXPECT_FALSE(b->IsReady());
  a->Wait();
  EXPECT_EQ(context_->finish_count(), 1);
  EXPECT_TRUE(b->IsReady());
  b->Wait();
  EXPECT_EQ(context_->finish_count(), 1);
  // On the context's own thread the finish runs inline.
  context_->Run([&] {
    auto c = context_->TestOnly_CreateSpecificSyncToken(
        GlContext::SyncTokenTypeForTest::kGlFinish);
    // Queueing the finish and waiting for it would block this thread on itself.
    c->Wait();
    EXPECT_EQ(context_->finish_count(), 2);
  });
}

// If each wait merely queued a finish behind the other thread's running job, neither job could
// end. The jobs must overlap to meet that case, which depends on timing, so the exchange is
// repeated; the timeouts turn a deadlock into a failure.
TEST_F(GlRunTest, TwoGlThreadsWaitingOnEachOthersFinishBothComplete) {
  auto other_or = GlContext::Create(*context_, true);
  ASSERT_TRUE(other_or.ok());
  std::shared_ptr<GlContext> other = *other_or;
  for (int round = 0; round < 20; ++round) {
    auto point_a = context_->TestOnly_CreateSpecificSyncToken(
        GlContext::SyncTokenTypeForTest::kGlFinish);
    auto point_b = other->TestOnly_CreateSpecificSyncToken(
        GlContext::SyncTokenTypeForTest::kGlFinish);
    absl::Notification a_done, b_done;
    // Each GL thread waits for the other's finish.
    context_->RunWithoutWaiting([&] {
      point_b->Wait();
      a_done.Notify();
    });
    other->RunWithoutWaiting([&] {
      point_a->Wait();
      b_done.Notify();
    });
    ASSERT_TRUE(a_done.WaitForNotificationWithTimeout(absl::Seconds(60)));
    ASSERT_TRUE(b_done.WaitForNotificationWithTimeout(absl::Seconds(60)));
  }
}

// A later point on a context covers the earlier ones, so Add() replaces rather than collects:
// three additions from two contexts leave two points. The wait then empties the set.
TEST_F(GlRunTest, MultiPointKeepsOnePointPerContext) {
  auto other = GlContext::Create(*context_, true);
  ASSERT_TRUE(other.ok());
  GlMultiSyncPoint multi;
  EXPECT_TRUE(multi.IsReady());
  auto first_a = context_->TestOnly_CreateSpecificSyncToken(
      GlContext::SyncTokenTypeForTest::kGlFinish);
  multi.Add(first_a);
  multi.Add((*other)->CreateSyncToken());
  // Replaces `first_a`. This one is a fence where the platform has them, so waiting on it leaves
  // the finish count at 0.
  multi.Add(context_->CreateSyncToken());
  EXPECT_EQ(multi.size(), 2u);
  multi.Wait();
  EXPECT_EQ(multi.size(), 0u);
  // The replaced finish point was never waited on.
  EXPECT_EQ(context_->finish_count(), 0);
  EXPECT_FALSE(first_a->IsReady());
}

}  // namespace
}  // namespace ostrevin
