/*
 * Checks command splitting, carrier status, processors, logging, time texts and root path lookup.
 * Streaming is tested in memory by writing to a ByteOutStream and feeding its bytes to a
 * ByteInStream, and errorText() turns a thrown error into text that can be compared. Tests that
 * create objects by class number call ebs_init() first. The path test works on temporary
 * directories and an environment variable that it sets and removes itself.
 */
#include "Kernel/common/src/Basic/Command.h"

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/Test.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// Collects the fields with indices from 1 to fields(); index 0 would repeat the first one.
std::vector<std::string> allFields(const char* lineA) {
  ebs_Command command{ebs_String(lineA)};
  std::vector<std::string> out;
  int32 n = command.fields();
  for (int32 i = 1; i <= n; ++i) out.push_back(command.field(i).cStr());
  return out;
}

TEST(CommandTest, Fields) {
  typedef std::vector<std::string> V;
  EXPECT_EQ(allFields("threshold = 0.5 # note"), (V{"threshold", "=", "0.5"}));
  EXPECT_EQ(allFields("\"a b\" x"), (V{"\"a b\"", "x"}));
  // A sign is never part of a number, so a negative value arrives as two fields.
  EXPECT_EQ(allFields("-3"), (V{"-", "3"}));
  EXPECT_EQ(allFields("3.14abc"), (V{"3.14abc"}));
  // A point splits a word but not a field that starts with a digit, as the line above shows.
  EXPECT_EQ(allFields("a.b"), (V{"a", ".", "b"}));
  EXPECT_EQ(allFields("f(x;y)"), (V{"f", "(", "x", ";", "y", ")"}));
  // Neighbouring control characters join into one operator.
  EXPECT_EQ(allFields("x <= 2"), (V{"x", "<=", "2"}));

  ebs_Command c{ebs_String("threshold = 0.5 # note")};
  EXPECT_TRUE(c == "threshold");
  EXPECT_EQ(std::string(c.field(0).cStr()), c.field(1).cStr());
  EXPECT_TRUE(c.next());
  EXPECT_TRUE(c.next());
  // Two steps lead from "threshold" to "0.5"; the third meets the comment and reports that nothing
  // is left.
  EXPECT_FALSE(c.next());
  c.reset();
  // The postfix form returns "threshold" and moves on to "=". The prefix form below moves first
  // and so returns "0.5".
  EXPECT_STREQ((c++).cStr(), "threshold");
  EXPECT_STREQ((++c).cStr(), "0.5");

  // The command now stands on "0.5", so the comparison after the round trip covers the saved
  // position as well as the text.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    c.write(out);
    ByteInStream in(out.bytes(), kind);
    ebs_Command back;
    back.read(in);
    EXPECT_TRUE(back == c);
  }
}

TEST(DataCarrierTest, StatusBits) {
  ebs_init();
  ebs_DataCarrier valid;
  // Only bit 31 is set, which makes the carrier valid and keeps bit 30 out of status().
  valid.statusE = ebs_BitField(0x80000000u);
  EXPECT_TRUE(static_cast<bool>(valid));
  EXPECT_EQ(valid.status().wordE, 0x80000000u);
  ebs_DataCarrier empty;
  EXPECT_FALSE(static_cast<bool>(empty));
  EXPECT_EQ(empty.status().wordE, 0x40000000u);
  // The whole message is compared, including its spelling and double space, so rewording it in the
  // constructor breaks this test.
  EXPECT_EQ(errorText([&] { ebs_DataCarrier copy(valid); }),
            "ert_Error ebs_DataCarrier::ebs_DataCarrier( const "
            "ebs_DataCarrier& )  : should not be called expicitely");
  empty = valid;
  EXPECT_EQ(empty.statusE.wordE, 0x80000000u);
  ByteOutStream out;
  valid.write(out);
  EXPECT_EQ(out.bytes(), "ebs_DataCarrier status = 0X80000000\n");
  ByteInStream in(out.bytes());
  ebs_DataCarrier back;
  back.read(in);
  EXPECT_EQ(back.statusE.wordE, 0x80000000u);
}

// Counts how often a processor asks for a partial result. The interface method is const, so the
// counter is changed through a const_cast, which is allowed because the job in the test is not a
// const object.
struct CountJob : ebs_Job {
  const ebs_ClassId& resultPid() const override { return pid(); }
  void createPartialResult(int64, int64, ebs_JobResult&) const override {
    ++const_cast<CountJob*>(this)->calls;
  }
  int calls = 0;
};
struct NoResult : ebs_JobResult {
  void clear() override {}
  void mergeTo(ebs_JobResult&) const override {}
};

