// Drives libmirrowin.so from the command line the way the in-car pipeline
// runner does: loads the library with dlopen, points it at the model files,
// registers the output callback, starts the graph, feeds it frames from
// image files or a synthetic sequence at a camera's pace (or as fast as
// possible), prints every face as it arrives and ends with a summary.
// `host_runner --help` lists the options and exit codes.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "tools/host_runner/runner.h"

namespace {

std::atomic<bool> interrupted{false};

// The first Ctrl-C asks the run to stop feeding and finish; the handler
// then gives way, so that a second one ends the process at once.
void OnInterrupt(int) { interrupted.store(true); }

void CatchInterrupt() {
  struct sigaction previous;
  if (sigaction(SIGINT, nullptr, &previous) != 0) return;
  // A shell that started us in the background ignores Ctrl-C for us: leave
  // it so.
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string ProgramDirectory() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", &path[0], path.size() - 1);
  if (length <= 0) return ".";
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// An installed runner finds the library and the models through its place in
// the installation; a built one through the build tree.
std::string FindLibrary() {
  const std::string dir = ProgramDirectory();
  for (const std::string& candidate :
       {dir + "/libmirrowin.so", dir + "/" INSTALLED_LIBRARY_RELATIVE_DIR "/libmirrowin.so"}) {
    if (Exists(candidate)) return candidate;
  }
  return dir + "/" MIRROWIN_RELATIVE_DIR "/libmirrowin.so";
}

std::string FindModels() {
  const std::string dir = ProgramDirectory();
  for (const std::string& candidate :
       {dir + "/" INSTALLED_MODELS_RELATIVE_DIR, dir + "/" MODELS_RELATIVE_DIR}) {
    if (Exists(candidate + "/" + host_runner::kModelFileName)) return candidate;
  }
  return "";
}

int Fail(const std::string& message, int code) {
  std::cerr << "host_runner: " << message << "\n";
  return code;
}

// Whether what was written to standard output got there.
int Flushed() {
  errno = 0;
  if (std::cout.flush()) return host_runner::kExitOk;
  return Fail(std::string("cannot write standard output: ") +
                  (errno != 0 ? std::strerror(errno) : "write error"),
              host_runner::kExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
  absl::StatusOr<host_runner::ParsedArguments> parsed =
      host_runner::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok()) {
    std::cerr << "host_runner: " << parsed.status().message()
              << "\nTry 'host_runner --help' for more information.\n";
    return host_runner::kExitUsage;
  }
  if (parsed->command == host_runner::Command::kHelp) {
    std::cout << host_runner::Usage();
    return Flushed();
  }
  if (parsed->command == host_runner::Command::kVersion) {
    std::cout << host_runner::VersionText();
    return Flushed();
  }
  host_runner::RunnerOptions& options = parsed->options;
  if (options.library.empty()) options.library = FindLibrary();
  if (options.base_dir.empty()) options.base_dir = FindModels();
  options.status_line = isatty(STDERR_FILENO) == 1;

  // Kept loaded until exit: the library's state lives as long as the process.
  void* handle = dlopen(options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return Fail(std::string("cannot load the library: ") + dlerror(),
                host_runner::kExitUsage);
  }
  host_runner::LibraryApi api;
  std::vector<std::string> missing;
#define HOST_RUNNER_RESOLVE(name)                                         \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name)); \
  if (api.name == nullptr) missing.push_back(#name);
  PREBUILT_RUNNER_FUNCTIONS(HOST_RUNNER_RESOLVE)
#undef HOST_RUNNER_RESOLVE
  if (!missing.empty()) {
    return Fail(options.library + " lacks " + absl::StrJoin(missing, ", "),
                host_runner::kExitUsage);
  }
  if (options.verbosity >= 2) {
    std::cerr << "host_runner: library " << options.library << "\n";
  }
  CatchInterrupt();
  return host_runner::Run(options, api, std::cout, std::cerr, &interrupted);
}
