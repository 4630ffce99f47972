/*
 * Tests node trees by walking, growing, searching, printing, converting and storing them. The
 * helpers build nodes whose features have a known activity on voteImage(), so each margin is that
 * activity minus the node's threshold and the expected results can be worked out by hand. Trees
 * are put together either by add, which follows the path marks, or by setting the child references
 * directly, which allows shapes that add would refuse. Error cases compare the text returned by
 * errorText, which is "no error" when nothing was thrown.
 */
#include <string>
#include <vector>

#include "Kernel/common/src/RectFeature/CascadeFeature.h"
#include "Kernel/common/src/RectFeature/ClassRegistry.h"
#include "Kernel/common/src/RectFeature/LocalTreeFeature.h"
#include "Kernel/common/src/RectFeature/NodeFeature.h"
#include "Kernel/common/src/RectFeature/TreeFeature.h"
#include "Kernel/common/src/RectFeature/testing/Fixtures.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using erf_testing::valueSet;
using erf_testing::voteImage;
using kernel_testing::errorText;
using kernel_testing::text;

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override { erf_init(); }
  // Built with the fixture object, thus before SetUp calls erf_init; voteImage must not come to
  // depend on that call.
  eim_IntImage imageE = voteImage();
};

// A node whose feature's activity on voteImage() is activityA.
erf_NodeFeature node(int32 idA, float activityA, float thresholdA,
                     int32 pathA = 0) {
  erf_NodeFeature out;
  out.idE = idA;
  out.featureRefE = valueSet(activityA);
  out.thresholdE = thresholdA;
  out.pathE = pathA;
  return out;
}

// A chain of upper children.
erf_NodeFeature chain(const std::vector<erf_NodeFeature>& nodesA) {
  // The vector must not be empty. Building starts at the last node because each parent is given
  // its finished upper subtree: with three nodes, node 2 is hung on node 1, and that pair on node
  // 0.
  erf_NodeFeature root = nodesA.back();
  for (size_t i = nodesA.size() - 1; i-- > 0;) {
    erf_NodeFeature parent = nodesA[i];
    parent.upperNodeRefE = root;
    root = parent;
  }
  return root;
}

std::string printed(const erf_NodeFeature& nodeA, bool pathA) {
  kernel_testing::ByteOutStream out(esm_IO_ASCII);
  nodeA.printTree(out, 0, pathA);
  return out.bytes();
}

