// Loads the built libmirrowin.so the way a runner does and checks what the
// runner sees through its seventeen functions.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "base/fresh_process_testing.h"
#include "gmock/gmock.h"
#include "graph_runner/mirrowin/graph_runner_options.pb.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"
#include "gtest/gtest.h"

namespace mirrowin {
namespace {

// The library's functions, resolved by name. Member names drop the prefix.
struct Runner {
#define DECLARE_MEMBER(name) decltype(&::name) name = nullptr;
  PREBUILT_RUNNER_FUNCTIONS(DECLARE_MEMBER)
#undef DECLARE_MEMBER
};

class RunnerInterfaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Left loaded: the library's singleton lives until the process ends.
    handle_ = dlopen(MIRROWIN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
#define RESOLVE(name)                                                 \
  runner_.name = reinterpret_cast<decltype(runner_.name)>(            \
      dlsym(handle_, #name));                                         \
  ASSERT_NE(runner_.name, nullptr) << "unresolved " #name;
    PREBUILT_RUNNER_FUNCTIONS(RESOLVE)
#undef RESOLVE
  }

  void SetUp() override {
    if (handle_ == nullptr) GTEST_SKIP() << "library not loaded";
  }

  static void CheckErrorQueriesFollowTheRecordedFailure();
  static void CheckWithoutAGraphFramesAreRefusedAndStopsDoNothing();

  static void* handle_;
  static Runner runner_;
};

void* RunnerInterfaceTest::handle_ = nullptr;
Runner RunnerInterfaceTest::runner_;

// The library's error record and its started mark last as long as the
// process, and other tests of this program start graphs: the tests that need
// a library that has seen nothing run in a fresh process.
TEST_F(RunnerInterfaceTest, ErrorQueriesFollowTheRecordedFailure) {
  base::testing::ExpectInFreshProcess(CheckErrorQueriesFollowTheRecordedFailure);
}

TEST_F(RunnerInterfaceTest, WithoutAGraphFramesAreRefusedAndStopsDoNothing) {
  base::testing::ExpectInFreshProcess(
      CheckWithoutAGraphFramesAreRefusedAndStopsDoNothing);
}

void RunnerInterfaceTest::CheckErrorQueriesFollowTheRecordedFailure() {
  // Nothing in this process failed before this point.
  EXPECT_STREQ(runner_.PrebuiltTavelcorRunner_GetVersion(), "0.1");
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_GetErrorCode(), 0);

  char buffer[16];
  std::memset(buffer, '#', sizeof(buffer));
  size_t length = 0;
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_GetErrorMessage(buffer, 7, &length),
            0);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(16, '#'));
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_GetErrorMessage(buffer, 8, &length),
            0);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)),
            "No error" + std::string(8, '#'));

  // A start without an output callback fails, and the runner can see it.
  ASSERT_EQ(runner_.PrebuiltTavelcorRunner_SetOutputStreamCallback(nullptr), 0);
  int cookie = 0;
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_StartGraphExecution(&cookie), 1);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_GetErrorCode(), 1);
  ASSERT_EQ(runner_.PrebuiltTavelcorRunner_GetErrorMessage(nullptr, 0, &length),
            0);
  ASSERT_GT(length, 0u);
  std::string message(length - 1, '#');
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_GetErrorMessage(
                &message[0], message.size(), &length),
            0);
  EXPECT_EQ(message, std::string(length - 1, '#'));
  message.assign(length, '#');
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_GetErrorMessage(
                &message[0], message.size(), &length),
            0);
  EXPECT_NE(message, "No error");
  EXPECT_EQ(message.find('#'), std::string::npos) << message;
  // The failed start left no started mark.
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_StartGraphExecution(&cookie), 1);
}

