/*
 * Tests the walk, the paths, the drawing and the stored forms of branches and trees. Cascades with
 * a fixed activity make each running sum known in advance, whatever the patch holds, so the
 * expected side at each threshold can be worked out by hand. Window supplies a matching 4x4 patch,
 * and branch() joins a feature and a threshold into a node.
 */
#include "Kernel/common/src/LocalFeature/Branch.h"

#include <string>

#include "Kernel/common/src/LocalFeature/CompactQuadFeature.h"
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"
#include "Kernel/common/src/LocalFeature/CompactWaveFeature.h"
#include "Kernel/common/src/LocalFeature/Sequence.h"
#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// A quad cascade of one atom whose every bin has the given activity (exact
// in the 8-bit table: 0.75, 0.25, 0.5, ...).
vlf_CompactQuadFeature constant(float activityA, int32 atomsA = 1) {
  vlf_CompactQuadFeature f;
  f.patchWidthE = 4;
  f.patchHeightE = 4;
  f.stageSizeArrE.add(static_cast<int16>(atomsA));
  // A threshold this low keeps the single stage from rejecting the patch, so the whole activity
  // reaches the branch.
  f.rejThrArrE.add(-1e9f);
  f.fprArrE.add(0.1f);
  for (int32 a = 0; a < atomsA; ++a) {
    vlf_CompactQuadData atom;
    atom.create(4, 4, 0, 0, 1, 1, 0x00FF);
    ebs_FloatArr acts;
    // The activity is shared out over the atoms, so the sum stays activityA: 0.5 with 2 atoms
    // gives 0.25 in each bin of each atom.
    for (int32 b = 0; b < 16; ++b) acts.add(activityA / atomsA);
    atom.actArr(acts);
    f.atomArrE.push_back(atom);
  }
  f.resetActiveStages();
  return f;
}

// Both children stay empty; tests attach them where they need them.
vlf_Branch branch(const vlf_Feature& evalA, float thrA) {
  vlf_Branch b;
  b.evalE = evalA;
  b.thrE = thrA;
  return b;
}

// The 4x4 size matches the cascades of constant(). The image comes first because the constructor
// body builds the patch from it.
struct Window {
  Window() : imageE(vlf_testing::noise(4, 4, 2)) {
    patchE.create(imageE, sumE, sqSumE);
  }
  eim_ByteImage imageE;
  ebs_IntArr sumE, sqSumE;
  vlf_Patch patchE;
};

TEST(BranchTest, WalksOnTheRunningActivity) {
  vlf_init();
  const Window win;
  // 0.75 reaches the threshold 0.5, and with no pos child the walk ends with 0.
  vlf_Branch single = branch(constant(0.75f), 0.5f);
  vlf_Opinion opinion;
  EXPECT_EQ(single.evaluate(win.patchE, opinion), 0);
  EXPECT_EQ(opinion.statusE, 0);
  EXPECT_EQ(opinion.confidenceE, 0.75f);
  EXPECT_EQ(opinion.stageE, 0u);
  // Now 0.25 is below 0.5, and with no neg child the walk ends with -1.
  single.evalE = constant(0.25f);
  vlf_Opinion low;
  EXPECT_EQ(single.evaluate(win.patchE, low), -1);
  EXPECT_EQ(low.statusE, -1);
  // A running activity equal to the threshold takes the pos side.
  vlf_Branch tie = branch(constant(0.5f), 0.5f);
  tie.posE = branch(constant(0.25f), 1.0f);
  // With threshold 0 this side would return 0, so the -1 below shows that the pos side was taken.
  tie.negE = branch(constant(0.25f), 0.0f);
  vlf_Opinion tied;
  EXPECT_EQ(tie.evaluate(win.patchE, tied), -1);  // pos: 0.75 < 1
  EXPECT_EQ(tied.activityE, 0.75f);
  EXPECT_EQ(tie.activity(win.patchE), 0.75f);
  // Without an eval feature: the incoming status, no child visited.
  vlf_Branch empty;
  // Visiting this child would add activity and overwrite the status 7, so both values below show
  // that it was not reached.
  empty.posE = tie;
  vlf_Opinion incoming;
  incoming.statusE = 7;
  EXPECT_EQ(empty.evaluate(win.patchE, incoming), 7);
  EXPECT_EQ(incoming.activityE, 0.0f);
  EXPECT_EQ(errorText([&] { empty.specs(); }),
            "ert_Error const vlf_Specs& vlf_Branch::specs() const:\nthe branch "
            "has no eval feature");
  EXPECT_EQ(tie.patchWidth(), 4);
}

