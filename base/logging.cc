#include "base/logging.h"

#include <dlfcn.h>

#include <string>

#include "absl/base/const_init.h"
#include "absl/synchronization/mutex.h"

namespace base {
namespace {

// Hands every glog line to the platform log under the tag "native".
class NativeLogSink : public google::LogSink {
 public:
  void send(google::LogSeverity severity, const char* /*full_filename*/,
            const char* base_filename, int line,
            const google::LogMessageTime& /*time*/, const char* message,
            size_t message_len) override {
    LogRecord record;
    record.priority = SeverityToPriority(severity);
    record.tag = kNativeLogTag;
    record.severity = severity;
    record.file = base_filename != nullptr ? base_filename : "";
    record.line = line;
    record.message.assign(message, message_len);
    internal::PlatformLogWriteRecord(record);
  }
};

// glog is shared by the whole process. Whoever set it up first owns it: when
// that is not us (a host that logs through glog itself, or another library
// of ours already loaded), our lines simply follow its settings and we touch
// nothing. Otherwise we set glog up for the platform log and remember what we
// changed, so that ShutdownLogging (run when this copy of the code is
// unloaded) leaves the process as it found it: our sink gone, the flags back,
// glog uninitialised again.
struct Setup {
  bool done = false;
  bool owns_glog = false;
  bool logtostderr = false;
  bool alsologtostderr = false;
  bool logtostdout = false;
  int32_t stderrthreshold = 0;
};

ABSL_CONST_INIT absl::Mutex setup_mutex(absl::kConstInit);
Setup setup ABSL_GUARDED_BY(setup_mutex);
// Lives in this copy's static storage, so nothing is left on the heap once
// it is unloaded.
NativeLogSink native_sink;

// Sets logging up at load and undoes it at unload (or at exit).
struct LoadGuard {
  LoadGuard() { InitLogging(); }
  ~LoadGuard() { internal::ShutdownLogging(); }
} load_guard;

}  // namespace

void InitLogging(const char* program_name) {
  absl::MutexLock lock(&setup_mutex);
  if (setup.done) return;
  setup.done = true;
  if (google::IsGoogleLoggingInitialized()) return;
  setup.owns_glog = true;
  // glog never gives back what it allocates for the process (its flags, its
  // destinations): unloading it along with a library of ours and loading it
  // again would lose that memory on every cycle. Once brought in, it stays.
  Dl_info glog_library;
  if (dladdr(reinterpret_cast<void*>(&google::IsGoogleLoggingInitialized),
             &glog_library) != 0 &&
      glog_library.dli_fname != nullptr) {
    dlopen(glog_library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  setup.logtostderr = FLAGS_logtostderr;
  setup.alsologtostderr = FLAGS_alsologtostderr;
  setup.logtostdout = FLAGS_logtostdout;
  setup.stderrthreshold = FLAGS_stderrthreshold;
  // The platform log is the only destination: glog itself prints nothing
  // to the terminal and writes no files, so each line appears once.
  FLAGS_logtostderr = false;
  FLAGS_alsologtostderr = false;
  FLAGS_logtostdout = false;
  FLAGS_stderrthreshold = google::NUM_SEVERITIES;
  // glog keeps the name's address: it must outlive our set-up, which a
  // literal of this copy does.
  static_cast<void>(program_name);
  google::InitGoogleLogging("mirrowin");
  for (int severity = 0; severity < google::NUM_SEVERITIES; ++severity) {
    google::SetLogDestination(severity, "");
  }
  google::AddLogSink(&native_sink);
}

namespace internal {

void ShutdownLogging() {
  absl::MutexLock lock(&setup_mutex);
  if (!setup.done) return;
  setup.done = false;
  if (!setup.owns_glog) return;
  setup.owns_glog = false;
  google::RemoveLogSink(&native_sink);
  if (google::IsGoogleLoggingInitialized()) google::ShutdownGoogleLogging();
  FLAGS_logtostderr = setup.logtostderr;
  FLAGS_alsologtostderr = setup.alsologtostderr;
  FLAGS_logtostdout = setup.logtostdout;
  FLAGS_stderrthreshold = setup.stderrthreshold;
}

bool OwnsGlog() {
  absl::MutexLock lock(&setup_mutex);
  return setup.owns_glog;
}

}  // namespace internal
}  // namespace base
