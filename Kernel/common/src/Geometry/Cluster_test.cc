/*
 * Checks the point clusters from outside: class registration, exact stored forms, storage growth,
 * grids, assignment, shared pointers, painting and transforms. Fixture tests register the class
 * tables first, while the one plain test runs in a fresh process because it must see the tables
 * before registration. Small helpers build clusters, copy their points out and assemble expected
 * bytes. Refusals are tested by capturing the thrown error as text, so message wording is part of
 * the contract, and several tests then confirm that the target kept its old contents.
 */
#include "Kernel/common/src/Geometry/Cluster.h"

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Geometry/ObjectPtr.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

class ClusterTest : public ::testing::Test {
 protected:
  // Runs once per fixture test, so many times in one process. That relies on repeated ege_init()
  // calls leaving the tables alone, which CheckInitRegistersOnce verifies.
  void SetUp() override { ege_init(); }

  // Points go in one at a time, so the storage follows the doubling rule of add(): three points
  // end up with room for four.
  static ege_Cluster2D cluster2D(std::vector<ets_Float2DVec> pointsA) {
    ege_Cluster2D c;
    for (const ets_Float2DVec& p : pointsA) c.add(p);
    return c;
  }
  // Copies size() points, not allocatedSize(), so spare slots behind the last point stay out of
  // comparisons.
  static std::vector<ets_Float2DVec> points(const ege_Cluster2D& cA) {
    return std::vector<ets_Float2DVec>(cA.arrPtrE, cA.arrPtrE + cA.size());
  }
  // Six bytes: a zero byte, the binary kind, then the class id in the machine's own byte order. On
  // a little-endian machine 0x3002 ends the header as 02 30 00 00.
  static std::string binaryHeader(uint32 idA) {
    std::string bytes(2, '\0');
    bytes[1] = static_cast<char>(esm_IO_BINARY);
    bytes.append(reinterpret_cast<const char*>(&idA), 4);
    return bytes;
  }
  template <class T>
  static std::string raw(T valueA) {
    return std::string(reinterpret_cast<const char*>(&valueA), sizeof(T));
  }
};

// An object of the abstract class itself, for what the base does.
class Shape : public ege_Object2D {
 public:
  // The overrides exist so that Shape can be instantiated. It brings no class id of its own, so
  // error texts call it 'ege_Object2D', and paint() stays the base's.
  ets_Float2DVec center() const override { return ets_Float2DVec(); }
  Shape& move(const ets_Float2DVec&) override { return *this; }
  Shape& scale(float, const ets_Float2DVec&) override { return *this; }
  Shape& rotate(float, const ets_Float2DVec&) override { return *this; }
  Shape& rescale(const ege_Object2D&, const ets_FloatRect&, float,
                 float) override {
    return *this;
  }
  Shape& invRescale(const ege_Object2D&, const ets_FloatRect&, float,
                    float) override {
    return *this;
  }
  Shape& transform(const ets_VectorMap2D&) override { return *this; }
};

