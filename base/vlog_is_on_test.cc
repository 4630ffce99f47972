#include "base/vlog_is_on.h"

#include <cerrno>
#include <string>

#include "absl/time/clock.h"
#include "base/fresh_process_testing.h"

#include "gtest/gtest.h"

namespace base {
namespace {

// Asks a fresh site, as a verbose statement in `file` would.
bool Enabled(int level, const char* file) {
  VLogSite site;
  return internal::VLogEnabled(&site, level, file);
}

TEST(VLogTest, GlobalLevelAppliesWithoutModules) {
  EXPECT_TRUE(Enabled(0, "path/plain.cc"));
  EXPECT_FALSE(Enabled(1, "path/plain.cc"));
  SetVerbosity(2);
  EXPECT_TRUE(Enabled(2, "path/plain.cc"));
  SetVerbosity(0);
}

TEST(VLogTest, CachedSiteFollowsConfigurationChanges) {
  VLogSite site;
  EXPECT_FALSE(internal::VLogEnabled(&site, 1, "dir/cached.cc"));
  SetVLOGLevel("cached", 1);
  EXPECT_TRUE(internal::VLogEnabled(&site, 1, "dir/cached.cc"));
  // A change of --v behind our back also reaches the site.
  SetVLOGLevel("cached", internal::kNoVLogLevel);
  FLAGS_v = 3;
  EXPECT_TRUE(internal::VLogEnabled(&site, 3, "dir/cached.cc"));
  FLAGS_v = 0;
  EXPECT_FALSE(internal::VLogEnabled(&site, 1, "dir/cached.cc"));
}

void CheckSetVLOGLevelReportsThePreviousLevel() {
  EXPECT_EQ(SetVLOGLevel("prevmod", 3), 0);  // the global level applied
  EXPECT_TRUE(Enabled(3, "x/prevmod.cc"));
  EXPECT_EQ(SetVLOGLevel("prevmod", 1), 3);
  // A name covered by a glob entry reports its level and gets no entry.
  SetVLOGLevel("glob*", 4);
  EXPECT_EQ(SetVLOGLevel("globby", 2), 4);
  EXPECT_TRUE(Enabled(4, "x/globby.cc"));
  // A newer matching pattern takes precedence.
  SetVLOGLevel("newer*", 1);
  SetVLOGLevel("newe*", 2);
  EXPECT_TRUE(Enabled(2, "x/newerfile.cc"));
}

TEST(VLogTest, ModulePatternsMatchModuleNamesAndPathStems) {
  SetVLOGLevel("vfoo", 2);
  SetVLOGLevel("vbar*", 1);
  SetVLOGLevel("vdir/vqux", 2);
  SetVLOGLevel("*/vdir2/vquux", 2);
  struct Case {
    const char* file;
    int level;
    bool enabled;
  } cases[] = {
      {"path/vfoo.cc", 2, true},       {"path/vfoo-inl.h", 2, true},
      {"path/vfoo.x.cc", 2, true},     {"path/vfoo.cc", 3, false},
      {"path/vbarbaz.cc", 1, true},    {"path/vbarbaz.cc", 2, false},
      {"vdir/vqux.cc", 2, true},       {"a/vdir/vqux.cc", 2, false},
      {"a/vdir2/vquux.cc", 2, true},   {"path/vfoox.cc", 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Enabled(c.level, c.file), c.enabled) << c.file << " " << c.level;
  }
}

// Module entries last as long as the process, so a repeated run would find
// the levels this one set: it runs in a fresh process.
TEST(VLogTest, SetVLOGLevelReportsThePreviousLevel) {
  testing::ExpectInFreshProcess(CheckSetVLOGLevelReportsThePreviousLevel);
}

TEST(VLogTest, PreservesErrno) {
  errno = 42;
  Enabled(1, "x/errnokeep.cc");
  EXPECT_EQ(errno, 42);
}

TEST(VLogTest, ModuleListText) {
  SetVModule("vmfoo=2,vmbar*=1,noequals,vmbad=x,vmdir/vmqux=3");
  struct Case {
    const char* file;
    int level;
    bool enabled;
  } cases[] = {
      {"path/vmfoo.cc", 2, true},     {"path/vmfoo-inl.h", 2, true},
      {"path/vmfoo.x.cc", 2, true},   {"path/vmfoo.cc", 3, false},
      {"path/vmbarbaz.cc", 1, true},  {"path/vmbarbaz.cc", 2, false},
      {"vmdir/vmqux.cc", 3, true},    {"a/vmdir/vmqux.cc", 1, false},
      {"path/vmbad.cc", 1, false},    {"path/noequals.cc", 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Enabled(c.level, c.file), c.enabled) << c.file << " " << c.level;
  }
  // A later item for a listed pattern updates its entry.
  SetVModule("vmfoo=4");
  EXPECT_TRUE(Enabled(4, "path/vmfoo.cc"));
  EXPECT_EQ(SetVLOGLevel("vmfoo", internal::kNoVLogLevel), 4);
  EXPECT_FALSE(Enabled(1, "path/vmfoo.cc"));  // back to the global level
}

TEST(VLogTest, SetLevelLineAtVerboseLevelOneOfThisFile) {
  SetVLOGLevel("vlog_is_on", 1);
  ::testing::internal::CaptureStderr();
  SetVLOGLevel("linemod", 3);
  const std::string err = ::testing::internal::GetCapturedStderr();
  SetVLOGLevel("vlog_is_on", internal::kNoVLogLevel);
  EXPECT_NE(err.find("Set VLOG level for \"linemod\" to 3"), std::string::npos)
      << err;
  ::testing::internal::CaptureStderr();
  SetVLOGLevel("linemod", 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(VLogTest, BurstMaskFollowsTheMilliseconds) {
  VLogSite site;
  SetVLogBurstMask(0x400);
  bool seen_on = false, seen_off = false;
  // Sample until both halves of the two-second cycle were seen; a sample
  // counts only when bit 10 was the same before and after it.
  while (!(seen_on && seen_off)) {
    const int64_t before = absl::ToUnixMillis(absl::Now());
    const bool enabled = internal::VLogEnabled(&site, 0, "x/burst.cc");
    const int64_t after = absl::ToUnixMillis(absl::Now());
    if ((before & 0x400) != (after & 0x400)) continue;
    EXPECT_EQ(enabled, (before & 0x400) != 0);
    (enabled ? seen_on : seen_off) = true;
  }
  SetVLogBurstMask(0);
  EXPECT_TRUE(internal::VLogEnabled(&site, 0, "x/burst.cc"));
}

TEST(SafeFNMatchTest, Globs) {
  using base_logging::logging_internal::SafeFNMatch;
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"", "", true},        {"", "a", false},       {"*", "", true},
      {"**", "", true},      {"a*", "a", true},      {"a*c", "abbc", true},
      {"a*c", "abcd", false}, {"?", "", false},      {"a?c", "abc", true},
      {"A", "a", false},     {"*b*", "abc", true},   {"abc", "abcd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeFNMatch(c.pattern, c.text), c.match)
        << c.pattern << " vs " << c.text;
  }
}

}  // namespace
}  // namespace base