TEST(BranchTest, PathsAndStructure) {
  vlf_init();
  vlf_CompactRectFeature rect;
  vlf_CompactWaveFeature wave;
  // Two atoms here make the root's share visible in the atom counts below.
  vlf_Branch root = branch(constant(0.5f, 2), 0.0f);
  root.posE = branch(rect, 0.0f);
  root.negE = branch(wave, 0.0f);
  EXPECT_EQ(std::string(root.structure().cStr()), "Q-R\n|\nW");
  const int32 toNeg[] = {1};
  EXPECT_EQ(&root.leaf(toNeg, 1), &root.negE);
  // Goes to the neg branch and picks its posE, which is empty; an empty reference at the end of a
  // path is a valid result.
  const int32 deeper[] = {1, 0};
  EXPECT_TRUE(root.leaf(deeper, 2).empty());
  const int32 path[] = {0, 1};
  EXPECT_EQ(errorText([&] { root.leaf(path, 2); }), "no error");
  // The walk reaches the pos branch, then finds its posE empty with one element still to go. The
  // cast to const selects the const overload and its message.
  const int32 missing[] = {0, 0, 0};
  EXPECT_EQ(errorText([&] { static_cast<const vlf_Branch&>(root).leaf(missing, 3); }),
            "ert_Error const ebs_ObjectRef& vlf_Branch::leaf( const int32* pathA, "
            "int32 sizeA ) const:\npath to requested leaf does not exist");
  EXPECT_EQ(errorText([&] { root.leaf(path, 0); }),
            "ert_Error ebs_ObjectRef& vlf_Branch::leaf( const int32* pathA, "
            "int32 sizeA ):\n path mismatch");
  // An empty path counts the root alone.
  EXPECT_EQ(root.atoms(path, 0), 2);
  // The wave feature holds no atoms yet, so the sum is 2 + 0.
  EXPECT_EQ(root.atoms(toNeg, 1), 2);
  EXPECT_EQ(errorText([&] { root.atoms(missing, 2); }),
            "ert_Error int32 vlf_Branch::atoms( const int32* pathA, int32 sizeA "
            ") const:\npath to requested leaf does not exist");
  // A subtree attached through leaf: the five-line drawing.
  vlf_Branch rectBranch = branch(rect, 0.0f);
  rectBranch.negE = branch(wave, 0.0f);
  vlf_Branch big = branch(constant(0.5f), 0.0f);
  big.posE = rectBranch;
  const int32 negOfRoot[] = {1};
  // Assigning through the modifiable leaf() fills the root's empty negE. A vlf_Sequence is none of
  // the three compact classes, hence the O in the drawing.
  big.leaf(negOfRoot, 1) = branch(vlf_Sequence(), 0.0f);
  EXPECT_EQ(std::string(big.structure().cStr()), "Q-R\n| |\n| W\n|\nO");
  // Navigation refuses a child that is no branch, naming its class.
  vlf_Branch odd = branch(rect, 0.0f);
  // A plain feature is allowed here for evaluation, but the drawing needs a branch.
  odd.posE = rect;
  EXPECT_EQ(errorText([&] { odd.structure(); }),
            "ert_Error ebs_String vlf_Branch::structure() const:\nchild is a "
            "'vlf_CompactRectFeature', not a vlf_Branch");
  EXPECT_EQ(std::string(branch(vlf_Sequence(), 0).structure().cStr()), "O");
  EXPECT_EQ(std::string(vlf_Branch().structure().cStr()), "X");
}