TEST(ProcessorTest, BaseAndCallback) {
  ebs_init();
  CountJob job;
  NoResult result;
  ebs_Processor plain;
  EXPECT_TRUE(plain.process(job, result));
  // The plain processor handles the whole job in a single call.
  EXPECT_EQ(job.calls, 1);
  // CountJob does not override createPartialJob(), so this reaches the base version, which reports
  // that the function is not available.
  EXPECT_NE(errorText([&] { job.createPartialJob(0, 2, job); })
                .find("This function is not available in 'ebs_Job'"),
            std::string::npos);

  // Creates the processor by its class number. The cast to a reference throws if another class
  // comes back, and the test owns the object until the delete at its end.
  ebs_Object* made = ebs_create(46);
  ebs_CallbackProcessor& callback = dynamic_cast<ebs_CallbackProcessor&>(*made);
  EXPECT_EQ(errorText([&] { callback.process(job, result); }),
            "ert_Error void ebs_CallbackProcessor::process( const ebs_Job& "
            "jobA, ebs_JobResult& resultA ) const:\nNo callback defined.");
  // Records what the callback receives. The lambda captures nothing, so this state reaches it
  // through the user pointer given to init().
  struct Seen {
    const ebs_Job* job = nullptr;
    ebs_JobResult* result = nullptr;
  } seen;
  callback.init(&seen, [](void* userA, const ebs_Job& jobA,
                          ebs_JobResult* resultA) {
    static_cast<Seen*>(userA)->job = &jobA;
    static_cast<Seen*>(userA)->result = resultA;
    // Returning false shows that process() passes the callback's answer on, since the plain
    // processor above answered true.
    return false;
  });
  EXPECT_FALSE(callback.process(job, result));
  EXPECT_EQ(seen.job, &job);
  EXPECT_EQ(seen.result, &result);
  // A clone does not take the callback along, so processing with it throws as it did before
  // init().
  ebs_ObjectPtr copy = callback.clone();
  EXPECT_THROW(dynamic_cast<ebs_CallbackProcessor&>(*copy).process(job, result),
               ert_Error);
  EXPECT_THROW(ebs_create(43), ert_Error);
  EXPECT_THROW(ebs_create(44), ert_Error);

  ByteOutStream out;
  callback.write(out);
  // Neither the callback nor the user pointer is stored: the text form is a header with empty
  // braces, and anything between them is refused on reading.
  EXPECT_EQ(out.bytes(), "ebs_CallbackProcessor 1.00\n{\n}\n");
  ByteInStream in(out.bytes());
  ebs_CallbackProcessor back;
  back.read(in);
  ByteInStream filled("ebs_CallbackProcessor 1.00\n{ x = 1 }\n");
  EXPECT_NE(errorText([&] { back.read(filled); }).find("'}' expected"),
            std::string::npos);
  delete made;
}

TEST(TestLogTest, LogWritesAtOnce) {
  ebs_init();
  struct Quiet : ebs_Test {
    void run() const override { log("ran %i", 3); }
  } test;
  testing::internal::CaptureStdout();
  test.run();
  // The text appears exactly as formatted, with no newline added by log().
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ran 3");
  // A null stream silences the log, which the empty capture below confirms.
  test.logStream(nullptr);
  testing::internal::CaptureStdout();
  test.run();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(std::string(ebs_about().cStr()).find("Version 3.20\nRelease Date: "
                                                  "Fri Jun 28 21:00:00.000 +0h 2002\n"),
            std::string::npos);
}

TEST(TimeTest, DateTexts) {
  ebs_Time release(0, true);
  release.time("Fri Jun 28 21:00:00.000 +0h 2002");
  // The 20 characters from index 4 leave out the weekday at the front and the daylight offset and
  // year at the end.
  EXPECT_EQ(std::string(release.timeString().cStr()).substr(4, 20),
            "Jun 28 21:00:00.000 ");
  ebs_Time now;
  ebs_Time back(0, true);
  back.time(now.timeString().cStr());
  // The text carries milliseconds, so a round trip may lose up to 0.001 s; the tolerance is just
  // above that.
  EXPECT_NEAR(back - now, 0.0, 0.0011);
  EXPECT_DOUBLE_EQ((now + 1.5) - now, 1.5);
  // The format has a daylight field, but +2h is not an accepted value for it.
  EXPECT_NE(errorText([] {
              ebs_Time(0, true).time("Fri Jun 28 21:00:00.000 +2h 2002");
            }).find("daylight savings"),
            std::string::npos);
  EXPECT_NE(errorText([] {
              ebs_Time(0, true).time("Fri Jux 28 21:00:00.000 +0h 2002");
            }).find("could not parse month"),
            std::string::npos);
  // Short lines are refused without reading past their end.
  EXPECT_THROW(ebs_Time(0, true).time("Fri Jun 2"), ert_Error);
  EXPECT_THROW(ebs_Time(0, true).time("Fri"), ert_Error);
  ByteOutStream out(esm_IO_BINARY);
  release.write(out);
  ByteInStream in(out.bytes(), esm_IO_BINARY);
  ebs_Time read(0, true);
  read.read(in);
  // Unlike the text form, the binary form keeps the seconds exactly, hence the comparison without
  // a tolerance.
  EXPECT_EQ(read.seconds(), release.seconds());
  EXPECT_EQ(ebs_version(), 320);
  EXPECT_DOUBLE_EQ(ebs_releaseDate(), release.seconds());
}

