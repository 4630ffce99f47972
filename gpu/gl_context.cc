/*
 * Creates an EGL context for OpenGL ES, makes it current on the right thread for GL work, and
 * offers sync points for that work. With a dedicated thread, the context is bound there once and
 * work arrives through a job queue; without one, each call binds it on the calling thread and then
 * restores the previous binding. A thread-local weak pointer and the per-context use_mutex_ track
 * which thread holds which context. Sync points rest either on a GL fence or on a count of
 * glFinish() calls.
 */
#include "gpu/gl_context.h"

#include <pthread.h>

#include <cstring>
#include <string>
#include <utility>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/logging.h"
#include "framework/profiler/graph_profiler.h"
#include "gpu/gl_context_profiler.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace ostrevin {
namespace {

thread_local std::weak_ptr<GlContext> current_context;

pthread_once_t egl_release_key_once = PTHREAD_ONCE_INIT;
pthread_key_t egl_release_thread_key;

void EglThreadExitCallback(void* /*key_value*/) {
  eglMakeCurrent(EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_SURFACE,
                 EGL_NO_CONTEXT);
  eglReleaseThread();
}

void MakeEglReleaseThreadKey() {
  int err = pthread_key_create(&egl_release_thread_key, EglThreadExitCallback);
  if (err) LOG(ERROR) << "cannot create pthread key: " << err;
}

// POSIX runs a key's destructor at thread exit only if the thread's value is non-null. The value
// set here is just such a marker, which the callback ignores.
void EnsureEglThreadRelease() {
  pthread_once(&egl_release_key_once, MakeEglReleaseThreadKey);
  pthread_setspecific(egl_release_thread_key,
                      reinterpret_cast<void*>(0xDEADBEEF));
}

std::string Hex(EGLint value) { return absl::StrCat("0x", absl::Hex(value)); }

}  // namespace

// ---- Dedicated thread ----

class GlContext::DedicatedThread {
 public:
  DedicatedThread() {
    CHECK(pthread_create(&gl_thread_id_, nullptr, ThreadBody, this) == 0);
  }
  // From another thread, an empty job ends the loop after the jobs already queued, and the join
  // waits for that. A thread cannot join itself, so on its own thread it detaches, which requires
  // SelfDestruct() first.
  ~DedicatedThread() {
    if (IsCurrentThread()) {
      CHECK(self_destruct_);
      CHECK(pthread_detach(gl_thread_id_) == 0);
    } else {
      PutJob(nullptr);
      CHECK(pthread_join(gl_thread_id_, nullptr) == 0);
    }
  }
  DedicatedThread(const DedicatedThread&) = delete;
  DedicatedThread& operator=(const DedicatedThread&) = delete;

