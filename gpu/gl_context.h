// Offscreen OpenGL ES contexts on EGL (a 1x1 pbuffer, ES 3 with a fall-back
// to ES 2), each optionally owning a thread that keeps it current and runs
// its jobs one at a time in submission order; and the sync points that mark
// positions in a context's command stream for others to wait on.

#ifndef GPU_GL_CONTEXT_H_
#define GPU_GL_CONTEXT_H_

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "framework/timestamp.h"
#include "gpu/gl_api.h"
#include "util/task/statusor.h"

namespace plenthar {
class GraphProfiler;
using ProfilingContext = GraphProfiler;
class GlProfilingHelper;
}  // namespace plenthar

namespace ostrevin {

class GlContext;

// A position in one context's GL command stream.
class GlSyncPoint {
 public:
  explicit GlSyncPoint(std::shared_ptr<GlContext> gl_context)
      : gl_context_(std::move(gl_context)) {}
  virtual ~GlSyncPoint() = default;
  // Blocks the calling thread until the GPU has passed the point.
  virtual void Wait() = 0;
  // Orders the GPU work submitted later on the calling thread's current
  // context after the point.
  virtual void WaitOnGpu() { Wait(); }
  // Whether the point has been passed, without blocking on the GPU.
  virtual bool IsReady() = 0;
  const GlContext* GetContext() const { return gl_context_.get(); }

 protected:
  std::shared_ptr<GlContext> gl_context_;
};

// A fence object of OpenGL ES 3.
class GlFenceSyncPoint : public GlSyncPoint {
 public:
  explicit GlFenceSyncPoint(const std::shared_ptr<GlContext>& gl_context);
  ~GlFenceSyncPoint() override;
  void Wait() override;
  void WaitOnGpu() override;
  bool IsReady() override;

 private:
  GLsync fence_ = nullptr;
};

// Passed once the context has completed a glFinish after the point's
// creation.
class GlFinishSyncPoint : public GlSyncPoint {
 public:
  explicit GlFinishSyncPoint(const std::shared_ptr<GlContext>& gl_context);
  ~GlFinishSyncPoint() override = default;
  void Wait() override;
  bool IsReady() override;

 private:
  int64_t count_at_creation_;
};

// Several sync points, at most one per context.
class GlMultiSyncPoint : public GlSyncPoint {
 public:
  GlMultiSyncPoint() : GlSyncPoint(nullptr) {}
  ~GlMultiSyncPoint() override = default;
  // Replaces the element of the same context, or appends.
  void Add(std::shared_ptr<GlSyncPoint> new_sync);
  void Wait() override;
  void WaitOnGpu() override;
  bool IsReady() override;
  size_t size() const { return syncs_.size(); }

 private:
  std::vector<std::shared_ptr<GlSyncPoint>> syncs_;
};

class GlContext : public std::enable_shared_from_this<GlContext> {
 public:
  using StatusOrGlContext = util::StatusOr<std::shared_ptr<GlContext>>;

  // What is current on a thread; all empty means nothing.
  struct ContextBinding {
    std::weak_ptr<GlContext> context_object;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface draw_surface = EGL_NO_SURFACE;
    EGLSurface read_surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
  };

  enum class SyncTokenTypeForTest { kGlFinish = 0 };

  static StatusOrGlContext Create(std::nullptr_t, bool create_thread);
  static StatusOrGlContext Create(const GlContext& share_context,
                                  bool create_thread);
  static StatusOrGlContext Create(void* share_context, bool create_thread);

  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;
  ~GlContext();

  // Runs gl_func with this context current and returns its status.
  absl::Status Run(std::function<absl::Status()> gl_func, int node_id = -1,
                   plenthar::Timestamp input_timestamp =
                       plenthar::Timestamp::Unset());
  template <typename F>
  typename std::enable_if<std::is_void<decltype(std::declval<F>()())>::value,
                          void>::type
  Run(F f) {
    Run([f]() mutable {
      f();
      return absl::OkStatus();
    })
        .IgnoreError();
  }
  // Queues (or, without a thread, runs) gl_func; failures are only logged.
  void RunWithoutWaiting(std::function<void()> gl_func);

  static std::shared_ptr<GlContext> GetCurrent();
  bool IsCurrent() const;
  bool HasContext() const { return context_ != EGL_NO_CONTEXT; }
  int32_t GetGlVersionMajor() const { return major_version_; }
  int32_t GetGlVersionMinor() const { return minor_version_; }
  bool HasGlExtension(absl::string_view name) const {
    return extensions_.count(name) > 0;
  }
  EGLContext egl_context() const { return context_; }

  absl::Status EnterContext(ContextBinding* saved_context);
  absl::Status ExitContext(const ContextBinding* saved_context);
  static void GetCurrentContextBinding(ContextBinding* binding);
  static absl::Status SetCurrentContextBinding(const ContextBinding& binding);
  static absl::Status SwitchContext(ContextBinding* saved_context,
                                    const ContextBinding& new_binding);

  void SetProfilingContext(
      std::shared_ptr<plenthar::ProfilingContext> profiling_context);

  // Drains GL's error queue, logging each; whether there was any.
  bool CheckForGlErrors();
  static void LogUncheckedGlErrors(bool had_gl_errors);

  static bool ParseGlVersion(absl::string_view version_string, GLint* major,
                             GLint* minor);

  // Sync points.
  std::shared_ptr<GlSyncPoint> CreateSyncToken();
  std::shared_ptr<GlSyncPoint> TestOnly_CreateSpecificSyncToken(
      SyncTokenTypeForTest type);
  static void WaitSyncToken(const std::shared_ptr<GlSyncPoint>& token);
  static bool SyncTokenIsReady(const std::shared_ptr<GlSyncPoint>& token);
  void GlFinishCalled();
  void WaitForGlFinishCountPast(int64_t count_to_pass);
  int64_t finish_count() const { return finish_count_; }

 private:
  class DedicatedThread;
  friend class GlFinishSyncPoint;

  GlContext();
  absl::Status CreateContext(EGLContext share_context);
  absl::Status CreateContextInternal(EGLContext share_context,
                                     int gl_version);
  absl::Status FinishInitialization(bool create_thread);
  absl::Status GetGlExtensions();
  absl::Status GetGlExtensionsCompat();
  void DestroyContext();
  ContextBinding ThisContextBinding();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig egl_config_ = nullptr;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::unique_ptr<DedicatedThread> gl_thread_;
  int32_t major_version_ = 0;
  int32_t minor_version_ = 0;
  std::set<absl::string_view> extensions_;
  std::atomic<int64_t> finish_count_{0};
  std::atomic<int64_t> finish_count_target_{0};
  GlContext* waiting_on_context_ = nullptr;
  std::mutex use_mutex_;
  std::mutex state_mutex_;
  std::condition_variable finish_cv_;
  std::unique_ptr<plenthar::GlProfilingHelper> gl_profiler_;
};

}  // namespace ostrevin

#endif  // GPU_GL_CONTEXT_H_
