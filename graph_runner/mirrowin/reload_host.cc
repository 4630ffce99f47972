// A pipeline runner in miniature, for the reload test: loads libmirrowin.so,
// drives it (callbacks, start, frames, stop, reset) and unloads it, cycle
// after cycle, in one process. Built as reload_host and reload_host_plain it
// links none of our own code: a foreign host, which either never touches glog
// or logs through glog itself between the cycles.
//
//   reload_host <library> <models dir> <cycles> <mode>
//
// Modes: "plain" never uses glog (built as reload_host_plain, the host does
// not even link it); "glog" logs through glog without setting
// it up; "glog_init" sets glog up first (to standard error, with settings of
// its own) and checks after every load that they were left alone;
// "keep_deps" is "glog" in a host that keeps every library libmirrowin.so
// depends on loaded (as a runner that uses them itself does), so that
// whatever those libraries keep for the process outlives the cycles.
//
// Built as reload_host_linked, the host holds our own base libraries
// (util_task, framework_deps and the thread pool's processor utilities) and
// with them the same Abseil flags, status payload printer and logging set-up
// the library carries: mode "linked" logs through them, checks after every
// load and unload that the process's flag registry still holds exactly the
// host's flags (the library's own never reach it), and makes a failed
// RET_CHECK print through the host's status code.
//
// Standard output gets one line per cycle, "cycle <k> start <result>
// frames <accepted> outputs <count>", and at the end "rss <kB after the
// first 10 cycles> <kB at the end>" and "heap <bytes allocated after the
// first 10 cycles> <bytes allocated at the end>". Exit codes: 0 done, 1 bad arguments,
// 2 the library did not load or lacks a function, 3 the host's glog settings
// changed, 4 the library stayed mapped after dlclose or the graph library
// beside it did not, 5 the host's flag registry changed.
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graph_runner/mirrowin/prebuilt_runner.h"

#if !defined(RELOAD_HOST_WITHOUT_GLOG)
#include <glog/logging.h>
#endif

#if defined(RELOAD_HOST_LINKS_BASE)
#include <map>

#include "absl/flags/declare.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "framework/deps/cpu_util.h"
#include "util/task/ret_check.h"
#include "util/task/status.h"

ABSL_DECLARE_FLAG(bool, ret_check_abort_on_failure);
ABSL_DECLARE_FLAG(std::string, system_cpu_max_freq_file);
#endif