  // Blocks until the GL thread has run the function. A nested call from the GL thread runs it
  // directly, since waiting there for a job that only the same thread can take would never end.
  absl::Status Run(std::function<absl::Status()> gl_func) {
    if (IsCurrentThread()) return gl_func();
    bool done = false;
    absl::Status status;
    // done and status live on the caller's stack; capturing them by reference works because the
    // caller waits until done is set.
    PutJob([this, gl_func, &done, &status]() {
      absl::Status result = gl_func();
      std::lock_guard<std::mutex> lock(mutex_);
      status = std::move(result);
      done = true;
      result_cv_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    result_cv_.wait(lock, [&done] { return done; });
    return status;
  }

  void RunWithoutWaiting(std::function<void()> gl_func) {
    CHECK(gl_func);
    PutJob(std::move(gl_func));
  }

  bool IsCurrentThread() const {
    return pthread_equal(gl_thread_id_, pthread_self());
  }

  void SelfDestruct() {
    self_destruct_ = true;
    PutJob(nullptr);
  }

 private:
  static void* ThreadBody(void* instance) {
    auto* thread = static_cast<DedicatedThread*>(instance);
    static const char kName[] = "ostrevin_gl_runner";
    // Linux limits a thread name to 16 bytes with its terminator. The 18-character name is cut to
    // "ostrevin_gl_run", and strncpy() adds no terminator when it cuts.
    char name[16];
    strncpy(name, kName, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
    int err = pthread_setname_np(pthread_self(), name);
    if (err != 0) {
      static std::once_flag logged;
      std::call_once(logged, [&] {
        LOG(INFO) << "Can't set pthread names: name: \"" << name
                  << "\"; error: " << err;
      });
    }
    thread->ThreadLoop();
    if (thread->self_destruct_) delete thread;
    return nullptr;
  }

  void ThreadLoop() {
    for (;;) {
      std::function<void()> job = GetJob();
      // An empty function is the stop marker, which is why RunWithoutWaiting() rejects empty
      // functions.
      if (!job) break;
      job();
    }
  }

  void PutJob(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    has_jobs_cv_.notify_all();
  }

  // Jobs leave in the order queued. mutex_ is free again on return, so a running job can queue
  // more work or report its result.
  std::function<void()> GetJob() {
    std::unique_lock<std::mutex> lock(mutex_);
    has_jobs_cv_.wait(lock, [this] { return !jobs_.empty(); });
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }

  std::mutex mutex_;
  std::condition_variable result_cv_;
  pthread_t gl_thread_id_;
  std::deque<std::function<void()>> jobs_;
  std::condition_variable has_jobs_cv_;
  bool self_destruct_ = false;
};

// ---- Creation ----

GlContext::GlContext() = default;

GlContext::StatusOrGlContext GlContext::Create(std::nullptr_t,
                                               bool create_thread) {
  return Create(static_cast<void*>(EGL_NO_CONTEXT), create_thread);
}

GlContext::StatusOrGlContext GlContext::Create(const GlContext& share_context,
                                               bool create_thread) {
  return Create(static_cast<void*>(share_context.context_), create_thread);
}

GlContext::StatusOrGlContext GlContext::Create(void* share_context,
                                               bool create_thread) {
  // A shared_ptr must own the object before it is first entered: ThisContextBinding() uses
  // weak_from_this(), and with an empty weak pointer SwitchContext() would bind the context
  // without taking use_mutex_ or setting current_context.
  std::shared_ptr<GlContext> context(new GlContext());
  RETURN_IF_ERROR(context->CreateContext(static_cast<EGLContext>(share_context)));
  RETURN_IF_ERROR(context->FinishInitialization(create_thread));
  return context;
}

absl::Status GlContext::CreateContext(EGLContext share_context) {
  const GlApi& api = gl_api();
  display_ = api.egl_get_display(EGL_DEFAULT_DISPLAY);
  RET_CHECK(display_ != EGL_NO_DISPLAY)
      << "eglGetDisplay() returned error " << Hex(api.egl_get_error());

  EGLint major = 0;
  EGLint minor = 0;
  EGLBoolean success = api.egl_initialize(display_, &major, &minor);
  RET_CHECK(success) << "Unable to initialize EGL";
  LOG(INFO) << "Successfully initialized EGL. Major : " << major
            << " Minor: " << minor;

  // Either kind of ES 3 failure, no matching configuration or a refused context, leads to one try
  // with ES 2, which chooses egl_config_ anew. The pbuffer needs the final configuration and so
  // comes after.
  absl::Status status = CreateContextInternal(share_context, 3);
  if (!status.ok()) {
    LOG(WARNING) << "Creating a context with OpenGL ES 3 failed: " << status;
    LOG(WARNING) << "Fall back on OpenGL ES 2.";
    RETURN_IF_ERROR(CreateContextInternal(share_context, 2));
  }

  const EGLint pbuffer_attr[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  surface_ =
      api.egl_create_pbuffer_surface(display_, egl_config_, pbuffer_attr);
  RET_CHECK(surface_ != EGL_NO_SURFACE)
      << "eglCreatePbufferSurface() returned error "
      << Hex(api.egl_get_error());
  return absl::OkStatus();
}

absl::Status GlContext::CreateContextInternal(EGLContext share_context,
                                              int gl_version) {
  CHECK(gl_version == 2 || gl_version == 3);
  const GlApi& api = gl_api();
  const EGLint config_attr[] = {
      EGL_RENDERABLE_TYPE,
      gl_version == 3 ? EGL_OPENGL_ES3_BIT_KHR : EGL_OPENGL_ES2_BIT,
      EGL_SURFACE_TYPE, EGL_PBUFFER_BIT | EGL_WINDOW_BIT,
      EGL_RED_SIZE, 8,
      EGL_GREEN_SIZE, 8,
      EGL_BLUE_SIZE, 8,
      EGL_ALPHA_SIZE, 8,
      EGL_DEPTH_SIZE, 16,
      EGL_NONE};
  EGLint num_configs = 0;
  EGLBoolean success = api.egl_choose_config(display_, config_attr,
                                             &egl_config_, 1, &num_configs);
  if (!success) {
    return absl::UnknownError(absl::StrCat("eglChooseConfig() returned error ",
                                           Hex(api.egl_get_error())));
  }
  // eglChooseConfig() can succeed with zero matches, so the count is tested apart from the return
  // value.
  if (!num_configs) {
    return absl::UnknownError(
        absl::StrCat("eglChooseConfig() returned no matching EGL "
                     "configuration for RGBA8888 D16 ES",
                     gl_version, " request. "));
  }

  const EGLint context_attr[] = {EGL_CONTEXT_CLIENT_VERSION, gl_version,
                                 EGL_NONE};
  context_ = api.egl_create_context(display_, egl_config_, share_context,
                                    context_attr);
  // eglGetError() resets the error it returns, so the code is read once and kept for both uses
  // below.
  int error = api.egl_get_error();
  RET_CHECK(context_ != EGL_NO_CONTEXT)
      << "Could not create GLES " << gl_version << " context; "
      << "eglCreateContext() returned error " << Hex(error)
      << (error == EGL_BAD_CONFIG
              ? ": external context uses a different version of OpenGL"
              : "");
  major_version_ = gl_version;
  return absl::OkStatus();
}

// Reads the numbers on both sides of the first dot; the minor one ends at the next space or dot.
// In "OpenGL ES 3.2 build" the dot is at 11, start is 10 and end is 13, giving 3 and 2. With no
// dot, a leading dot or a non-number on either side, it returns false and leaves the outputs
// unchanged.
bool GlContext::ParseGlVersion(absl::string_view version_string, GLint* major,
                               GLint* minor) {
  size_t pos = version_string.find('.');
  if (pos == absl::string_view::npos || pos < 1) return false;
  // The major number ends just before the dot and reaches back over digits;
  // the character before the dot is always taken.
  size_t start = pos - 1;
  while (start > 0 && isdigit(static_cast<unsigned char>(
                          version_string[start - 1]))) {
    --start;
  }
  size_t end = version_string.find_first_of(" .", pos + 1);
  absl::string_view major_text = version_string.substr(start, pos - start);
  absl::string_view minor_text =
      end == absl::string_view::npos
          ? version_string.substr(pos + 1)
          : version_string.substr(pos + 1, end - pos - 1);
  int parsed_major = 0;
  int parsed_minor = 0;
  if (!absl::SimpleAtoi(major_text, &parsed_major)) return false;
  if (!absl::SimpleAtoi(minor_text, &parsed_minor)) return false;
  *major = parsed_major;
  *minor = parsed_minor;
  return true;
}

// Reads the names by index, the ES 3 way. On an error FinishInitialization() turns to
// GetGlExtensionsCompat(), which clears the set again, so a half-filled list does not survive.
absl::Status GlContext::GetGlExtensions() {
  const GlApi& api = gl_api();
  extensions_.clear();
  if (api.gl_get_stringi == nullptr) {
    LOG(ERROR) << "GL major version > 3.0 indicated, but glGetStringi not "
               << "defined. Falling back to deprecated GL extensions querying "
               << "method.";
    return absl::InternalError("glGetStringi not defined, but queried");
  }
  GLint num_extensions = 0;
  api.gl_get_integerv(GL_NUM_EXTENSIONS, &num_extensions);
  if (api.gl_get_error() != GL_NO_ERROR) {
    return absl::InternalError("Error querying for number of extensions");
  }
  for (int i = 0; i < num_extensions; ++i) {
    const GLubyte* res = api.gl_get_stringi(GL_EXTENSIONS, i);
    if (api.gl_get_error() != GL_NO_ERROR || res == nullptr) {
      return absl::InternalError("Error querying for an extension by index");
    }
    extensions_.insert(reinterpret_cast<const char*>(res));
  }
  return absl::OkStatus();
}

absl::Status GlContext::GetGlExtensionsCompat() {
  const GlApi& api = gl_api();
  extensions_.clear();
  const GLubyte* res = api.gl_get_string(GL_EXTENSIONS);
  if (api.gl_get_error() != GL_NO_ERROR || res == nullptr) {
    LOG(ERROR) << "Error querying for GL extensions";
    return absl::InternalError("Error querying for GL extensions");
  }
  for (absl::string_view name :
       absl::StrSplit(reinterpret_cast<const char*>(res), ' ')) {
    extensions_.insert(name);
  }
  return absl::OkStatus();
}

// With create_thread, the context is entered once on the new thread and stays current there, so
// later jobs need no switch. Otherwise the Run() below enters and leaves it on the calling thread.
absl::Status GlContext::FinishInitialization(bool create_thread) {
  if (create_thread) {
    gl_thread_ = std::make_unique<DedicatedThread>();
    RETURN_IF_ERROR(
        gl_thread_->Run([this] { return EnterContext(nullptr); }));
  }
  return Run([this]() -> absl::Status {
    const GlApi& api = gl_api();
    const int32_t requested_major = major_version_;
    const GLubyte* raw = api.gl_get_string(GL_VERSION);
    absl::string_view version_string =
        raw ? reinterpret_cast<const char*>(raw) : "";
    GLint major = 0;
    GLint minor = 0;
    // An ES 2 context does not know this query and raises a GL error; the version is then parsed
    // from the GL_VERSION string. A null string becomes an empty one, fails to parse and ends as
    // 2.0.
    api.gl_get_integerv(GL_MAJOR_VERSION, &major);
    if (api.gl_get_error() != GL_NO_ERROR) {
      if (!ParseGlVersion(version_string, &major, &minor)) {
        LOG(WARNING) << "invalid GL_VERSION format: '" << version_string
                     << "'; assuming 2.0";
        major = 2;
        minor = 0;
      }
    } else {
      api.gl_get_integerv(GL_MINOR_VERSION, &minor);
    }
    major_version_ = major;
    minor_version_ = minor;
    // The requested major version wins. If ES 2 was requested and the driver reports 3.2, the
    // context is recorded as 2.0 and the extension query below takes the ES 2 path.
    if (requested_major > 0 && requested_major != major_version_) {
      LOG(WARNING) << "Requested a context with major GL version "
                   << requested_major << " but context reports major version "
                   << major_version_ << ". Setting to " << requested_major
                   << ".0";
      major_version_ = requested_major;
      minor_version_ = 0;
    }
    LOG(INFO) << "GL version: " << major_version_ << "." << minor_version_
              << " (" << version_string << ")";
    if (major_version_ >= 3) {
      if (GetGlExtensions().ok()) return absl::OkStatus();
    }
    return GetGlExtensionsCompat();
  });
}

// ---- Destruction ----

GlContext::~GlContext() {
  if (gl_thread_) {
    // Timestamps are logged before the context is released, and both happen on the thread that has
    // it current.
    absl::Status status = gl_thread_->Run([this] {
      if (gl_profiler_) gl_profiler_->LogAllTimestamps();
      return ExitContext(nullptr);
    });
    LOG_IF(ERROR, !status.ok())
        << "Failed to deactivate context on thread: " << status;
    // This happens when the reference held by a RunWithoutWaiting() job is the last one.
    // DestroyContext() then finds gl_thread_ null and destroys the EGL handles directly on this
    // thread.
    if (gl_thread_->IsCurrentThread()) {
      // Dropped inside one of our own jobs: the thread finishes that job
      // and then deletes itself.
      gl_thread_.release()->SelfDestruct();
    }
  }
  DestroyContext();
}

void GlContext::DestroyContext() {
  if (gl_thread_) {
    gl_thread_
        ->Run([] {
          eglReleaseThread();
          return absl::OkStatus();
        })
        .IgnoreError();
  }
  // EGL puts off destroying a context or surface that is still current, so it is unbound first.
  if (IsCurrent()) {
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE,
                        EGL_NO_CONTEXT)) {
      LOG(ERROR) << "eglMakeCurrent() returned error " << Hex(eglGetError());
    }
  }
  if (surface_ != EGL_NO_SURFACE) {
    if (!eglDestroySurface(display_, surface_)) {
      LOG(ERROR) << "eglDestroySurface() returned error "
                 << Hex(eglGetError());
    }
    surface_ = EGL_NO_SURFACE;
  }
  if (context_ != EGL_NO_CONTEXT) {
    if (!eglDestroyContext(display_, context_)) {
      LOG(ERROR) << "eglDestroyContext() returned error "
                 << Hex(eglGetError());
    }
    context_ = EGL_NO_CONTEXT;
  }
}

// ---- Current context ----

std::shared_ptr<GlContext> GlContext::GetCurrent() {
  return current_context.lock();
}

// A thread with nothing current reports EGL_NO_CONTEXT, which would equal an empty context_; hence
// the HasContext() test.
bool GlContext::IsCurrent() const {
  return HasContext() && context_ == eglGetCurrentContext();
}

GlContext::ContextBinding GlContext::ThisContextBinding() {
  ContextBinding result;
  result.context_object = weak_from_this();
  result.display = display_;
  result.draw_surface = surface_;
  result.read_surface = surface_;
  result.context = context_;
  return result;
}

// A binding saved here must go to ExitContext() on the same thread, because use_mutex_ has to be
// unlocked by the thread that locked it.
absl::Status GlContext::EnterContext(ContextBinding* saved_context) {
  return SwitchContext(saved_context, ThisContextBinding());
}

absl::Status GlContext::ExitContext(const ContextBinding* saved_context) {
  ContextBinding no_context;
  if (!saved_context) saved_context = &no_context;
  return SwitchContext(nullptr, *saved_context);
}

void GlContext::GetCurrentContextBinding(ContextBinding* binding) {
  binding->display = eglGetCurrentDisplay();
  binding->draw_surface = eglGetCurrentSurface(EGL_DRAW);
  binding->read_surface = eglGetCurrentSurface(EGL_READ);
  binding->context = eglGetCurrentContext();
}

absl::Status GlContext::SetCurrentContextBinding(
    const ContextBinding& new_binding) {
  EnsureEglThreadRelease();
  EGLDisplay display = new_binding.display;
  // A binding that only releases the context carries no display, yet eglMakeCurrent() is given
  // one: the current display, or else the default.
  if (display == EGL_NO_DISPLAY) display = eglGetCurrentDisplay();
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLBoolean success =
      eglMakeCurrent(display, new_binding.draw_surface,
                     new_binding.read_surface, new_binding.context);
  RET_CHECK(success) << "eglMakeCurrent() returned error "
                     << Hex(eglGetError());
  return absl::OkStatus();
}

// Moves the calling thread from its present context to new_binding. A thread holds a GlContext's
// use_mutex_ while that object is its current_context, so a second thread entering the same
// context waits. If binding the new GlContext fails, the thread is left with none.
absl::Status GlContext::SwitchContext(ContextBinding* saved_context,
                                      const ContextBinding& new_binding) {
  std::shared_ptr<GlContext> old_context_obj = current_context.lock();
  std::shared_ptr<GlContext> new_context_obj =
      new_binding.context_object.lock();
  // Saved before the early return, so a nested EnterContext() records the context it is already
  // in. The matching ExitContext() then changes nothing, and the outer caller keeps its binding
  // and lock.
  if (saved_context) {
    saved_context->context_object = old_context_obj;
    GetCurrentContextBinding(saved_context);
  }
  // Two null pointers must not count as equal: the native contexts behind them may differ and
  // still need the switch below.
  if (new_context_obj && old_context_obj == new_context_obj) {
    return absl::OkStatus();
  }
  if (old_context_obj) {
    // Unbind before unlocking: EGL refuses a context that is still current on another thread, so a
    // waiter that got the mutex earlier could fail.
    RETURN_IF_ERROR(SetCurrentContextBinding({}));
    old_context_obj->use_mutex_.unlock();
    current_context.reset();
  }
  if (new_context_obj) {
    new_context_obj->use_mutex_.lock();
    absl::Status status = SetCurrentContextBinding(new_binding);
    if (!status.ok()) {
      new_context_obj->use_mutex_.unlock();
      return status;
    }
    current_context = new_context_obj;
    return absl::OkStatus();
  }
  // No GlContext stands behind this binding, which is empty or a native context bound by other
  // code, so there is no mutex to take.
  return SetCurrentContextBinding(new_binding);
}

// ---- Running work ----

absl::Status GlContext::Run(std::function<absl::Status()> gl_func,
                            int node_id, plenthar::Timestamp input_timestamp) {
  absl::Status status;
  if (gl_thread_) {
    bool had_gl_errors = false;
    // The GL thread already has the context current. The captures by reference hold because this
    // call blocks until the job is done.
    status = gl_thread_->Run(
        [this, &gl_func, node_id, &input_timestamp, &had_gl_errors] {
          if (gl_profiler_) {
            gl_profiler_->MarkTimestamp(node_id, input_timestamp, false);
          }
          absl::Status result = gl_func();
          if (gl_profiler_) {
            gl_profiler_->MarkTimestamp(node_id, input_timestamp, true);
          }
          had_gl_errors = CheckForGlErrors();
          return result;
        });
    LogUncheckedGlErrors(had_gl_errors);
  } else {
    ContextBinding saved_context;
    // If entering fails, gl_func does not run. Once it has run, the saved binding is restored
    // whatever its status, and a failed restore is returned in place of that status.
    RETURN_IF_ERROR(EnterContext(&saved_context));
    if (gl_profiler_) {
      gl_profiler_->MarkTimestamp(node_id, input_timestamp, false);
    }
    status = gl_func();
    if (gl_profiler_) {
      gl_profiler_->MarkTimestamp(node_id, input_timestamp, true);
    }
    LogUncheckedGlErrors(CheckForGlErrors());
    absl::Status exit_status = ExitContext(&saved_context);
    if (!exit_status.ok()) return exit_status;
  }
  return status;
}

void GlContext::RunWithoutWaiting(std::function<void()> gl_func) {
  if (gl_thread_) {
    // The self reference keeps the context alive until the queued job has run, even if the caller
    // drops its own pointer at once.
    gl_thread_->RunWithoutWaiting(
        [self = shared_from_this(), gl_func = std::move(gl_func)] {
          gl_func();
          LogUncheckedGlErrors(self->CheckForGlErrors());
        });
  } else {
    // Without a GL thread the work runs here, before the call returns, and errors are only logged.
    ContextBinding saved_context;
    absl::Status status = EnterContext(&saved_context);
    if (!status.ok()) {
      LOG(ERROR) << "Failed to enter context: " << status;
      return;
    }
    gl_func();
    LogUncheckedGlErrors(CheckForGlErrors());
    status = ExitContext(&saved_context);
    LOG_IF(ERROR, !status.ok()) << "Failed to exit context: " << status;
  }
}

void GlContext::SetProfilingContext(
    std::shared_ptr<plenthar::ProfilingContext> profiling_context) {
  if (gl_profiler_ || !profiling_context) return;
  gl_profiler_ = plenthar::CreateGlProfilingHelper(profiling_context);
}

bool GlContext::CheckForGlErrors() {
  if (!HasContext()) return false;
  bool had_error = false;
  // GL can hold several error flags, and each call returns and clears one, so reading goes on
  // until GL_NO_ERROR.
  for (GLenum error = gl_api().gl_get_error(); error != GL_NO_ERROR;
       error = gl_api().gl_get_error()) {
    had_error = true;
    const char* name;
    switch (error) {
      case GL_INVALID_ENUM:
        name = "GL_INVALID_ENUM";
        break;
      case GL_INVALID_VALUE:
        name = "GL_INVALID_VALUE";
        break;
      case GL_INVALID_OPERATION:
        name = "GL_INVALID_OPERATION";
        break;
      case GL_INVALID_FRAMEBUFFER_OPERATION:
        name = "GL_INVALID_FRAMEBUFFER_OPERATION";
        break;
      case GL_OUT_OF_MEMORY:
        name = "GL_OUT_OF_MEMORY";
        break;
      default:
        name = "UNKNOWN ERROR";
        break;
    }
    LOG(INFO) << "Found unchecked GL error: " << name;
  }
  return had_error;
}

void GlContext::LogUncheckedGlErrors(bool had_gl_errors) {
  if (had_gl_errors) LOG(WARNING) << "Ignoring unchecked GL error.";
}

// ---- Sync points ----

std::shared_ptr<GlSyncPoint> GlContext::CreateSyncToken() {
  if (gl_api().gl_wait_sync != nullptr) {
    return std::make_shared<GlFenceSyncPoint>(shared_from_this());
  }
  return std::make_shared<GlFinishSyncPoint>(shared_from_this());
}

std::shared_ptr<GlSyncPoint> GlContext::TestOnly_CreateSpecificSyncToken(
    SyncTokenTypeForTest type) {
  if (type == SyncTokenTypeForTest::kGlFinish) {
    return std::make_shared<GlFinishSyncPoint>(shared_from_this());
  }
  return nullptr;
}

void GlContext::WaitSyncToken(const std::shared_ptr<GlSyncPoint>& token) {
  CHECK(token);
  token->Wait();
}

bool GlContext::SyncTokenIsReady(const std::shared_ptr<GlSyncPoint>& token) {
  CHECK(token);
  return token->IsReady();
}

void GlContext::GlFinishCalled() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  ++finish_count_;
  finish_cv_.notify_all();
}

// Returns once finish_count_ exceeds count_to_pass: for 4, when it reaches 5. The caller may hold
// another context meanwhile, so two threads can wait on each other's contexts;
// finish_count_target_ and waiting_on_context_ let each serve the other's request instead of
// deadlocking.
void GlContext::WaitForGlFinishCountPast(int64_t count_to_pass) {
  if (finish_count_ > count_to_pass) return;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    // Raises the target without ever lowering it: with count_to_pass 4, a target of 3 becomes 5,
    // while 7 stays. A failed exchange reloads target for the next test.
    int64_t target = finish_count_target_.load();
    while (target <= count_to_pass &&
           !finish_count_target_.compare_exchange_weak(target,
                                                       count_to_pass + 1)) {
    }
    finish_cv_.notify_all();
    // The thread that holds this context may be asleep on another context's condition variable;
    // waking it there makes it check the target again.
    if (waiting_on_context_) waiting_on_context_->finish_cv_.notify_all();
  }