// Needs a process in which nothing has called ege_init() yet; otherwise the first expectation, a
// null libE, would already fail.
void CheckInitRegistersOnce() {
  // Held by reference, so the address comparison below proves that the lookup of id 0x3002 returns
  // this very table row and not a copy.
  const ebs_ClassId& row = ege_classIdArrG[2];
  EXPECT_EQ(row.libE, nullptr);
  ege_init();
  const ebs_LibId* lib = row.libE;
  EXPECT_NE(lib, nullptr);
  EXPECT_EQ(&ebs_classId(0x3002u), &row);
  EXPECT_NE(ebs_classId(0x1000u + 20).libE, nullptr);  // the tensor table too
  ege_init();  // registering the table twice would throw
  ege_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

TEST(ClusterModuleTest, InitRegistersTheTablesOnce) {
  base::testing::ExpectInFreshProcess(CheckInitRegistersOnce);
}

TEST_F(ClusterTest, CreatorRefusals) {
  EXPECT_EQ(ege_numberOfClasses(), 15);
  // Three ways to be refused: a removed class, an abstract one, and an id without a registered
  // class. The last message prints the id in decimal, 0x300F being 12303.
  struct Case {
    uint32 id;
    const char* text;
  } cases[] = {
      {0x3003,
       "ert_Error ebs_Object* ege_create( uint32 classIdA ): creation of class "
       "'removed' is disabled or not implemented"},
      {0x3001,
       "ert_Error ebs_Object* ege_create( uint32 classIdA ): creation of class "
       "'ege_Object2D' is disabled or not implemented"},
      {0x300F,
       "ert_Error ebs_Object* ege_create( uint32 classIdA ): cannot create "
       "class of type number '12303' class is not registred"},
  };
  for (const Case& c : cases) {
    // The delete frees the object should creation unexpectedly succeed; the text comparison then
    // reports the failure.
    EXPECT_EQ(errorText([&] { delete ege_create(c.id); }), c.text);
  }
  // Here is() takes an ancestor's name, so both ids are checked against a base class and not
  // against their own names.
  EXPECT_TRUE(ebs_classId(0x300Bu).is("ets_VectorMap3D"));
  EXPECT_TRUE(ebs_classId(0x3004u).is("ege_Object2D"));
}

TEST_F(ClusterTest, StoredFormsAreExact) {
  ege_Cluster2D c2 = cluster2D({{1, 2}, {3, 4}});
  EXPECT_EQ(text(c2), "ege_Cluster2D 1.00 size = 2\n( 1, 2 )\n( 3, 4 )\n");
  // Binary form: header, version 1.00 as the integer 100, point count, then x and y of each point
  // in turn. No labels are stored.
  EXPECT_EQ(text(c2, esm_IO_BINARY),
            binaryHeader(0x3002) + raw<int32>(100) + raw<int32>(2) +
                raw<float>(1) + raw<float>(2) + raw<float>(3) +
                raw<float>(4));
  // Building a 3D cluster from a 2D one sets z to 0, which is why the first point is later written
  // as ( 1, 2, 0 ).
  ege_Cluster3D c3(c2);
  c3.vec(1, ets_Float3DVec(3, 4, 5.5f));
  EXPECT_EQ(text(c3),
            "ege_Cluster3D ege_Object3D version = 1.00 \nversion nr. of "
            "ege_Cluster3D = 1.00 \nsize = 2\n( 1, 2, 0 )\n( 3, 4, 5.5 )\n");
  // A 3D cluster stores two versions, its base's and its own, before the count. The 18 bytes
  // compared are 6 of header and three integers of 4; the coordinates are left out.
  EXPECT_EQ(text(c3, esm_IO_BINARY).substr(0, 18),
            binaryHeader(0x3006) + raw<int32>(100) + raw<int32>(100) +
                raw<int32>(2));
  EXPECT_EQ(text(ege_Cluster2D()), "ege_Cluster2D 1.00 size = 0\n");
}

TEST_F(ClusterTest, EmptyAndFilledClustersRoundTrip) {
  // Very small, very large and negative values show whether the text form keeps enough digits to
  // compare equal after reading.
  ege_Cluster2D c2 = cluster2D({{1.5f, -2}, {3e-7f, 4e9f}, {0, 0}});
  ege_Cluster3D c3(c2);
  c3.vec(0, ets_Float3DVec(-1, 0.25f, 7));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    for (const ege_Cluster2D& c : {ege_Cluster2D(), c2}) {
      ege_Cluster2D back = kernel_testing::roundTrip(c, kind);
      EXPECT_TRUE(back == c);
      EXPECT_EQ(points(back).size(), points(c).size());
    }
    for (const ege_Cluster3D& c : {ege_Cluster3D(), c3}) {
      EXPECT_TRUE(kernel_testing::roundTrip(c, kind) == c);
    }
    // A 3-point stream read into a cluster of 5 leaves 3.
    ege_Cluster2D five = cluster2D({{9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}});
    // Reading has to replace the old points: appending would give 8, and overwriting in place
    // would leave two stale ones.
    kernel_testing::ByteInStream in(text(c2, kind), kind);
    five.read(in);
    EXPECT_TRUE(five == c2);
  }
}

