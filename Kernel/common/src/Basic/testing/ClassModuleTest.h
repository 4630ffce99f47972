#ifndef KERNEL_COMMON_SRC_BASIC_TESTING_CLASSMODULETEST_H_
#define KERNEL_COMMON_SRC_BASIC_TESTING_CLASSMODULETEST_H_

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

// The registry test of a kernel module, run over every row of its class
// list: after the module's init each row is registered under its id and
// name; each creatable row gives an object whose pid() is that row and whose
// text and binary forms (unless empty, as a wrapper's with nothing wrapped)
// read back into an equal object that writes the same bytes; each other row, and the first id past the table, is refused with
// the module's exact text. A module's test binary joins it in one file:
//
//   #include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
//   EBS_CLASS_MODULE_TEST(Tensor, ets_classModuleG);
//
// A class whose stored form cannot read back equal in a stream kind (one
// that refuses to store itself or to be compared, or one holding a clock
// value that its text form keeps to the millisecond) is named with that
// kind, and its own tests cover that form:
//
//   EBS_CLASS_MODULE_TEST_EXCEPT(Image, eim_classModuleG,
//                                {eim_IMAGE_INFO_ID, esm_IO_ASCII});
struct KernelClassModuleCase {
  const ebs_ClassModule* moduleE;
  std::vector<std::pair<uint32, esm_IOType>> noRoundTripE;

  bool roundTrips(uint32 idA, esm_IOType kindA) const {
    for (const auto& row : noRoundTripE) {
      if (row.first == idA && row.second == kindA) return false;
    }
    return true;
  }
};

inline void PrintTo(const KernelClassModuleCase& caseA, std::ostream* osA) {
  *osA << caseA.moduleE->prefixE;
}

class KernelClassModuleTest
    : public ::testing::TestWithParam<KernelClassModuleCase> {};

TEST_P(KernelClassModuleTest, EveryRowCreatesItsClassOrRefuses) {
  using kernel_testing::errorText;
  using kernel_testing::text;
  const ebs_ClassModule& module = *GetParam().moduleE;
  module.initE();
  const std::string creator =
      std::string("ert_Error ebs_Object* ") + module.prefixE +
      "_create( uint32 classIdA ): ";
  for (int32 row = 0; row < module.sizeE; ++row) {
    const ebs_ClassId& entry = module.rowsE[row];
    const uint32 id = module.firstIdE + static_cast<uint32>(row);
    SCOPED_TRACE(entry.nameE);
    ASSERT_EQ(entry.idE, id);
    EXPECT_EQ(&ebs_classId(id), &entry);
    EXPECT_NE(entry.libE, nullptr);
    if (!module.creatableE[row]) {
      EXPECT_EQ(errorText([&] { module.createE(id); }),
                creator + "creation of class '" + entry.nameE +
                    "' is disabled or not implemented");
      continue;
    }
    std::unique_ptr<ebs_Object> made(module.createE(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pid().idE, id);
    std::unique_ptr<ebs_Object> viaEntry(entry.create());
    EXPECT_EQ(viaEntry->pid().idE, id);
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      if (!GetParam().roundTrips(id, kind)) continue;
      const std::string bytes = text(*made, kind);
      // A wrapper stores only what it wraps: nothing when empty.
      if (bytes.empty()) continue;
      kernel_testing::ByteInStream in(bytes, kind);
      ebs_ObjectPtr back(in);
      ASSERT_FALSE(back.isNull());
      EXPECT_EQ(back->pid().idE, id);
      EXPECT_TRUE(*back == *made);
      EXPECT_EQ(text(*back, kind), bytes);
    }
  }
  const uint32 past = module.firstIdE + static_cast<uint32>(module.sizeE);
  EXPECT_EQ(errorText([&] { module.createE(past); }),
            creator + "cannot create class of type number '" +
                std::to_string(past) + "' class is not registred");
}

#define EBS_CLASS_MODULE_TEST(NameA, ModuleA) \
  INSTANTIATE_TEST_SUITE_P(                     \
      NameA, KernelClassModuleTest,             \
      ::testing::Values(KernelClassModuleCase{&ModuleA, {}}))
#define EBS_CLASS_MODULE_TEST_EXCEPT(NameA, ModuleA, ...) \
  INSTANTIATE_TEST_SUITE_P(                               \
      NameA, KernelClassModuleTest,                       \
      ::testing::Values(KernelClassModuleCase{&ModuleA, {__VA_ARGS__}}))

#endif  // KERNEL_COMMON_SRC_BASIC_TESTING_CLASSMODULETEST_H_