  auto finish_task = [this, count_to_pass]() {
    // The count only grows, so a value above count_to_pass means another glFinish() has already
    // done the work and a second would only stall.
    if (finish_count_ == count_to_pass) {
      glFinish();
      GlFinishCalled();
    }
  };

  // Queueing the task and waiting would block the very thread that has to run it.
  if (IsCurrent()) {
    finish_task();
    return;
  }

  std::shared_ptr<GlContext> home = GetCurrent();
  if (home) {
    std::lock_guard<std::mutex> lock(home->state_mutex_);
    home->waiting_on_context_ = this;
  }
  // Called without state_mutex_, since with no GL thread the task runs inside this call and
  // GlFinishCalled() locks that mutex. If another finish comes before a queued task runs, the loop
  // below can end early and the task does nothing.
  RunWithoutWaiting(finish_task);
  {
    std::unique_lock<std::mutex> lock(state_mutex_);
    while (finish_count_ <= count_to_pass) {
      if (home && home->finish_count_ < home->finish_count_target_) {
        // Another thread waits for a finish of our home context, which only
        // this thread can issue while it has that context current.
        lock.unlock();
        // With this context's state_mutex_ free, two threads serving each other cannot take the
        // two mutexes in opposite orders.
        glFinish();
        home->GlFinishCalled();
        lock.lock();
      } else {
        finish_cv_.wait(lock);
      }
    }
  }
  if (home) {
    std::lock_guard<std::mutex> lock(home->state_mutex_);
    home->waiting_on_context_ = nullptr;
  }
}