TEST(TreeTest, RootSpecsAndStoredForms) {
  vlf_init();
  const Window win;
  vlf_Tree empty;
  vlf_Opinion untouched;
  // A nonzero start value shows that a tree without a root does not reset the caller's opinion.
  untouched.activityE = 3.0f;
  EXPECT_EQ(empty.evaluate(win.patchE), 0);
  EXPECT_EQ(empty.evaluate(win.patchE, untouched), 0);
  EXPECT_EQ(untouched.activityE, 3.0f);
  EXPECT_EQ(empty.activity(win.patchE), 0.0f);
  EXPECT_EQ(std::string(empty.structure().cStr()), "");
  const std::string specsBefore = text(empty.specsE);
  empty.roll(90);
  empty.mirror(0);
  EXPECT_EQ(text(empty.specsE), specsBefore);
  EXPECT_EQ(empty.activeStages(), -1);
  EXPECT_EQ(errorText([&] { empty.patchWidth(); }),
            "ert_Error int32 vlf_Tree::patchWidth() const:\nthe tree has no root");
  vlf_Tree tree;
  // 0.75 is at least 0.5 and there is no pos child, so the tree gives 0 and the neg branch adds
  // nothing.
  vlf_Branch root = branch(constant(0.75f), 0.5f);
  root.negE = branch(constant(0.25f), 0.0f);
  tree.rootE = root;
  EXPECT_EQ(tree.evaluate(win.patchE), 0);
  EXPECT_EQ(tree.activity(win.patchE), 0.75f);
  EXPECT_EQ(tree.patchHeight(), 4);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_Tree back = roundTrip(tree, kind);
    // Comparing the written forms covers the whole tree, including the neg branch that the
    // activity check does not reach.
    EXPECT_EQ(text(back, kind), text(tree, kind));
    EXPECT_EQ(back.activity(win.patchE), 0.75f);
  }
  // Rolling turns every feature and the tree's own specs.
  tree.roll(90);
  const vlf_Branch& rolled = dynamic_cast<const vlf_Branch&>(*tree.rootE.get());
  // The patch is square, so a quarter turn keeps its width.
  EXPECT_EQ(rolled.evalFeature()->patchWidth(), 4);
  // The error comes from the root's eval feature and passes through the branch and the tree
  // unchanged.
  EXPECT_EQ(errorText([&] { tree.roll(45); }),
            "ert_Error void vlf_CompactQuadFeature::roll( float angleA ):\n"
            "angleA must be multiple of 90 within range -270, ..., 270");
  // vlf_Tree does not override atoms(), and the inherited one throws.
  EXPECT_NE(errorText([&] { tree.atoms(); }), "no error");
}

}  // namespace

namespace {

// Mend: what a branch leads to works on its eval feature's patches.
TEST(BranchTest, ChildrenOfAnotherPatchSizeAreRefused) {
  vlf_Branch b = branch(constant(0.5f), 0.0f);
  vlf_CompactQuadFeature wide = constant(0.25f);
  // Only the stated width changes, which is enough for the comparison on reading: 6x4 against 4x4.
  wide.patchWidthE = 6;
  b.negE = wide;
  const std::string error = errorText([&] { roundTrip(b, esm_IO_BINARY); });
  EXPECT_NE(error.find("esm_InStream& vlf_Branch::read( esm_InStream& inA ): neg "
                       "works on 6x4 patches, the whole on 4x4"),
            std::string::npos)
      << error;
  b.negE = constant(0.25f);
  // A branch as child reports its eval feature's 4x4, so it passes just like the plain cascade in
  // negE.
  b.posE = branch(constant(0.75f), 0.0f);
  EXPECT_EQ(errorText([&] { roundTrip(b, esm_IO_ASCII); }), "no error");
}

}  // namespace