TEST(RootPathTest, RootsAndExtensions) {
  kernel_testing::TempDir one, two;
  kernel_testing::writeFile(two.file("data.txt"), "x");
  // Blanks around the separator and a trailing semicolon must not produce extra roots, so exactly
  // two are expected below.
  std::string value = one.path() + " ; " + two.path() + ";";
  setenv("KERNEL_TEST_ROOTS", value.c_str(), 1);
  ebs_StringList roots = ebs_rootPathList("KERNEL_TEST_ROOTS");
  ASSERT_EQ(roots.size(), 2);
  // Roots are handed out with a closing slash even though the variable holds them without one.
  EXPECT_EQ(std::string(roots[1].cStr()), two.path() + "/");
  bool found = false;
  // At this point the file exists under the second root only, so the search has to go past the
  // first.
  EXPECT_EQ(std::string(ebs_composePath("data.txt", "KERNEL_TEST_ROOTS", 0,
                                        &found).cStr()),
            two.path() + "/data.txt");
  EXPECT_TRUE(found);
  // A name found nowhere comes back unchanged, so found is the only sign of failure.
  EXPECT_STREQ(ebs_composePath("none.txt", "KERNEL_TEST_ROOTS", 0, &found).cStr(),
               "none.txt");
  EXPECT_FALSE(found);
  EXPECT_EQ(std::string(ebs_getRootPath("data.txt", "KERNEL_TEST_ROOTS", 0,
                                        &found).cStr()),
            two.path() + "/");
  EXPECT_STREQ(ebs_getRootPath("/abs", "KERNEL_TEST_ROOTS", 0, &found).cStr(), "");
  // Present under both roots: the first root wins.
  kernel_testing::writeFile(one.file("data.txt"), "y");
  EXPECT_EQ(std::string(ebs_composePath("data.txt", "KERNEL_TEST_ROOTS", 4,
                                        &found).cStr()),
            one.path() + "/data.txt");
  // ".." never climbs out of a root: a file beside the roots stays unfound.
  std::string parent = two.path().substr(0, two.path().rfind('/'));
  // Joined to the second root this names the existing data.txt, so it is the refusal of ".." that
  // keeps it unfound.
  std::string escape = "../" + two.path().substr(parent.size() + 1) + "/data.txt";
  EXPECT_STREQ(ebs_composePath(escape.c_str(), "KERNEL_TEST_ROOTS", 0, &found)
                   .cStr(),
               escape.c_str());
  EXPECT_FALSE(found);
  EXPECT_TRUE(ebs_rootPathExist(two.path().c_str(), "KERNEL_TEST_ROOTS"));
  // Nothing was created at sub/f: the conversion works on the path text and does not need the
  // file.
  EXPECT_STREQ(ebs_convertToRelativePath((two.path() + "/sub/f").c_str(),
                                         "KERNEL_TEST_ROOTS", 0, &found)
                   .cStr(),
               "sub/f");
  EXPECT_TRUE(found);
  // Pieces that are empty or blank are dropped, leaving no roots at all.
  setenv("KERNEL_TEST_ROOTS", " ;; ", 1);
  EXPECT_EQ(ebs_rootPathList("KERNEL_TEST_ROOTS").size(), 0);
  unsetenv("KERNEL_TEST_ROOTS");

  // The extension is matched without regard to case.
  EXPECT_STREQ(ebs_classNameFromExtension("PGM").cStr(), "eim_ByteImage");
  EXPECT_STREQ(ebs_classNameFromExtension("doc").cStr(), "ebs_NoClass");
  EXPECT_STREQ(ebs_classNameFromExtension("zzz").cStr(), "ebs_NoClass");
  EXPECT_FALSE(ebs_extImageExtension("a.lst"));
  EXPECT_TRUE(ebs_extImageExtension("a.jpg"));
  EXPECT_TRUE(ebs_imageExtension("a.TIFF"));
  EXPECT_THROW(ebs_createDir("x"), ert_Error);
}

}  // namespace
