// Loads, drives and unloads libmirrowin.so a hundred times in one process,
// through a host program (reload_host.cc): foreign hosts that never use glog
// or log through glog between the cycles, and a host built on our own base
// libraries, which defines the same flags as the library.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "gtest/gtest.h"

extern char** environ;

namespace {

constexpr int kCycles = 100;

struct HostRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

HostRun RunHost(const std::string& mode) {
  HostRun run;
  char out_path[] = "/tmp/reload_host_out_XXXXXX";
  char err_path[] = "/tmp/reload_host_err_XXXXXX";
  const int out_fd = mkstemp(out_path);
  const int err_fd = mkstemp(err_path);
  if (out_fd < 0 || err_fd < 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  const std::string cycles = std::to_string(kCycles);
  // The plain host does not link glog at all; the linked one holds our own
  // base libraries.
  const char* host = mode == "plain"    ? RELOAD_HOST_PLAIN_PATH
                     : mode == "linked" ? RELOAD_HOST_LINKED_PATH
                                        : RELOAD_HOST_PATH;
  std::vector<const char*> argv = {host, MIRROWIN_LIBRARY_PATH,
                                   MIRROWIN_MODELS_DIR, cycles.c_str(),
                                   mode.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, host, &actions, nullptr,
                  const_cast<char**>(argv.data()), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out_fd);
  close(err_fd);
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  unlink(out_path);
  unlink(err_path);
  return run;
}

int CountLinesWith(const std::string& text, const std::string& needle) {
  int count = 0;
  for (absl::string_view line : absl::StrSplit(text, '\n')) {
    if (absl::StrContains(line, needle)) ++count;
  }
  return count;
}

int CountLinesEndingWith(const std::string& text, const std::string& end) {
  int count = 0;
  for (absl::string_view line : absl::StrSplit(text, '\n')) {
    if (absl::EndsWith(line, end)) ++count;
  }
  return count;
}

class ReloadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReloadTest, HundredCyclesInOneProcess) {
  const std::string mode = GetParam();
  const HostRun run = RunHost(mode);
  ASSERT_EQ(run.exit_code, 0) << run.err.substr(0, 4000);

  // Every cycle was driven, and every start that failed logged its failure
  // exactly once: no sink of an earlier cycle is left to repeat it.
  int failed_starts = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const std::string prefix = absl::StrCat("cycle ", cycle, " start ");
    ASSERT_EQ(CountLinesWith(run.out, prefix), 1) << cycle;
    if (CountLinesWith(run.out, prefix + "1 ") == 1) ++failed_starts;
  }
  EXPECT_EQ(CountLinesWith(run.err, "The face graph is not part of this build"),
            failed_starts);
  // The host's own lines appear once each; the plain host writes none.
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    EXPECT_EQ(CountLinesEndingWith(run.err, absl::StrCat("host line ", cycle)),
              mode == "plain" ? 0 : 1)
        << cycle;
  }

  // Memory stays flat (under the address sanitizer its leak check at exit
  // stands in for this). The third-party libraries that are unloaded and
  // loaded again with the library leave a little of their own behind each
  // time (registries); with them kept loaded only our code is cycled, and
  // then not a byte may stay behind.
  long rss_warm = -1, rss_end = -1;
  size_t heap_warm = 0, heap_end = 0;
  const size_t rss_at = run.out.rfind("rss ");
  const size_t heap_at = run.out.rfind("heap ");
  ASSERT_NE(rss_at, std::string::npos);
  ASSERT_NE(heap_at, std::string::npos);
  ASSERT_EQ(sscanf(run.out.c_str() + rss_at, "rss %ld %ld", &rss_warm, &rss_end),
            2);
  ASSERT_EQ(sscanf(run.out.c_str() + heap_at, "heap %zu %zu", &heap_warm,
                   &heap_end),
            2);
  [[maybe_unused]] const int cycles = kCycles - 10;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The thread sanitizer keeps its own records of every thread and mapping
  // of the process (tens of kB a cycle); only the heap count is ours there.
  EXPECT_LT(rss_end - rss_warm, 256) << "kB over " << cycles << " cycles";
#endif
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(static_cast<long>(heap_end - heap_warm),
            mode == "keep_deps" ? 1024 : 40 * 1024)
      << "bytes over " << cycles << " cycles";
#endif
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReloadTest,
                         ::testing::Values("plain", "glog", "glog_init",
                                           "keep_deps", "linked"));

}  // namespace