// A read that throws must leave its target unchanged, so a reader has to finish parsing and
// checking before it touches the cluster.
TEST_F(ClusterTest, BadStreamsFailAndLeaveTheClusterAsItWas) {
  const std::string newer =
      "ert_Error void ebs_Version::checkNewer( const ebs_Version& versionA, "
      "ebs_ClassId classIdA ) const: in class '%s' of version '1.00':\n"
      "Detected data block with higher version number '1.01'.\nProbably an "
      "update of the QVM library is required.";
  // Fills the class name into the shared message. For 3D clusters the name tells which of the two
  // stored versions was too new.
  auto expected = [&](const char* classA) {
    std::string t = newer;
    t.replace(t.find("%s"), 2, classA);
    return t;
  };
  // Besides the version cases, the table covers counts that are negative, cut off after two of
  // four bytes, or larger than the data: 0x7fffffff points are announced where the bytes of one
  // follow.
  struct Case {
    const char* name;
    std::string bytes;
    esm_IOType kind;
    std::string error;  // empty: only that the read fails
  } cases[] = {
      {"newer 2D", "ege_Cluster2D 1.01 size = 0\n", esm_IO_ASCII,
       expected("ege_Cluster2D")},
      {"newer 3D header",
       "ege_Cluster3D ege_Object3D version = 1.01 \nversion nr. of "
       "ege_Cluster3D = 1.00 \nsize = 0\n",
       esm_IO_ASCII, expected("ege_Object3D")},
      {"newer 3D", "ege_Cluster3D ege_Object3D version = 1.00 \nversion nr. "
       "of ege_Cluster3D = 1.01 \nsize = 0\n",
       esm_IO_ASCII, expected("ege_Cluster3D")},
      {"negative count", "ege_Cluster2D 1.00 size = -1\n", esm_IO_ASCII, ""},
      {"missing point", "ege_Cluster2D 1.00 size = 2\n( 1, 2 )\n",
       esm_IO_ASCII, ""},
      {"huge count",
       binaryHeader(0x3002) + raw<int32>(100) + raw<int32>(0x7fffffff) +
           raw<float>(1) + raw<float>(2),
       esm_IO_BINARY, ""},
      {"count cut short",
       binaryHeader(0x3002) + raw<int32>(100) + std::string(2, '\x01'),
       esm_IO_BINARY, ""},
      {"unrelated class", "ebs_IntArr size = 0 ( )", esm_IO_ASCII, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name picks the reader: a name containing "3D" is read into the 3D cluster, others
    // into the 2D one. Keep that in mind when naming new cases.
    const bool is3D = std::strstr(c.name, "3D") != nullptr;
    ege_Cluster2D before2 = cluster2D({{5, 6}});
    ege_Cluster3D before3(before2);
    ege_Cluster2D c2(before2);
    ege_Cluster3D c3(before3);
    kernel_testing::ByteInStream in(c.bytes, c.kind);
    std::string error = is3D ? errorText([&] { c3.read(in); })
                             : errorText([&] { c2.read(in); });
    if (c.error.empty()) {
      EXPECT_NE(error, "no error");
    } else {
      EXPECT_EQ(error, c.error);
    }
    // One of the two clusters was the target of the read and the other was not touched, so
    // checking both saves a branch.
    EXPECT_TRUE(c2 == before2);
    EXPECT_TRUE(c3 == before3);
  }
}

TEST_F(ClusterTest, AppendingDoublesTheStorageAndKeepsThePoints) {
  ege_Cluster2D c;
  std::vector<int32> allocations;
  for (int32 i = 0; i < 5; ++i) {
    c.add(ets_Float2DVec(static_cast<float>(i), 1));
    allocations.push_back(c.allocatedSize());
  }
  // Capacity after each of five appends: it doubles when full, so the fourth point fits without
  // growth and the fifth takes it from 4 to 8.
  EXPECT_EQ(allocations, (std::vector<int32>{1, 2, 4, 4, 8}));
  EXPECT_EQ(points(c), (std::vector<ets_Float2DVec>{
                           {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));

  ege_Cluster2D full;
  full.size(5);
  for (int32 i = 0; i < 5; ++i) full.vec(i, ets_Float2DVec(1, 0));
  ege_Cluster2D three = cluster2D({{7, 7}, {8, 8}, {9, 9}});
  full.add(three);
  // Five points plus three need eight slots, and the storage ends up with exactly that many.
  EXPECT_EQ(full.allocatedSize(), 8);
  EXPECT_EQ(points(full), (std::vector<ets_Float2DVec>{{1, 0}, {1, 0}, {1, 0},
                                                       {1, 0}, {1, 0}, {7, 7},
                                                       {8, 8}, {9, 9}}));

  // Appended to itself, a cluster gets its points once more; a point of its
  // own appended while the storage grows stays what it was.
  ege_Cluster2D self = cluster2D({{1, 2}, {3, 4}});
  // Source and target are one object here. A loop that reread the size while appending would not
  // end, and a pointer held across the reallocation would dangle.
  self.add(self);
  EXPECT_EQ(points(self),
            (std::vector<ets_Float2DVec>{{1, 2}, {3, 4}, {1, 2}, {3, 4}}));
  // The argument refers into the cluster's own storage, so its value has to be taken before that
  // storage is replaced.
  self.add(self.arrPtrE[1]);
  EXPECT_EQ(points(self).back(), ets_Float2DVec(3, 4));

  // The exact-size flag does not make an append drop the points.
  ege_Cluster3D exact;
  exact.size(3);
  exact.shrink(true);
  exact.vec(2, ets_Float3DVec(1, 2, 3));
  // Cutting the size to 2 makes index 2 the next free slot, so the append must replace the (1, 2,
  // 3) set there before.
  exact.size(2);
  exact.add(ets_Float3DVec(4, 5, 6));
  EXPECT_EQ(exact.size(), 3);
  EXPECT_EQ(exact.arrPtrE[2], ets_Float3DVec(4, 5, 6));
}

TEST_F(ClusterTest, GridsRunXFastest) {
  ege_Cluster2D g;
  // Both borders belong to the grid: three columns over a width of 10 are 10 / (3 - 1) = 5 apart,
  // and two rows over a height of 5 are 5 apart.
  g.create(3, 2, ets_FloatRect(0, 0, 10, 5));
  EXPECT_EQ(points(g), (std::vector<ets_Float2DVec>{
                           {0, 0}, {5, 0}, {10, 0}, {0, 5}, {5, 5}, {10, 5}}));
  // With one column and one row there is no interval to divide by; the single point sits on the
  // rectangle's first corner.
  g.create(1, 1, ets_FloatRect(2, 3, 10, 5));
  EXPECT_EQ(points(g), (std::vector<ets_Float2DVec>{{2, 3}}));
  // This overload takes an origin, the counts and a spacing: two points from x = 0.5 at steps of
  // 0.25.
  g.create(0.5f, 1, 2, 1, 0.25f);
  EXPECT_EQ(points(g), (std::vector<ets_Float2DVec>{{0.5f, 1}, {0.75f, 1}}));
  ege_Cluster3D g3;
  // Origin (1, 2, 3), two points per axis, steps 1, 10 and 100. The index is x + 2 * y + 4 * z, so
  // index 7 is the far corner (2, 12, 103).
  g3.create(1, 2, 3, 2, 2, 2, 1, 10, 100);
  ASSERT_EQ(g3.size(), 8);
  EXPECT_EQ(g3.arrPtrE[1], ets_Float3DVec(2, 2, 3));
  EXPECT_EQ(g3.arrPtrE[2], ets_Float3DVec(1, 12, 3));
  EXPECT_EQ(g3.arrPtrE[4], ets_Float3DVec(1, 2, 103));
  EXPECT_EQ(g3.arrPtrE[7], ets_Float3DVec(2, 12, 103));
  EXPECT_EQ(errorText([&] { g.create(0, 0, -1, 2, 1.0f); }).substr(0, 14),
            "ert_RangeError");
  // 65536 * 65536 * 2 is 2^33, which wraps to 0 in 32 bits; the product has to be checked in a
  // wider type or before multiplying.
  EXPECT_EQ(errorText([&] { g3.create(0, 0, 0, 65536, 65536, 2, 1.0f); })
                .substr(0, 14),
            "ert_RangeError");
  // The refused create() must not have resized the grid made earlier.
  EXPECT_EQ(g3.size(), 8);
}

TEST_F(ClusterTest, AssignmentsComparisonsAndIndexChecks) {
  ege_Cluster3D c3;
  c3.add(ets_Float3DVec(1, 2, 3));
  ege_Cluster2D c2;
  // The cast selects the virtual assignment from ebs_Object, which converts between cluster
  // classes at run time. Going from 3D to 2D drops z; the way back fills it with 0.
  static_cast<ebs_Object&>(c2) = c3;
  EXPECT_EQ(points(c2), (std::vector<ets_Float2DVec>{{1, 2}}));
  ege_Cluster3D back;
  static_cast<ebs_Object&>(back) = c2;
  EXPECT_EQ(back.arrPtrE[0], ets_Float3DVec(1, 2, 0));
  ebs_IntArr ints;
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(c2) = ints; }),
            "ert_Error ebs_Object& ege_Cluster2D::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ebs_IntArr&' into "
            "'ege_Cluster2D&'");
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(back) = ints; }),
            "ert_Error ebs_Object& ege_Cluster3D::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ebs_IntArr&' into "
            "'ege_Cluster3D&'");
  ege_Object2D& base = c2;
  // Calls the base's version explicitly. The message still names 'ege_Cluster2D&' because it
  // reports the target's actual class.
  EXPECT_EQ(errorText([&] { base.ege_Object2D::operator=(ints); }),
            "ert_Error ebs_Object& ege_Object2D::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ebs_IntArr&' into "
            "'ege_Cluster2D&'");
  // An object of the same family is accepted without an error and without effect.
  base.ege_Object2D::operator=(static_cast<const ebs_Object&>(c2));

  ets_Float2DVecArr arr;
  arr.size(2, false);
  arr.arrPtrE[1] = ets_Float2DVec(4, 5);
  EXPECT_EQ(points(ege_Cluster2D(arr)),
            (std::vector<ets_Float2DVec>{{0, 0}, {4, 5}}));

  // Equality allows a relative tolerance: at 1000 a difference of 0.05 still counts as equal and
  // 0.2 does not. Sizes must match exactly.
  ege_Cluster2D near = cluster2D({{1000, 2}});
  EXPECT_TRUE(near == cluster2D({{1000.05f, 2}}));
  EXPECT_FALSE(near == cluster2D({{1000.2f, 2}}));
  EXPECT_FALSE(near == cluster2D({{1000, 2}, {0, 0}}));
  // Both are empty, so the class alone makes them unequal.
  EXPECT_FALSE(static_cast<const ebs_Object&>(ege_Cluster2D()) ==
               ege_Cluster3D());

  // Both clusters hold one point, so index 0 is the sole valid one. The last two calls put the bad
  // index on the target side and then on the source side of copyElement.
  for (auto call : std::vector<std::function<void()>>{
           [&] { near.vec(1, ets_Float2DVec()); },
           [&] { near.vec(-1, ets_Float2DVec()); },
           [&] { near.copyElement(1, c2, 0); },
           [&] { near.copyElement(0, c2, 1); },
       }) {
    // The 29 characters stop inside the class name, so the check is independent of the method that
    // threw.
    EXPECT_EQ(errorText(call).substr(0, 29), "ert_RangeError void ege_Clust");
  }
  near.copyElement(0, c2, 0);
  EXPECT_EQ(near.arrPtrE[0], ets_Float2DVec(1, 2));
}

