// Drives libmirrowin.so from the command line the way the in-car pipeline
// runner does: loads the library with dlopen, points it at the model files,
// registers the output callback, starts the graph, feeds it frames from
// image files or a synthetic sequence at a camera's pace (or as fast as
// possible), prints every face as it arrives and ends with a summary.
// `host_runner --help` lists the options.

#include <dlfcn.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "tools/host_runner/runner.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string ProgramDirectory() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", &path[0], path.size() - 1);
  if (length <= 0) return ".";
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Next to the runner first (an installed pair), then the build tree.
std::string FindLibrary() {
  const std::string dir = ProgramDirectory();
  const std::string beside = dir + "/libmirrowin.so";
  if (Exists(beside)) return beside;
  return dir + "/" MIRROWIN_RELATIVE_DIR "/libmirrowin.so";
}

// The bundled model and anchors written by the build.
std::string FindModels() {
  const std::string dir = ProgramDirectory() + "/" MODELS_RELATIVE_DIR;
  return Exists(dir) ? dir : "";
}

}  // namespace

int main(int argc, char** argv) {
  absl::StatusOr<host_runner::RunnerOptions> options =
      host_runner::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.ok()) {
    std::cerr << options.status().message();
    if (options.status().message().back() != '\n') std::cerr << "\n";
    return host_runner::kExitUsage;
  }
  if (options->library.empty()) options->library = FindLibrary();
  if (options->base_dir.empty()) options->base_dir = FindModels();

  std::cout << "library: " << options->library << "\n";
  // Kept loaded until exit: the library's state lives as long as the process.
  void* handle = dlopen(options->library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::cerr << "cannot load " << options->library << ": " << dlerror()
              << "\n";
    return host_runner::kExitUsage;
  }
  host_runner::LibraryApi api;
  std::vector<std::string> missing;
#define HOST_RUNNER_RESOLVE(name)                                         \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name)); \
  if (api.name == nullptr) missing.push_back(#name);
  PREBUILT_RUNNER_FUNCTIONS(HOST_RUNNER_RESOLVE)
#undef HOST_RUNNER_RESOLVE
  if (!missing.empty()) {
    std::cerr << options->library << " lacks " << absl::StrJoin(missing, ", ")
              << "\n";
    return host_runner::kExitUsage;
  }
  return host_runner::Run(*options, api, std::cout, std::cerr);
}
