/*
 * Checks the text an error carries through formatting, cutting, copying and assignment, and how
 * vtk_guard turns kernel errors into toolkit errors. vtkErrorText returns the message a callable
 * threw, so the guard cases compare plain strings. The terminate message is a global that errors
 * overwrite and clear, so checks on it depend on object lifetimes.
 */
#include "Kernel/common/src/Toolkit/Error.h"

#include <cstring>
#include <string>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Toolkit/Guard.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "gtest/gtest.h"

namespace {

using vtk_testing::vtkErrorText;

TEST(VtkErrorTest, MessagesAreCutAt1022AndCopiedForTermination) {
  const vtk_Error empty;
  EXPECT_STREQ(empty.message(), "");
  EXPECT_STREQ(empty.name(), "vtk_Error");
  EXPECT_STREQ(vtk_BoundsError().name(), "vtk_BoundsError");

  const std::string signature(150, 's');
  const std::string kernelText(1000, 'k');
  const std::string message = vtkErrorText([&] {
    vtk_guard(signature.c_str(),
              [&] { throw ert_Error("%s", kernelText.c_str()); });
  });
  // Uncut, the text would have 10 + 150 + 2 + 10 + 1000 = 1172 characters.
  EXPECT_EQ(message.size(), 1022u);
  EXPECT_EQ(message.substr(0, 10 + 150 + 2 + 10),
            "vtk_Error " + signature + ":\nert_Error ");
  {
    const vtk_Error e("%s", "visible");
    EXPECT_STREQ(ert_terminateMessageG, "vtk_Error visible");
  }
  EXPECT_STREQ(ert_terminateMessageG, "");  // cleared by the destructor

  vtk_Error a("%d apples", 3);
  vtk_Error b(a);
  EXPECT_STREQ(b.message(), "vtk_Error 3 apples");
  b = b;
  EXPECT_STREQ(b.message(), "vtk_Error 3 apples");
  vtk_BoundsError bounds("%s", "x");
  EXPECT_STREQ(bounds.message(), "vtk_BoundsError x");
  // Assignment takes the whole text, prefix included, while name() still answers vtk_BoundsError.
  bounds = a;
  EXPECT_STREQ(bounds.message(), "vtk_Error 3 apples");
  a.msg("%s", "again");
  EXPECT_STREQ(a.message(), "vtk_Error again");
}

TEST(VtkErrorTest, GuardWrapsKernelErrorsOnlyAndKeepsToolkitErrors) {
  EXPECT_EQ(vtkErrorText([] {
              vtk_guard("int32 f() const", vtk_kSigInternal,
                        [] { throw ert_RangeError("%s", "far"); });
            }),
            "vtk_Error int32 f() const:\nInternal Error\nert_RangeError far");
  // A toolkit error passes through unchanged, so "outer" does not appear.
  EXPECT_EQ(vtkErrorText([] {
              vtk_guard("outer", [] { throw vtk_Error("%s", "inner"); });
            }),
            "vtk_Error inner");
  EXPECT_EQ(vtk_guard("f", [] { return 5; }), 5);
}

}  // namespace