TEST_F(ClusterTest, PointersShareCheckAndLoadWholeObjects) {
  ebs_ObjectPtr held;
  held.adopt(new ege_Cluster3D());
  ege_Cluster2DPtr p2;
  // Types are checked at run time: a 3D cluster is not a 2D one, although both are kernel objects.
  EXPECT_EQ(errorText([&] { p2 = held; }),
            "ert_Error ege_Cluster2DPtr& ege_Cluster2DPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot convert class "
            "'ege_Cluster3D*' to 'ege_Cluster2D*'");
  ege_Object3DPtr o3;
  o3 = held;
  // Equal addresses show that the object is shared and not copied.
  EXPECT_EQ(o3.ptr(), held.ptr());
  o3 = ebs_ObjectPtr();
  EXPECT_TRUE(o3.isNull());

  ege_Object2DPtr o2;
  // Id 0x3006 is registered and can be created; it is refused because its class lies outside the
  // 2D family.
  EXPECT_EQ(errorText([&] { o2.create(ebs_classId(0x3006u)); }),
            "ert_Error ege_Object2DPtr::create( const ebs_ClassId& classIdA ): "
            "request to create a class 'ege_Cluster3D' that is not derived "
            "from ege_Object2D");
  // The abstract pointer loads the class the stream names.
  ege_Cluster2D c = cluster2D({{1, 2}});
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    kernel_testing::ByteInStream in(text(c, kind), kind);
    o2.load(in);
    ASSERT_FALSE(o2.isNull());
    EXPECT_TRUE(*o2 == c);
  }
  // A failed load keeps what the pointer held.
  ege_Object2D* before = o2.ptr();
  // The text ends inside the first point, after the class name and count were accepted, so the
  // failure comes late in the load.
  kernel_testing::ByteInStream bad("ege_Cluster2D 1.00 size = 1\n(", esm_IO_ASCII);
  EXPECT_NE(errorText([&] { o2.load(bad); }), "no error");
  EXPECT_EQ(o2.ptr(), before);
  kernel_testing::ByteInStream in(text(c), esm_IO_ASCII);
  p2.load(in);
  EXPECT_TRUE(*p2 == c);
  EXPECT_EQ(errorText([&] { p2.load("/nonexistent/c.txt"); }),
            "ert_Error ege_Cluster2DPtr::load: could not open "
            "/nonexistent/c.txt");
}

