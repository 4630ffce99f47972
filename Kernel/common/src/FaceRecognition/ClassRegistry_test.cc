/*
 * Checks the class table of the face-recognition library: ids and names of selected rows, what the
 * rows answer about their parent classes, which ids refuse creation and with what text, and how
 * vfr_init() also initialises the libraries it builds on. The row checks run in the shared test
 * process, where it does not matter who initialised the tables first. The dependency check needs
 * tables that nobody has touched, so its body is a plain function that runs in a fresh process.
 */
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"

#include <string>
#include <utility>

#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

// The deprecated relators refuse to be read; a default cluster-size
// relator wraps nothing, which reading refuses.
EBS_CLASS_MODULE_TEST_EXCEPT(FaceRecognition, vfr_classModuleG,
                             {vfr_SOW_GROW_CLUSTER_RELATOR_ID, esm_IO_ASCII},
                             {vfr_SOW_GROW_CLUSTER_RELATOR_ID, esm_IO_BINARY},
                             {vfr_ADVANCED_SOW_GROW_RELATOR_ID, esm_IO_ASCII},
                             {vfr_ADVANCED_SOW_GROW_RELATOR_ID, esm_IO_BINARY},
                             {vfr_SIM_MAP_CLUSTER_RELATOR_ID, esm_IO_ASCII},
                             {vfr_SIM_MAP_CLUSTER_RELATOR_ID, esm_IO_BINARY});

namespace {

using kernel_testing::errorText;

TEST(FaceRecognitionTableTest, RowsAndRefusals) {
  vfr_init();
  evc_init();  // the cue classes the rows name as parents
  EXPECT_EQ(vfr_numberOfClasses(), 58);
  // The low byte of the id is the row index here: 0x15 is 21.
  EXPECT_EQ(vfr_classIdArrG[21].idE, 0x401015u);
  EXPECT_STREQ(vfr_classIdArrG[21].nameE, "vfr_Converter");
  EXPECT_STREQ(vfr_classIdArrG[57].nameE, "vfr_SimMapClusterRelator");
  const ebs_ClassId& fusedCue = vfr_classIdArrG[30];
  EXPECT_STREQ(fusedCue.nameE, "vfr_FusedCue");
  EXPECT_TRUE(fusedCue.is(ebs_classId("evc_Cue")));
  EXPECT_FALSE(fusedCue.is(ebs_classId("epi_Module")));
  // is() accepts a table row directly, as well as one looked up by name as above.
  EXPECT_TRUE(vfr_classIdArrG[55].is(vfr_classIdArrG[33]));
  const std::string creator = "ert_Error ebs_Object* vfr_create( uint32 classIdA ): ";
  for (const auto& refused :
       {std::make_pair(0x401000u, "vfr_NoClass"),
        std::make_pair(0x401021u, "vfr_FeatureVectorCreator"),
        std::make_pair(0x41F001u, "vfr_VdeFaceFinder")}) {  // another library's id
    EXPECT_EQ(errorText([&] { delete vfr_create(refused.first); }),
              creator + "creation of class '" + refused.second +
                  "' is disabled or not implemented");
  }
  // 0x3A is 58, one past the last row, 57. Such an id has no class name to report, so the text
  // carries the number instead: 0x40103A is 4198458.
  EXPECT_EQ(errorText([] { delete vfr_create(0x40103A); }),
            creator + "cannot create class of type number '4198458' class is not registred");
}

void InitRegistersItsDependenciesOnce() {
  const ebs_ClassId& row = vfr_classIdArrG[1];
  const ebs_ClassId* dependencies[] = {&vfs_classIdArrG[1], &vde_classIdArrG[1],
                                       &epi_classIdArrG[1], &vbf_classIdArrG[1],
                                       &vpf_classIdArrG[1], &vcv_classIdArrG[1]};
  // Precondition of the whole check: without null pointers here, the later non-null results would
  // not show that vfr_init() set them.
  EXPECT_EQ(row.libE, nullptr);
  for (const ebs_ClassId* dependency : dependencies) EXPECT_EQ(dependency->libE, nullptr);
  vfr_init();
  const ebs_LibId* lib = row.libE;
  // A fatal check, because the comparison at the end would prove nothing with a null pointer.
  ASSERT_NE(lib, nullptr);
  for (const ebs_ClassId* dependency : dependencies) {
    SCOPED_TRACE(dependency->nameE);
    EXPECT_NE(dependency->libE, nullptr);
  }
  // Neither a second init nor a direct call of the registry function may register again; a new
  // registration would show as a different library pointer.
  vfr_init();
  vfr_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

TEST(FaceRecognitionTableTest, InitRegistersItsDependenciesOnce) {
  base::testing::ExpectInFreshProcess(InitRegistersItsDependenciesOnce);
}

}  // namespace
