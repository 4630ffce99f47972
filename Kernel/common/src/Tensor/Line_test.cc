/*
 * Checks crossings in units of the calling line's direction, the value returned for parallel
 * lines, and the stored forms through memory streams and a file.
 */
#include "Kernel/common/src/Tensor/Line.h"

#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

TEST(LineTest, PointsAndCrossings) {
  ets_Line a(ets_Double2DVec(0, 0), ets_Double2DVec(2, 0));
  ets_Line b(ets_Double2DVec(3, -1), ets_Double2DVec(0, 1));
  EXPECT_EQ(a.intersection(b), 1.5);
  EXPECT_TRUE(a.point(1.5) == ets_Double2DVec(3, 0));
  EXPECT_EQ(b.intersection(a), 1);  // in units of b's direction
  ets_Line c(ets_Double2DVec(5, 5), ets_Double2DVec(1, 1));
  ets_Line d(ets_Double2DVec(0, 1), ets_Double2DVec(-2, -2));
  // The normal of d is (2, -2), whose product with (1, 1) is exactly 0, so the parallel value
  // comes back.
  EXPECT_EQ(c.intersection(d), 3.4028234663852886e38);
  EXPECT_EQ(ets_Line().intersection(a), 3.4028234663852886e38);
  EXPECT_EQ(a.pid().idE, 4124u);
}

TEST(LineTest, Forms) {
  ets_Line line(ets_Double2DVec(1.5, -2), ets_Double2DVec(0.25, 4));
  EXPECT_EQ(text(line), "start = ( 1.5, -2 )\ndirection = ( 0.25, 4 )\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ets_Line back = roundTrip(line, kind);
    EXPECT_TRUE(back.startE == line.startE);
    EXPECT_TRUE(back.directionE == line.directionE);
  }
  // Four doubles of eight bytes each, with no class header in front.
  EXPECT_EQ(text(line, esm_IO_BINARY).size(), 32u);
  ets_Line keep(line);
  // The start parses and the second label does not, so read() throws before it calls create();
  // keep must still have its old start and not (0, 0).
  ByteInStream in("start = ( 0, 0 )\nend = ( 1, 1 )\n");
  EXPECT_NE(errorText([&] { keep.read(in); }).find("expected 'direction = '"),
            std::string::npos);
  EXPECT_TRUE(keep.startE == line.startE);

  kernel_testing::TempDir dir;
  line.write(dir.file("line.txt").c_str(), esm_IO_ASCII);
  ets_Line fromFile;
  fromFile.read(dir.file("line.txt").c_str());
  EXPECT_TRUE(fromFile.directionE == line.directionE);
}

}  // namespace