TEST_F(ClusterTest, PaintDrawsRoundedGreenMarks) {
  kernel_testing::RecordingGraphics g;
  // The offset is added before rounding: 1.4 + 10 gives 11 and 2.5 + 20 gives 23. The value 1e20
  // does not fit an int32 and comes out as the smallest one, without 10 added to it.
  ege_Cluster2D c = cluster2D({{1.4f, 2.5f}, {-0.6f, 3}, {1e20f, 0}});
  c.paint(g, ets_Int2DVec(10, 20));
  EXPECT_EQ(g.calls, (std::vector<std::string>{"color 0 255 0", "point 11 23 2",
                                               "point 9 23 2",
                                               "point -2147483648 20 2"}));
  g.calls.clear();
  ege_Cluster3D c3;
  // Halves round upwards, so 2.5 becomes 3 but -1.5 becomes -1. The z value plays no part in
  // drawing.
  c3.add(ets_Float3DVec(2.5f, -1.5f, 9));
  c3.paint(g, 0, 0);
  EXPECT_EQ(g.calls,
            (std::vector<std::string>{"color 0 255 0", "point 3 -1 2"}));
}

TEST_F(ClusterTest, MeasuresAndTransformsOfTheObjectInterface) {
  ege_Cluster2D c = cluster2D({{0, 0}, {2, 0}, {2, 4}});
  EXPECT_EQ(c.center(), ets_Float2DVec(4.0f / 3, 4.0f / 3));
  // An empty cluster has its center at the origin, so the mean must not be divided by a zero
  // count.
  EXPECT_EQ(ege_Cluster2D().center(), ets_Float2DVec());
  ege_Object2D& o = c;
  // Moving gives (1, 0), (3, 0), (3, 4); doubling the distances from (1, 0) then gives (1, 0), (5,
  // 0), (5, 8).
  o.move(ets_Float2DVec(1, 0)).scale(2, ets_Float2DVec(1, 0));
  EXPECT_EQ(points(c),
            (std::vector<ets_Float2DVec>{{1, 0}, {5, 0}, {5, 8}}));
  // Angles are in radians. A quarter turn about (1, 0) takes (5, 0) to (1, 4), up to float
  // rounding.
  c.rotate(1.5707964f, ets_Float2DVec(1, 0));
  EXPECT_NEAR(c.arrPtrE[1].xE, 1, 1e-5);
  EXPECT_NEAR(c.arrPtrE[1].yE, 4, 1e-5);
  ets_Float2DAlt alt;
  alt.setIdentity();
  alt.vecE = ets_Float2DVec(0, 1);
  c.transform(alt);
  EXPECT_NEAR(c.arrPtrE[1].yE, 5, 1e-5);

  ege_Cluster2D src = cluster2D({{10, 20}, {30, 60}});
  ege_Cluster2D r;
  // The section is given by two corners: x = 30 maps to (30 - 10) / 20 * 100 = 100 and y = 60 to
  // (60 - 20) / 40 * 50 = 50.
  r.rescale(src, ets_FloatRect(10, 20, 30, 60), 100, 50);
  EXPECT_EQ(points(r), (std::vector<ets_Float2DVec>{{0, 0}, {100, 50}}));
  // Source and target are the same cluster, so each point has to be read before it is overwritten.
  r.invRescale(r, ets_FloatRect(10, 20, 30, 60), 100, 50);
  EXPECT_TRUE(r == src);
  Shape shape;
  EXPECT_EQ(errorText([&] { r.invRescale(shape, ets_FloatRect(), 1, 1); }),
            "ert_Error ege_Cluster2D::invRescale( const ege_Object2D& "
            "object2DA, const ets_FloatRect& sectionA, int32 srcWidthA, int32 "
            "srcHeightA ): object2DA 'ege_Object2D' is not an ege_Cluster2D ");
  EXPECT_TRUE(r == src);
  kernel_testing::RecordingGraphics g;
  // The offset overload forwards to the one with separate coordinates, which is why the message
  // names that signature.
  EXPECT_EQ(errorText([&] { shape.paint(g, ets_Int2DVec(1, 2)); }),
            "ert_NotImplementedError ege_Object2D::paint( egr_Graphics&, "
            "int32, int32 ): not implemented");

  ege_Cluster3D c3;
  c3.add(ets_Float3DVec(1, 1, 1));
  c3.add(ets_Float3DVec(3, 1, 1));
  // The move lifts z to 2; scaling by 2 about (2, 1, 2) then takes x from 3 to 4 and leaves y and
  // z in place.
  c3.move(ets_Float3DVec(0, 0, 1)).scale(2, ets_Float3DVec(2, 1, 2));
  EXPECT_EQ(c3.arrPtrE[1], ets_Float3DVec(4, 1, 2));
  EXPECT_EQ(c3.center(), ets_Float3DVec(2, 1, 2));
}

}  // namespace
