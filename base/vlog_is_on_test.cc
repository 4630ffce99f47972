#include "base/vlog_is_on.h"

#include <cerrno>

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

TEST(VLogTest, SetVLOGLevelReportsThePreviousLevel) {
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

TEST(VLogTest, PreservesErrno) {
  errno = 42;
  Enabled(1, "x/errnokeep.cc");
  EXPECT_EQ(errno, 42);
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
