/*
 * Checks the tensor class table after start-up: its size, the numbering of its rows, the parent
 * links and the creation of objects by id. Row r has id 0x1000 + r, so the tests move freely
 * between row numbers and ids.
 */
#include "Kernel/common/src/Tensor/ClassRegistry.h"

#include <functional>
#include <memory>
#include <string>

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

TEST(TensorRegistryTest, TableAndCreation) {
  ets_init();
  ets_init();  // a second start registers nothing
  // Even a direct second registration must leave the table at 52 rows.
  ets_classRegistryInit();
  EXPECT_EQ(ets_numberOfClasses(), 52);
  // The last row: 4096 + 51 = 4147.
  EXPECT_EQ(ets_classIdArrG[51].idE, 4147u);
  EXPECT_STREQ(ets_classIdArrG[51].nameE, "ets_Triangle3D");
  EXPECT_EQ(&ebs_classId("ets_FloatVec"), &ets_classIdArrG[20]);
  for (uint32 row = 0; row < 52; ++row) {
    EXPECT_EQ(ets_classIdArrG[row].idE, 0x1000 + row);
    EXPECT_NE(ets_classIdArrG[row].libE, nullptr);
  }
  // Parents, also those in later rows and in the basic library.
  EXPECT_TRUE(ets_classIdArrG[17].is("ets_FloatVecArr"));  // ets_FloatMat
  // The chain runs through later rows: ets_FloatMat in row 17 has its parent in row 29, and that
  // one has its parent in row 35.
  EXPECT_TRUE(ets_classIdArrG[17].is("ets_VectorMap"));
  EXPECT_TRUE(ets_classIdArrG[17].is("ebs_Object"));
  EXPECT_TRUE(ets_classIdArrG[47].is("ebs_Object"));  // ets_DoubleVecArr
  EXPECT_FALSE(ets_classIdArrG[47].is("ets_DoubleVec"));
  EXPECT_TRUE(ets_classIdArrG[20].is("ebs_FloatArr"));

  // Refused ids: the table's first row, three ROW entries, and 4148, one past the last row, which
  // gets a different message.
  struct Case {
    uint32 id;
    const char* text;
  } cases[] = {
      {4096,
       "ert_Error ebs_Object* ets_create( uint32 classIdA ): creation of class "
       "'ets_NoClass' is disabled or not implemented"},
      {4098,
       "ert_Error ebs_Object* ets_create( uint32 classIdA ): creation of class "
       "'removed' is disabled or not implemented"},
      {4129,
       "ert_Error ebs_Object* ets_create( uint32 classIdA ): creation of class "
       "'ets_VectorMap2D' is disabled or not implemented"},
      {4114,
       "ert_Error ebs_Object* ets_create( uint32 classIdA ): creation of class "
       "'ets_FloatPolygon' is disabled or not implemented"},
      {4148,
       "ert_Error ebs_Object* ets_create( uint32 classIdA ): cannot create "
       "class of type number '4148' class is not registred"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { ets_create(c.id); }), c.text);
  }

  // Rectangles and the triangle.
  for (uint32 id : {4115u, 4122u, 4126u, 4147u}) {
    // The caller owns the created object, hence the delete here and the unique_ptr below.
    ebs_Object* made = ets_create(id);
    EXPECT_EQ(made->pid().idE, id);
    delete made;
  }
  // Sparse forms.
  for (uint32 id : {ets_SPARSE_MAT_ID, ets_SPARSE_ALT_ID}) {
    std::unique_ptr<ebs_Object> made(ets_create(id));
    EXPECT_EQ(made->pid().idE, id);
  }
  // Compact forms.
  for (uint32 id : {ets_COMPACT_VEC_ID, ets_COMPACT_MAT_ID, ets_COMPACT_ALT_ID}) {
    std::unique_ptr<ebs_Object> made(ets_create(id));
    EXPECT_EQ(made->pid().idE, id);
  }
}

}  // namespace
