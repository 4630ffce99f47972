/*
 * Checks box overlap, suppression and score filtering on small hand-made faces whose results can
 * be worked out on paper. Table tests run named cases and print the name on failure. The
 * suppression and threshold tests put a face into the output beforehand or compare the full list
 * of scores, so leftovers, wrong order and wrong choice all show up.
 */
#include "face_detector/face_postprocessing.h"

#include <cmath>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace sorvenda {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

Face MakeFace(float x_min, float y_min, float x_max, float y_max,
              float score) {
  Face face;
  face.mutable_bounding_box()->set_x_min(x_min);
  face.mutable_bounding_box()->set_y_min(y_min);
  face.mutable_bounding_box()->set_x_max(x_max);
  face.mutable_bounding_box()->set_y_max(y_max);
  face.set_score(score);
  return face;
}

// Reduces a result to its scores in output order, so that one comparison covers both which faces
// were kept and how they are sorted.
std::vector<float> Scores(const Faces& faces) {
  std::vector<float> scores;
  for (const Face& face : faces.face()) scores.push_back(face.score());
  return scores;
}

TEST(ComputeIouTest, Table) {
  struct Case {
    const char* name;
    Face a, b;
    float iou;
  } cases[] = {
      {"identical", MakeFace(0, 0, 2, 2, 1), MakeFace(0, 0, 2, 2, 1), 1.0f},
      {"touching along an edge", MakeFace(0, 0, 1, 1, 1),
       MakeFace(1, 0, 2, 1, 1), 0.0f},
      {"disjoint", MakeFace(0, 0, 1, 1, 1), MakeFace(5, 5, 6, 6, 1), 0.0f},
      {"half shifted", MakeFace(0, 0, 2, 1, 1), MakeFace(1, 0, 3, 1, 1),
       1.0f / 3.0f},
      {"contained", MakeFace(0, 0, 2, 1, 1), MakeFace(0, 0, 1, 1, 1), 0.5f},
      {"zero width", MakeFace(1, 0, 1, 5, 1), MakeFace(0, 0, 2, 2, 1), 0.0f},
      {"inverted", MakeFace(2, 2, 0, 0, 1), MakeFace(0, 0, 2, 2, 1), 0.0f},
      {"without a box", Face(), MakeFace(0, 0, 2, 2, 1), 0.0f},
      {"NaN corner", MakeFace(0, 0, NAN, 2, 1), MakeFace(0, 0, 2, 2, 1), 0.0f},
  };
  // Each pair is also tried swapped, because the overlap must not depend on which box comes first;
  // this puts the degenerate box on either side of the early returns.
  for (const Case& tc : cases) {
    EXPECT_FLOAT_EQ(ComputeIou(tc.a, tc.b), tc.iou) << tc.name;
    EXPECT_FLOAT_EQ(ComputeIou(tc.b, tc.a), tc.iou) << tc.name << " swapped";
  }
}

TEST(PerformNmsTest, Table) {
  // The scores differ from face to face, so a score alone identifies a face in the expected lists.
  const Face big = MakeFace(0, 0, 2, 1, 0.9f);
  const Face same = MakeFace(0, 0, 2, 1, 0.8f);
  const Face half = MakeFace(0, 0, 1, 1, 0.7f);  // IoU with big exactly 0.5
  const Face apart1 = MakeFace(10, 10, 11, 11, 0.6f);
  const Face apart2 = MakeFace(20, 20, 21, 21, 0.95f);
  struct Case {
    const char* name;
    std::vector<Face> input;
    float max_num_faces;
    std::vector<float> kept_scores;
  } cases[] = {
      {"empty input", {}, 100, {}},
      {"identical boxes keep the higher score", {same, big}, 100, {0.9f}},
      {"IoU exactly at the threshold is dropped", {half, big}, 100, {0.9f}},
      {"disjoint faces all kept, best first",
       {apart1, big, apart2},
       100,
       {0.95f, 0.9f, 0.6f}},
      {"max 1 keeps the best", {apart1, big, apart2}, 1, {0.95f}},
      {"max 0 still keeps the first candidate", {apart1, big}, 0, {0.9f}},
      {"max 2 counts kept faces, not candidates",
       {big, same, half, apart1, apart2},
       2,
       {0.95f, 0.9f}},
  };
  // With a limit of 0, the face scored 0.9 is added before the test 1 >= 0 ends the loop. With a
  // limit of 2, the faces scored 0.95 and 0.9 are kept and the loop ends before it reaches 0.8.
  for (const Case& tc : cases) {
    Faces input;
    for (const Face& f : tc.input) *input.add_face() = f;
    Faces selected;
    *selected.add_face() = big;  // cleared by the call
    PerformNms(0.5f, tc.max_num_faces, input, &selected);
    EXPECT_THAT(Scores(selected), ElementsAreArray(tc.kept_scores)) << tc.name;
  }
}

// The three boxes lie apart, so none is suppressed and the output shows the sort order alone: 0.7,
// 0.2, NaN.
TEST(PerformNmsTest, KeepsWholeRecordsAndSortsNanLast) {
  Faces input;
  Face* with_details = input.add_face();
  *with_details = MakeFace(0, 0, 4, 4, 0.7f);
  with_details->add_landmark()->set_x(3);
  with_details->add_attribute()->set_name("CAT");
  *input.add_face() = MakeFace(10, 10, 12, 12, NAN);
  *input.add_face() = MakeFace(20, 20, 22, 22, 0.2f);

  Faces selected;
  PerformNms(0.5f, input, &selected);
  ASSERT_EQ(selected.face_size(), 3);
  // Comparing the serialized bytes covers the landmark and the attribute too, which a comparison
  // of boxes and scores would miss.
  EXPECT_EQ(selected.face(0).SerializeAsString(),
            input.face(0).SerializeAsString());
  EXPECT_FLOAT_EQ(selected.face(1).score(), 0.2f);
  // NaN is unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(selected.face(2).score()));
}

TEST(ThresholdFacesTest, KeepsScoresAtOrAboveInInputOrder) {
  Faces input;
  // 0.5 is exact in binary, so the second face tests equality with the threshold, and 0.49 lies
  // just below it.
  for (float score : {0.3f, 0.5f, 0.49f, 0.8f}) {
    *input.add_face() = MakeFace(0, 0, 1, 1, score);
  }
  Faces selected;
  *selected.add_face() = MakeFace(0, 0, 1, 1, 1.0f);
  ThresholdFaces(0.5f, input, &selected);
  EXPECT_THAT(Scores(selected), ElementsAre(0.5f, 0.8f));
}

}  // namespace
}  // namespace sorvenda