GlFenceSyncPoint::GlFenceSyncPoint(const std::shared_ptr<GlContext>& gl_context)
    : GlSyncPoint(gl_context) {
  // The flush sends the fence to the GPU; a wait from another context cannot flush this one's
  // commands and might otherwise never end.
  gl_context_->Run([this] {
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
  });
}

GlFenceSyncPoint::~GlFenceSyncPoint() {
  if (fence_ == nullptr) return;
  // The job may run after this object is gone, so it captures the handle and not this.
  GLsync fence = fence_;
  gl_context_->RunWithoutWaiting([fence] { glDeleteSync(fence); });
}

void GlFenceSyncPoint::Wait() {
  if (fence_ == nullptr) return;
  gl_context_->Run([this] {
    GLenum result = glClientWaitSync(fence_, 0, GL_TIMEOUT_IGNORED);
    // Resetting fence_ makes later waits return at once and leaves the destructor nothing to
    // delete.
    if (result == GL_CONDITION_SATISFIED || result == GL_ALREADY_SIGNALED) {
      glDeleteSync(fence_);
      fence_ = nullptr;
    }
  });
}

void GlFenceSyncPoint::WaitOnGpu() {
  if (fence_ == nullptr) return;
  // Issued in whatever context is current on the calling thread, not through gl_context_, because
  // it is that context's later commands that must wait on the GPU.
  gl_api().gl_wait_sync(fence_, 0, GL_TIMEOUT_IGNORED);
}