namespace {

struct Functions {
#define OW_DECLARE(name) decltype(&::PrebuiltTavelcorRunner_##name) name;
  OW_DECLARE(SetBaseDirectoryName)
  OW_DECLARE(GetVersion)
  OW_DECLARE(GetSupportedGraphConfigs)
  OW_DECLARE(SetOutputStreamCallback)
  OW_DECLARE(SetGraphTerminationCallback)
  OW_DECLARE(StartGraphExecution)
  OW_DECLARE(SetInputStreamPixelData)
  OW_DECLARE(StopGraphExecution)
  OW_DECLARE(ResetGraph)
#undef OW_DECLARE
};

std::atomic<int> outputs{0};

void OnOutput(void* /*cookie*/, int32_t /*stream_index*/, int64_t /*timestamp*/,
              const uint8_t* /*data*/, size_t /*size*/) {
  outputs.fetch_add(1);
}

void OnTermination(void* /*cookie*/, const uint8_t* /*data*/, size_t /*size*/) {}

bool Resolve(void* handle, Functions* f) {
  bool ok = true;
#define OW_RESOLVE(name)                                                    \
  f->name = reinterpret_cast<decltype(f->name)>(                            \
      dlsym(handle, "PrebuiltTavelcorRunner_" #name));                      \
  ok = ok && f->name != nullptr;
  OW_RESOLVE(SetBaseDirectoryName)
  OW_RESOLVE(GetVersion)
  OW_RESOLVE(GetSupportedGraphConfigs)
  OW_RESOLVE(SetOutputStreamCallback)
  OW_RESOLVE(SetGraphTerminationCallback)
  OW_RESOLVE(StartGraphExecution)
  OW_RESOLVE(SetInputStreamPixelData)
  OW_RESOLVE(StopGraphExecution)
  OW_RESOLVE(ResetGraph)
#undef OW_RESOLVE
  return ok;
}

long ResidentKilobytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long size = 0, resident = 0;
  const int n = fscanf(f, "%ld %ld", &size, &resident);
  fclose(f);
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

#if !defined(RELOAD_HOST_WITHOUT_GLOG)
struct GlogSettings {
  bool logtostderr;
  bool alsologtostderr;
  int32_t stderrthreshold;
  int32_t minloglevel;
  bool operator==(const GlogSettings& o) const {
    return logtostderr == o.logtostderr &&
           alsologtostderr == o.alsologtostderr &&
           stderrthreshold == o.stderrthreshold && minloglevel == o.minloglevel;
  }
};

GlogSettings CurrentGlogSettings() {
  return {FLAGS_logtostderr, FLAGS_alsologtostderr, FLAGS_stderrthreshold,
          FLAGS_minloglevel};
}

bool HostSettingsKept(const std::string& mode, const GlogSettings& host) {
  return mode != "glog_init" || CurrentGlogSettings() == host;
}

void HostLog(const std::string& mode, int cycle) {
  if (mode != "plain") LOG(INFO) << "host line " << cycle;
}
#else
struct GlogSettings {};
bool HostSettingsKept(const std::string&, const GlogSettings&) { return true; }
void HostLog(const std::string&, int) {}
#endif

#if defined(RELOAD_HOST_LINKS_BASE)
// The process's flag registry: each name with the flag found for it.
std::map<std::string, const absl::CommandLineFlag*> HostFlags() {
  std::map<std::string, const absl::CommandLineFlag*> flags;
  for (const auto& entry : absl::GetAllFlags()) {
    flags.emplace(std::string(entry.first), entry.second);
  }
  return flags;
}

// The host's own copies of the flags the library defines too are the ones
// registered, and its status code works.
bool HostFlagsKept(
    const std::map<std::string, const absl::CommandLineFlag*>& before) {
  if (HostFlags() != before) return false;
  if (absl::FindCommandLineFlag("ret_check_abort_on_failure") !=
          &absl::GetFlagReflectionHandle(FLAGS_ret_check_abort_on_failure) ||
      absl::FindCommandLineFlag("system_cpu_max_freq_file") !=
          &absl::GetFlagReflectionHandle(FLAGS_system_cpu_max_freq_file)) {
    return false;
  }
  const absl::Status status = [] () -> absl::Status {
    RET_CHECK(plenthar::NumCPUCores() < 0).SetNoLogging() << "host check";
    return absl::OkStatus();
  }();
  return absl::IsInternal(status) &&
         status.ToString().find("host check") != std::string::npos;
}
#endif

// Keeps every object loaded now, except `library`, loaded for good.
int KeepLoaded(struct dl_phdr_info* info, size_t /*size*/, void* library) {
  const char* name = info->dlpi_name;
  if (name == nullptr || name[0] == '\0') return 0;
  if (strstr(name, static_cast<const char*>(library)) != nullptr) return 0;
  dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <library> <models dir> <cycles> <mode>\n",
            argv[0]);
    return 1;
  }
  const char* library = argv[1];
  const std::string models = argv[2];
  const int cycles = atoi(argv[3]);
  const std::string mode = argv[4];
  const char* slash = strrchr(library, '/');
  const std::string graph_library =
      (slash != nullptr ? std::string(library, slash + 1) : std::string()) +
      "libmirrowin_graph.so";
  if (cycles < 1 || (mode != "plain" && mode != "glog" &&
                     mode != "glog_init" && mode != "keep_deps" &&
                     mode != "linked")) {
    return 1;
  }
#if defined(RELOAD_HOST_LINKS_BASE)
  if (mode != "linked") return 1;
  const auto host_flags = HostFlags();
  if (!HostFlagsKept(host_flags)) return 5;
#else
  if (mode == "linked") return 1;
#endif
  if (mode == "keep_deps") {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return 2;
    const char* base = strrchr(library, '/');
    dl_iterate_phdr(&KeepLoaded,
                    const_cast<char*>(base != nullptr ? base + 1 : library));
    dlclose(handle);
  }
  GlogSettings host_settings{};
#if defined(RELOAD_HOST_WITHOUT_GLOG)
  if (mode != "plain") return 1;
#else
  if (mode == "glog_init") {
    FLAGS_logtostderr = true;
    FLAGS_stderrthreshold = 1;
    FLAGS_minloglevel = 0;
    google::InitGoogleLogging(argv[0]);
    host_settings = CurrentGlogSettings();
  }
#endif

  // A 64 x 48 grey frame.
  std::vector<uint8_t> pixels(64 * 48, 80);
  long rss_warm = -1;
  size_t heap_warm = 0;
  int cookie = 0;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      fprintf(stderr, "dlopen: %s\n", dlerror());
      return 2;
    }
    Functions f;
    if (!Resolve(handle, &f)) return 2;
    if (!HostSettingsKept(mode, host_settings)) return 3;
#if defined(RELOAD_HOST_LINKS_BASE)
    if (!HostFlagsKept(host_flags)) return 5;
#endif

    outputs.store(0);
    f.SetBaseDirectoryName(models.data(), models.size());
    const uint8_t* config = nullptr;
    size_t config_size = 0;
    f.GetSupportedGraphConfigs(&config, &config_size);
    f.SetOutputStreamCallback(&OnOutput);
    f.SetGraphTerminationCallback(&OnTermination);
    const int started = f.StartGraphExecution(&cookie);
    int accepted = 0;
    for (int frame = 0; frame < 3; ++frame) {
      if (f.SetInputStreamPixelData(0, (cycle * 3 + frame) * 33333,
                                    pixels.data(), 64, 48, 64,
                                    PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8) == 0) {
        ++accepted;
      }
    }
    f.StopGraphExecution(/*flush=*/true);
    f.ResetGraph();
    if (!HostSettingsKept(mode, host_settings)) return 3;
    printf("cycle %d start %d frames %d outputs %d\n", cycle, started,
           accepted, outputs.load());
    fflush(stdout);

    dlclose(handle);
    // The library itself is unmapped; the graph library it needs is never
    // (what protobuf and glog keep of it must stay valid), so the next dlopen
    // finds the same graph state.
    void* still = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr) return 4;
    void* graph = dlopen(graph_library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (graph == nullptr) return 4;
    dlclose(graph);
    HostLog(mode, cycle);
    if (!HostSettingsKept(mode, host_settings)) return 3;
#if defined(RELOAD_HOST_LINKS_BASE)
    if (!HostFlagsKept(host_flags)) return 5;
#endif
    if (cycle == 9) {
      rss_warm = ResidentKilobytes();
      heap_warm = mallinfo2().uordblks;
    }
  }
  printf("rss %ld %ld\n", rss_warm, ResidentKilobytes());
  printf("heap %zu %zu\n", heap_warm, mallinfo2().uordblks);
  return 0;
}
