#ifndef KERNEL_COMMON_SRC_BASIC_TEST_H_
#define KERNEL_COMMON_SRC_BASIC_TEST_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/Version.h"

// Abstract base of the kernel's self-test objects (class 38). Reports go to
// the log stream, the kernel's standard output eout by default.
class ebs_Test : public ebs_Object {
 public:
  ebs_Test();
  ebs_Test(const ebs_Test& testA);
  ~ebs_Test() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any ebs_Test.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  // Header and the short version header 1.00.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  virtual ebs_Test& operator=(const ebs_Test&) { return *this; }
  virtual void run() const = 0;

  // Formats, writes and flushes a report line; nothing without a stream.
  ERT_PRINTF_FORMAT(2, 3) void log(const char* formatA, ...) const;
  void logStream(esm_OutStream* streamA) { logE = streamA; }

 protected:
  esm_OutStream* logE;
};

// A wall-clock time stamp: seconds since the epoch with the microseconds as
// fraction. Stored without a class header: text the date text and a
// newline, binary the double.
class ebs_Time {
 public:
  ebs_Time() : timeE(0) { set(); }
  ebs_Time(const ebs_Time&) = default;
  ebs_Time& operator=(const ebs_Time&) = default;
  explicit ebs_Time(const char* fileA) : timeE(0) { read(fileA); }
  explicit ebs_Time(double secondsA, bool) : timeE(secondsA) {}
  virtual ~ebs_Time() {}

  virtual const ebs_ClassId& pid() const;
  ebs_Time& set();
  double seconds() const { return timeE; }
  // "Fri Jun 28 21:00:00.000 +0h 2002\n".
  ebs_String timeString() const;
  // Parses a date text of that layout (the weekday is not read).
  ebs_Time& time(const char* textA);

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

 private:
  double timeE;
};

ebs_Time operator+(const ebs_Time& timeA, double secondsA);
ebs_Time operator-(const ebs_Time& timeA, double secondsA);
double operator-(const ebs_Time& aA, const ebs_Time& bA);

#endif  // KERNEL_COMMON_SRC_BASIC_TEST_H_