TEST_F(RunnerInterfaceTest, SupportedGraphDescriptionIsBuiltOnce) {
  const uint8_t* first = nullptr;
  size_t first_size = 0;
  ASSERT_EQ(runner_.PrebuiltTavelcorRunner_GetSupportedGraphConfigs(
                &first, &first_size),
            0);
  ASSERT_EQ(first_size, 88u);
  const std::string bytes(reinterpret_cast<const char*>(first), first_size);

  // Other functions that fetch the singleton don't disturb it.
  ASSERT_EQ(runner_.PrebuiltTavelcorRunner_SetGraphTerminationCallback(nullptr),
            0);
  ASSERT_EQ(runner_.PrebuiltTavelcorRunner_ResetGraph(), 0);
  const uint8_t* second = nullptr;
  size_t second_size = 0;
  ASSERT_EQ(runner_.PrebuiltTavelcorRunner_GetSupportedGraphConfigs(
                &second, &second_size),
            0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second_size, 88u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second), second_size),
            bytes);

  graph_runner::Options options;
  ASSERT_TRUE(options.ParseFromString(bytes));
  EXPECT_EQ(options.graph_name(), "Face Tracker Graph");
  ASSERT_EQ(options.input_configs_size(), 1);
  ASSERT_EQ(options.input_configs(0).input_streams_size(), 1);
  EXPECT_EQ(options.input_configs(0).input_streams(0).cam_config().cam_id(),
            "/dev/video2");
  ASSERT_EQ(options.output_configs_size(), 1);
  EXPECT_EQ(options.output_configs(0).stream_name(), "DemoStream");
}

TEST_F(RunnerInterfaceTest, UnsupportedAndIgnoredFunctionsAnswerFixed) {
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_SetInputStreamData(0, 5, "x", 1), 1);
  const uint8_t* data = nullptr;
  size_t size = 0;
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_GetDebugInfo(&data, &size), 1);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_UpdateGraphConfig("config", 6), 0);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_SetOutputPixelStreamCallback(
                nullptr),
            0);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_StartGraphProfiling(1.0f, 2.0f), 0);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_StopGraphProfiling(), 0);
}

void RunnerInterfaceTest::CheckWithoutAGraphFramesAreRefusedAndStopsDoNothing() {
  std::string frame(640 * 480, '\x80');
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                0, 1000, reinterpret_cast<const uint8_t*>(frame.data()), 640,
                480, 640, 2),
            1);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_SetInputStreamPixelData(
                0, 2000, nullptr, 640, 480, 640, 2),
            1);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_StopGraphExecution(true), 0);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_StopGraphExecution(false), 0);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_ResetGraph(), 0);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_SetBaseDirectoryName("/m", 2), 0);
  EXPECT_EQ(runner_.PrebuiltTavelcorRunner_SetBaseDirectoryName(nullptr, 2), 1);
}

// The dynamic symbol table of a built library, as nm lists it.
void ListDynamicSymbols(const std::string& options, const std::string& library,
                        std::string* listing) {
  const std::string command =
      std::string(NM_PROGRAM) + " -D " + options + " " + library;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"),
                                             pclose);
  ASSERT_NE(pipe, nullptr) << command;
  char chunk[4096];
  size_t read;
  while ((read = fread(chunk, 1, sizeof(chunk), pipe.get())) > 0) {
    listing->append(chunk, read);
  }
  ASSERT_EQ(pclose(pipe.release()), 0) << command;
}

TEST(LibraryExportsTest, OnlyTheRunnerFunctionsAreExported) {
  std::string listing;
  ASSERT_NO_FATAL_FAILURE(
      ListDynamicSymbols("--defined-only", MIRROWIN_LIBRARY_PATH, &listing));

  // Lines are "<address> <type> <name>".
  std::set<std::string> functions;
  std::set<std::string> others;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name && type == "T") {
      functions.insert(name);
    } else if (!line.empty()) {
      others.insert(line);
    }
  }
  const std::set<std::string> expected = {
#define NAME(name) #name,
      PREBUILT_RUNNER_FUNCTIONS(NAME)
#undef NAME
  };
  EXPECT_EQ(expected.size(), 17u);
  EXPECT_EQ(functions, expected);
  EXPECT_THAT(others, ::testing::IsEmpty()) << listing;
}

// The graph library keeps its flags in a registry of its own: it reaches
// none of the process-wide flag registry's functions, so its flags can never
// meet a host's of the same name.
TEST(LibraryExportsTest, GraphLibraryKeepsItsFlagsToItself) {
  std::string library = MIRROWIN_LIBRARY_PATH;
  library = library.substr(0, library.rfind('/') + 1) + "libmirrowin_graph.so";
  std::string listing;
  ASSERT_NO_FATAL_FAILURE(
      ListDynamicSymbols("--undefined-only -C", library, &listing));
  ASSERT_THAT(listing, ::testing::HasSubstr("absl::"));
  for (const char* function :
       {"flags_internal::RegisterCommandLineFlag(",
        "flags_internal::Retire(", "flags_internal::ForEachFlag(",
        "FindCommandLineFlag(", "GetAllFlags("}) {
    EXPECT_THAT(listing, ::testing::Not(::testing::HasSubstr(function)));
  }
}

}  // namespace
}  // namespace mirrowin
