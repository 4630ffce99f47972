/*
 * Exercises the path and file functions on real files in temporary directories, through both the
 * multibyte and the wide forms. Path tests run tables of inputs and expected results; file tests
 * build on each other's steps within one test, so their order matters. Functions that return the
 * caller's pointer are checked by address, not by text.
 */
#include "Kernel/common/src/Stream/Functions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Kernel/common/src/Stream/Error.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::patternBytes;
using kernel_testing::readFile;
using kernel_testing::TempDir;
using kernel_testing::WarningCollector;
using kernel_testing::writeFile;

// Runs the body inside dirA and returns to the previous directory.
class ScopedChdir {
 public:
  // The old directory is recorded in the initialiser, before the body changes it. EXPECT is used
  // because ASSERT returns from the function and cannot be used in a constructor or destructor.
  explicit ScopedChdir(const std::string& dirA)
      : previousE(esm_currentDir().cStr()) {
    EXPECT_EQ(chdir(dirA.c_str()), 0);
  }
  ~ScopedChdir() { EXPECT_EQ(chdir(previousE.c_str()), 0); }

 private:
  // A copy of its own, since the string returned by esm_currentDir() is a temporary.
  std::string previousE;
};

// Relative inputs are completed with the current directory, so that expectation is built from cwd.
// In "/a/b/c/../../d" the two ".." drop c and then b, leaving "/a/d". "/../x" has no parent to
// drop, so it stays as it is and gives one warning.
TEST(FunctionsTest, NormalizePath) {
  WarningCollector collector;
  std::vector<std::string>& warnings = collector.texts;
  std::string cwd = esm_currentDir().cStr();
  struct Case {
    std::string in;
    std::string out;
    bool warns;
  } cases[] = {
      {"a/./b/../c", cwd + "/a/c", false},
      {"/x/././y\\z", "/x/y/z", false},
      {"/a/b/c/../../d", "/a/d", false},
      {"/../x", "/../x", true},
      {"d:/p/../q", "d:/q", false},
  };
  for (const Case& c : cases) {
    // Emptied for each case so that the count below belongs to this path alone.
    warnings.clear();
    ert_String path(c.in.c_str());
    esm_normalizePath(path);
    EXPECT_EQ(std::string(path.cStr()), c.out) << c.in;
    // ASSERT, because the next check indexes warnings[0] and must not run on an empty list.
    ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.in;
    if (c.warns) {
      EXPECT_EQ(warnings[0],
                "void ert_TmplString< T >::normalizePath(): processed path "
                "contains parent directory string '..' but parent directory "
                "cannot be determined");
    }
  }
  collector.restore();
}

