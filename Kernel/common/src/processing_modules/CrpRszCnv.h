#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_CRPRSZCNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_CRPRSZCNV_H_

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

class ege_Cluster2D;

// Cuts a region of interest out of the carrier's image and resamples it into
// a widthE x heightE byte image: the region comes from the face graph, the
// point cluster, the image info's box or the whole image (with
// epi_FALLBACK a missing or empty source passes on to the next one in that
// order), is refined by the relative sub-box, enlarged so that the object
// fills objectSizeRatioE of the crop, and widened to the output's aspect
// ratio when locked. Parts of the crop outside the image are toned down.
// The image info, graph and cluster follow into crop coordinates, and the
// region used is stored under epi_MAIN_ROI in input coordinates.
class epi_CrpRszCnv
    : public ebs_Stored<epi_CrpRszCnv, epi_CRP_RSZ_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 203;

  epi_ActionType actionTypeE;
  epi_ImageSectionType imageSectionTypeE;
  ebs_BitField groupIdMaskE;
  ets_FloatRect subBoundingBoxE;
  int32 widthE;
  int32 heightE;
  float objectSizeRatioE;
  epi_DCRID inImageIdE;
  epi_DCRID inImageInfoIdE;
  epi_DCRID inGraphIdE;
  epi_DCRID inPoiClusterIdE;
  epi_DCRID outImageIdE;
  epi_DCRID outImageInfoIdE;
  epi_DCRID outGraphIdE;
  epi_DCRID outPoiClusterIdE;
  bool lockAspectRatioE;
  // Both positive: the region is this share of the image's width and
  // height, centred on the source.
  float srcWidthE;
  float srcHeightE;
  // A widthE x heightE window around the region's centre, not scaled.
  bool cropOnlyE;

  // Copies take the module part and every field. Reading takes versions
  // 2.00 to 2.03: older data leaves the fields it lacks as they were, and
  // before 2.01 locks the aspect ratio.
  EPI_CONVERTER_MEMBERS(epi_CrpRszCnv);

 private:
  // The region of the section type; graphA and clusterA are the inputs as
  // the step found them (null when absent).
  ets_FloatRect region(const eim_Image& imageA, const eim_ImageInfo& infoA,
                       const egp_SpatialGraph* graphA,
                       const ege_Cluster2D* clusterA, float& enlargeA) const;
};

using epi_CrpRszCnvPtr = epi_CnvPtr<epi_CrpRszCnv, epi_CRP_RSZ_CNV_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_CRPRSZCNV_H_