TEST_F(TreeTest, BalancedWalkAndMarkedPaths) {
  // A root without a feature is an empty tree and answers 1, unlike a featureless node further
  // inside, which throws.
  EXPECT_EQ(erf_NodeFeature().activity(imageE, 0, 0, 1.0f), 1.0f);
  EXPECT_EQ(erf_TreeFeature().activity(imageE, 0, 0, 1.0f, 2), 1.0f);
  // Margins 0.2, 0.4, 0.3 along an unmarked chain: their mean.
  erf_NodeFeature walk =
      chain({node(0, 0.5f, 0.3f), node(1, 0.5f, 0.1f), node(2, 0.5f, 0.2f)});
  EXPECT_NEAR(walk.activity(imageE, 0, 0, 1.0f), 0.3f, 1e-6);
  // A failed test without a lower child ends the walk with its margin.
  erf_NodeFeature failing = chain({node(0, 0.5f, 0.3f), node(1, 0.5f, 1.0f)});
  // The second margin is 0.5 - 1.0 = -0.5. It is returned alone; the 0.2 of the first node is not
  // averaged in.
  EXPECT_NEAR(failing.activity(imageE, 0, 0, 1.0f), -0.5f, 1e-6);
  // The margin would be -0.5 - 2.5 = -3, so this pins the lower bound of -1.
  EXPECT_EQ(node(0, -0.5f, 2.5f).activity(imageE, 0, 0, 1.0f), -1.0f);
  // A failed test goes on to the lower child, counting in the depth.
  erf_NodeFeature branching = node(0, 0.5f, 0.9f);
  branching.lowerNodeRefE = node(1, 0.5f, 0.2f);
  // The root's margin of -0.4 is left out of the sum, yet the root counts as a step: (0.5 - 0.2) /
  // 2 = 0.15.
  EXPECT_NEAR(branching.activity(imageE, 0, 0, 1.0f), 0.3f / 2, 1e-6);
  // Marked paths: followed to the end 1, left early -1.
  erf_NodeFeature marked = chain({node(0, 0.5f, 0.3f, 1), node(1, 0.5f, 0.1f, 1)});
  EXPECT_EQ(marked.activity(imageE, 0, 0, 1.0f), 1.0f);
  // The patch form takes no position, so the image has the 4 x 4 size of the valueSet patch.
  EXPECT_EQ(marked.activity(voteImage(4), 1.0f), 1.0f);
  // Now the second node fails with 0.5 - 0.9 = -0.4 although its mark asks for the upper side, so
  // the path is left.
  marked.upper()->thresholdE = 0.9f;
  EXPECT_EQ(marked.activity(imageE, 0, 0, 1.0f), -1.0f);
  // With mark -1 the roles turn round: passing with margin 0.2 leaves the path, and failing with
  // -0.4 follows it.
  erf_NodeFeature lowerMark = node(0, 0.5f, 0.3f, -1);
  EXPECT_EQ(lowerMark.activity(imageE, 0, 0, 1.0f), -1.0f);
  lowerMark.thresholdE = 0.9f;
  EXPECT_EQ(lowerMark.activity(imageE, 0, 0, 1.0f), 1.0f);
  // A node without a feature inside the walk is an error, not a crash.
  erf_NodeFeature hollow = node(0, 0.5f, 0.1f);
  erf_NodeFeature empty;
  empty.idE = 1;
  hollow.upperNodeRefE = empty;
  EXPECT_NE(errorText([&] { hollow.activity(imageE, 0, 0, 1.0f); })
                .find("node 1 has no feature"),
            std::string::npos);
  EXPECT_NE(errorText([&] { empty.patchWidth(); }), "no error");
  // The width comes from the node's own feature, so the featureless child does not matter.
  EXPECT_EQ(hollow.patchWidth(), 4);
}

TEST_F(TreeTest, GrowingSearchingAndPrinting) {
  erf_LocalTreeFeature tree;
  // The marks steer the growth: 1 puts node 1 above node 0, -1 puts node 2 below node 1, and the 0
  // of node 2 stops further growth there.
  tree.add(node(0, 0.5f, 0.1f, 1));
  EXPECT_EQ(tree.rootE.idE, 0);
  tree.add(node(1, 0.5f, 0.2f, -1));
  tree.add(node(2, 0.5f, 0.3f, 0));
  EXPECT_EQ(tree.rootE.size(), 3);
  EXPECT_EQ(tree.rootE.upper()->lower()->idE, 2);
  EXPECT_EQ(tree.rootE.bud()->idE, 2);
  EXPECT_EQ(tree.rootE.maxId(), 2);
  EXPECT_EQ(tree.rootE.nodePtr(2), tree.rootE.upper()->lower());
  EXPECT_EQ(tree.rootE.nodePtr(7), nullptr);
  std::string before = text(tree);
  // The bud has mark 0 here too, so the message also shows that the duplicate id is tested before
  // the missing mark.
  EXPECT_EQ(errorText([&] { tree.add(node(1, 0.5f, 0.0f)); }),
            "ert_Error void erf_NodeFeature::add( const erf_NodeFeature& nodeA "
            "):\nID 1 already exists\n");
  EXPECT_EQ(errorText([&] { tree.add(node(5, 0.5f, 0.0f)); }),
            "ert_Error void erf_NodeFeature::add( const erf_NodeFeature& nodeA "
            "):\npath of bud not set\n");
  // Both refused adds must have left the tree untouched.
  EXPECT_EQ(text(tree), before);
  // Upper subtrees above their parent, "--> next" where the marked path
  // would grow; the count is the nodes' comparisons.
  tree.rootE.nodePtr(2)->pathE = 1;
  kernel_testing::ByteOutStream out(esm_IO_ASCII);
  tree.printTree(out, 0);
  // Each level is indented by four blanks. Every node shows 2 comparisons since valueSet adds two,
  // and the next node's place is printed above node 2 because its mark is +1.
  EXPECT_EQ(out.bytes(),
            "    (1:2,-1)\n"
            "            --> next\n"
            "        (2:2,+1)\n"
            "(0:2,+1)\n");
  erf_NodeFeature single;
  single.idE = 3;
  EXPECT_EQ(printed(single, true), "(3:0,+0)\n");
  // The lower subtree of a node is searched after its whole upper one.
  erf_NodeFeature root = node(0, 0.5f, 0.0f);
  // Setting the references directly gets two nodes with id 2 into one tree, which add would
  // reject; nodePtr must find the upper one.
  root.upperNodeRefE = chain({node(1, 0.5f, 0.0f), node(2, 0.5f, 0.0f)});
  root.lowerNodeRefE = node(2, 0.5f, 0.0f);
  EXPECT_EQ(root.nodePtr(2), root.upper()->upper());
  root.clearPath();
  EXPECT_EQ(root.upper()->upper()->pathE + root.lower()->pathE, 0);
}