// The near misses matter here: "d:x" has a drive but no slash after it, and "1:/x" has a digit
// where a drive letter is needed.
TEST(FunctionsTest, AbsolutePath) {
  struct Case {
    const char* path;
    bool absolute;
  } cases[] = {{"d:/x", true}, {"/x", true},  {"d:x", false},
               {"x", false},   {"", false},   {"1:/x", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(esm_absolutePath(ert_String(c.path)), c.absolute) << c.path;
    const std::string narrowPath(c.path);
    // Widening character by character is enough because the paths in the table are plain ASCII.
    const std::wstring widePath(narrowPath.begin(), narrowPath.end());
    EXPECT_EQ(esm_absolutePath(ert_TmplString<wchar_t>(widePath.c_str())),
              c.absolute)
        << c.path;
  }
}

TEST(FunctionsTest, CreateDirMakesEveryMissingParent) {
  TempDir dir;
  esm_createDir(dir.file("a").c_str(), 0700);
  // Two levels are missing here, and the trailing slash must not count as a third.
  esm_createDir((dir.file("a") + "/b/c/").c_str(), 0700);
  EXPECT_TRUE(esm_accessible((dir.file("a") + "/b/c").c_str(), F_OK));
  esm_createDir((dir.file("a") + "/b/c").c_str(), 0700);  // all exist
  esm_createDir(".", 0700);
  // The cast picks an overload; a bare nullptr would be ambiguous between the char and wchar_t
  // forms.
  esm_createDir(static_cast<const char*>(nullptr), 0700);
  // A regular file stands where the parent should be. The walk upwards finds that it exists, so
  // only "/sub" is tried, and that is the name in the error.
  writeFile(dir.file("file"), "x");
  EXPECT_EQ(errorText([&] {
              esm_createDir((dir.file("file") + "/sub").c_str(), 0700);
            }),
            "ert_Error esm_createDir( const char* dirA ): could not create "
            "directory '" + dir.file("file") + "/sub'");
}

TEST(FunctionsTest, CopyRenameRemoveAndSizes) {
  TempDir dir;
  // More than two 16384-byte windows, so the copy has to loop and end on a partial block.
  std::string big = patternBytes(40000);
  writeFile(dir.file("src"), big);
  std::string target = dir.file("dst");
  // Comparing const char* with EXPECT_EQ compares addresses: the very pointer passed in must come
  // back.
  EXPECT_EQ(esm_copy(dir.file("src").c_str(), target.c_str()), target.c_str());
  EXPECT_EQ(readFile(target), big);
  EXPECT_EQ(esm_filesize(ert_String(target.c_str())), 40000);

  {
    // Onto itself, written differently: nothing is touched.
    ScopedChdir in(dir.path());
    // Kept in a variable so that the returned pointer can be compared. If the target were opened,
    // the truncation would show as lost content in the next check.
    const char* self = "./src";
    EXPECT_EQ(esm_copy("src", self), self);
    EXPECT_EQ(readFile(dir.file("src")), big);
  }

  EXPECT_THROW(esm_copy(dir.file("missing").c_str(), target.c_str()),
               esm_NotFoundError);
  EXPECT_THROW(esm_filesize(ert_String(dir.file("missing").c_str())),
               esm_NotFoundError);

  // The target still holds the 40000 copied bytes, so this checks emptying an existing file rather
  // than creating one.
  esm_createEmptyFile(target.c_str());
  EXPECT_EQ(esm_filesize(ert_String(target.c_str())), 0);

  std::string moved = dir.file("moved");
  EXPECT_EQ(esm_rename(target.c_str(), moved.c_str()), moved.c_str());
  EXPECT_FALSE(esm_accessible(target.c_str(), F_OK));
  // The source name is gone after the first rename, so the second must fail and return null.
  EXPECT_EQ(esm_rename(target.c_str(), moved.c_str()), nullptr);
  esm_remove(moved.c_str());
  EXPECT_FALSE(esm_accessible(moved.c_str(), F_OK));
  esm_remove(moved.c_str());  // nothing reported

  // Wide forms.
  std::wstring wide(moved.begin(), moved.end());
  // The file was removed just above, so finding it again proves that the wide form created it.
  esm_createEmptyFile(wide.c_str());
  EXPECT_TRUE(esm_accessible(wide.c_str(), F_OK));
}

TEST(FunctionsTest, StreamOpenByName) {
  TempDir dir;
  ert_String name(dir.file("obj").c_str());
  {
    // The inner scope matters: its end drops the only reference, which destroys the output stream
    // before the file is opened for reading.
    ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(name, esm_IO_BINARY, true);
    out->write(int32(7));
    EXPECT_EQ(out->refCount(), 1);
  }
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(name, esm_IO_BINARY);
  int32 value = 0;
  in->read(value);
  EXPECT_EQ(value, 7);
  EXPECT_THROW(esm_inStreamOpen(ert_String(dir.file("x").c_str()), esm_IO_BINARY),
               esm_NotFoundError);

  // The wide-character names open the same files.
  const std::string narrowName = dir.file("wide");
  const ert_TmplString<wchar_t> wideName(
      std::wstring(narrowName.begin(), narrowName.end()).c_str());
  {
    ert_TmplPtr<esm_OutStream> out =
        esm_outStreamOpen(wideName, esm_IO_BINARY, true);
    out->write(int32(9));
  }
  ert_TmplPtr<esm_InStream> wideIn = esm_inStreamOpen(wideName, esm_IO_BINARY);
  // The stream reports the converted multibyte name, not the wide one it was opened with.
  EXPECT_STREQ(wideIn->file(), narrowName.c_str());
  wideIn->read(value);
  EXPECT_EQ(value, 9);
  const std::string missing = dir.file("y");
  EXPECT_THROW(esm_inStreamOpen(ert_TmplString<wchar_t>(
                                    std::wstring(missing.begin(), missing.end())
                                        .c_str()),
                                esm_IO_BINARY),
               esm_NotFoundError);
}

}  // namespace