bool GlFenceSyncPoint::IsReady() {
  if (fence_ == nullptr) return true;
  bool ready = false;
  gl_context_->Run([this, &ready] {
    // A zero timeout only polls. Once the fence is signaled, later calls report ready from the
    // null handle.
    GLenum result = glClientWaitSync(fence_, 0, 0);
    if (result == GL_CONDITION_SATISFIED || result == GL_ALREADY_SIGNALED) {
      glDeleteSync(fence_);
      fence_ = nullptr;
      ready = true;
    }
  });
  return ready;
}

// The stored count is a snapshot: a glFinish() counted after it raises finish_count_ above it and
// marks this point as passed.
GlFinishSyncPoint::GlFinishSyncPoint(
    const std::shared_ptr<GlContext>& gl_context)
    : GlSyncPoint(gl_context),
      count_at_creation_(gl_context->finish_count_) {}

void GlFinishSyncPoint::Wait() {
  gl_context_->WaitForGlFinishCountPast(count_at_creation_);
}

bool GlFinishSyncPoint::IsReady() {
  return gl_context_->finish_count_ > count_at_creation_;
}

// Keeps one sync point per context. The new one replaces the old, which relies on it being the
// more recent: commands of one context complete in order, so it covers both. new_sync must not be
// null.
void GlMultiSyncPoint::Add(std::shared_ptr<GlSyncPoint> new_sync) {
  for (auto& sync : syncs_) {
    if (sync->GetContext() == new_sync->GetContext()) {
      sync = std::move(new_sync);
      return;
    }
  }
  syncs_.push_back(std::move(new_sync));
}

void GlMultiSyncPoint::Wait() {
  for (auto& sync : syncs_) sync->Wait();
  syncs_.clear();
}

// The points stay in the list, because a GPU wait does not tell the CPU that they are done.
void GlMultiSyncPoint::WaitOnGpu() {
  for (auto& sync : syncs_) sync->WaitOnGpu();
}

// Drops the ready points and keeps the rest: of three with one ready, two remain and the result is
// false. An empty list counts as ready.
bool GlMultiSyncPoint::IsReady() {
  std::vector<std::shared_ptr<GlSyncPoint>> remaining;
  for (auto& sync : syncs_) {
    if (!sync->IsReady()) remaining.push_back(std::move(sync));
  }
  syncs_ = std::move(remaining);
  return syncs_.empty();
}

}  // namespace ostrevin