TEST_F(TreeTest, ConversionsBetweenCascadesAndTrees) {
  erf_LocalCascadeFeature local;
  for (int32 i = 0; i < 4; ++i) local.add(valueSet(0.5f), 0.1f * float(i));
  local.patchWidthE = 4;
  erf_LocalTreeFeature localTree(local);
  EXPECT_EQ(localTree.patchWidthE, 4);
  // Fatal on failure, because the loop below dereferences four nodes in a row.
  ASSERT_EQ(localTree.rootE.size(), 4);
  const erf_NodeFeature* n = &localTree.rootE;
  for (int32 i = 0; i < 4; ++i, n = n->upper()) {
    EXPECT_EQ(n->idE, i);
    EXPECT_EQ(n->pathE, 0);
    EXPECT_FLOAT_EQ(n->thresholdE, 0.1f * float(i));
  }
  // The unmarked chain: the mean margin (0.5 + 0.4 + 0.3 + 0.2) / 4.
  EXPECT_NEAR(localTree.activity(imageE, 0, 0, 1.0f), 0.35f, 1e-6);

  erf_CascadeFeature cascade;
  for (int32 i = 0; i < 3; ++i) cascade.add(valueSet(0.5f), 0.1f, 1.0f);
  cascade.refClusterE.size(2);
  cascade.refIdArrE = kernel_testing::make<ebs_IntArr>({4, 5});
  cascade.patchWidthE = cascade.patchHeightE = 4;
  cascade.preferredScanParamE = erf_ScanParam(0.1f, 3, 30, 1.25f);
  erf_TreeFeature tree(cascade);
  EXPECT_TRUE(tree.cascade());
  EXPECT_EQ(tree.rootE.size(), 3);
  EXPECT_EQ(tree.rootE.upper()->upper()->idE, 2);
  EXPECT_EQ(tree.rootE.upper()->upper()->pathE, 0);
  EXPECT_EQ(tree.refIdArrE[1], 5);
  EXPECT_EQ(tree.preferredScanParamE.scaleStepFactorE, 1.25f);
  // Back: the upper chain, lower branches dropped, every slp 0.
  tree.rootE.upper()->lowerNodeRefE = node(9, 0.5f, 0.0f);
  EXPECT_FALSE(tree.cascade());
  erf_CascadeFeature back;
  back = tree;
  // The tree holds four nodes by now, but only the three on the upper chain become stages.
  EXPECT_EQ(back.size(), 3);
  EXPECT_EQ(kernel_testing::values(back.slpArrE),
            (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(back.refClusterE.size(), 2);
  EXPECT_FLOAT_EQ(back.inverseCountE, 1.0f / 3);
  // A tree without a feature: no stages, the rest carried over.
  tree.rootE.free();
  back = tree;
  EXPECT_EQ(back.size(), 0);
  EXPECT_EQ(back.patchWidthE, 4);
  // The local cascade has no assignment of its own here and goes through the ebs_Object form,
  // which rejects it by class id.
  EXPECT_EQ(errorText([&] { tree = erf_LocalCascadeFeature(); }),
            "ert_Error ebs_Object& erf_TreeFeature::operator=( const "
            "ebs_Object& objectA ) : cannot convert class "
            "'erf_LocalCascadeFeature&' into 'erf_TreeFeature&'");
  // free keeps the scan parameters; any two trees compare equal.
  tree.free();
  EXPECT_EQ(tree.patchWidthE + tree.refIdArrE.size(), 0);
  EXPECT_EQ(tree.preferredScanParamE.scaleStepFactorE, 1.25f);
  EXPECT_TRUE(tree == erf_TreeFeature(cascade));
}

TEST_F(TreeTest, StoredForms) {
  erf_TreeFeature tree;
  tree.add(node(0, 0.5f, 0.1f, 1));
  // Both marks are followed: node 0 passes with 0.4 and goes up, node 1 fails with -0.7 and goes
  // down.
  tree.add(node(1, -0.5f, 0.2f, -1));
  // A rate other than 0, so the text comparison would notice if it were lost.
  tree.rootE.fprE = 0.25f;
  tree.patchWidthE = 4;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    erf_TreeFeature back = kernel_testing::roundTrip(tree, kind);
    EXPECT_EQ(text(back, kind), text(tree, kind));
    EXPECT_EQ(back.activity(imageE, 0, 0, 1.0f), tree.activity(imageE, 0, 0, 1.0f));
    erf_LocalTreeFeature local;
    local.rootE = tree.rootE;
    EXPECT_EQ(text(kernel_testing::roundTrip(local, kind), kind),
              text(local, kind));
  }
  erf_NodeFeature single;
  single.idE = 3;
  single.thresholdE = 0.5f;
  EXPECT_EQ(text(single),
            "erf_NodeFeature 1.01\n"
            "feature ref =       ebs_ObjectRef to NULL \n"
            "threshold =         0.5\n"
            "upper node ref = ebs_ObjectRef to NULL \n"
            "lower node ref = ebs_ObjectRef to NULL \n"
            "id =   3\npath = 0\nfpr = 0\nfnr = 0\n");
  // 1.00 ends after the path; the rates keep their values.
  erf_NodeFeature old;
  // Set beforehand to a value that differs from the default, so that a reader resetting the rate
  // would be caught.
  old.fnrE = 0.5f;
  {
    // Single blanks replace the padding and line ends that the writer puts out, so reading must
    // not depend on the layout.
    kernel_testing::ByteInStream in(
        "erf_NodeFeature 1.00 feature ref = ebs_ObjectRef to NULL threshold = "
        "2 upper node ref = ebs_ObjectRef to NULL lower node ref = "
        "ebs_ObjectRef to NULL id = 7 path = -1");
    std::string error = errorText([&] { old.read(in); });
    EXPECT_EQ(error, "no error");
  }
  EXPECT_EQ(old.idE, 7);
  EXPECT_EQ(old.pathE, -1);
  EXPECT_EQ(old.fnrE, 0.5f);
  // A child that is no node, or a feature that is no feature: parse errors.
  std::string stored = text(single);
  const std::string empty = "ebs_ObjectRef to NULL";
  std::string badChild = stored;
  // The search starts at the upper node label because the feature reference before it is NULL as
  // well.
  badChild.replace(badChild.find(empty, badChild.find("upper node ref")),
                   empty.size(), text(valueSet(0.5f)));
  EXPECT_NE(errorText([&] { kernel_testing::readText<erf_NodeFeature>(badChild); })
                .find("is no erf_NodeFeature"),
            std::string::npos);
  std::string badFeature = stored;
  // The first NULL in the stored text is that of the feature reference.
  badFeature.replace(badFeature.find(empty), empty.size(), text(single));
  EXPECT_EQ(errorText([&] { kernel_testing::readText<erf_NodeFeature>(badFeature); }),
            "no error");  // a node is a feature
  // Starts again from the intact text; the copy above already has its feature replaced.
  badFeature = stored;
  badFeature.replace(badFeature.find(empty), empty.size(), text(erf_ScanParam()));
  EXPECT_NE(errorText([&] { kernel_testing::readText<erf_NodeFeature>(badFeature); })
                .find("is no erf_Feature"),
            std::string::npos);
}

}  // namespace
