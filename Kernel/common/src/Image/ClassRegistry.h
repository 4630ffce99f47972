/*
 * Holds the one list from which the image module's class table is both declared, here, and
 * defined, in the module's source file. CLASS and ROW are macro parameters: whoever expands the
 * list supplies them and so decides what an entry turns into. Each entry gives an id constant, a
 * class name and a base class name. An entry's position determines its number, so a class that
 * becomes available changes from ROW to CLASS in its place, and entries are neither reordered nor
 * deleted.
 */
#ifndef KERNEL_COMMON_SRC_IMAGE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_IMAGE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The image module's classes (branch 0, library 4): id 0x4000 + row. Rows
// of classes not built yet are refused until their class lands; retired
// ("removed") and spare (eim_NoClass) rows keep their numbers.
#define EIM_CLASS_LIST(CLASS, ROW)                                     \
  CLASS(eim_ABS_PHASE_IMAGE_ID, eim_AbsPhaseImage, eim_Image)          \
  ROW(eim_ABS_PHS_IMG_ARR_ID, eim_AbsPhsImgArr, eim_ImgPtrArr)         \
  ROW(eim_BACKGR_SUPPR_ID, eim_BackgrSuppr, ebs_Object)                \
  ROW(eim_IMAGE_TRAFO_ID, eim_ImageTrafo, ebs_Object)                  \
  CLASS(eim_BYTE_IMAGE_ID, eim_ByteImage, eim_Image)                   \
  CLASS(eim_CAMERA_ID, eim_Camera, ebs_Object)                         \
  ROW(eim_CMPL_IMG_ARR_ID, eim_CmplImgArr, eim_ImgPtrArr)              \
  CLASS(eim_COMPLEX_IMAGE_ID, eim_ComplexImage, eim_Image)             \
  CLASS(eim_FLOAT_IMAGE_ID, eim_FloatImage, eim_Image)                 \
  ROW(eim_FLT_IMG_ARR_ID, eim_FltImgArr, eim_ImgPtrArr)                \
  CLASS(eim_HIST_EQUALIZATION_ID, eim_HistEqualization, eim_ImageTrafo) \
  ROW(eim_IMAGE_ID, eim_Image, ebs_Object)                             \
  CLASS(eim_IMAGE_INFO_ID, eim_ImageInfo, ebs_Object)                  \
  ROW(eim_REMOVED14_ID, removed, eim_NoClass)                          \
  ROW(eim_IMG_PTR_ARR_ID, eim_ImgPtrArr, eim_NoClass)                  \
  CLASS(eim_INT_IMAGE_ID, eim_IntImage, eim_Image)                     \
  ROW(eim_SPARE17_ID, eim_NoClass, eim_NoClass)                        \
  CLASS(eim_PYRAMIDAL_IMAGE_ID, eim_PyramidalImage, eim_Image)         \
  CLASS(eim_RGB_BYTE_IMAGE_ID, eim_RGBByteImage, eim_Image)            \
  ROW(eim_REMOVED20_ID, removed, eim_NoClass)                          \
  CLASS(eim_SEGM_LC_BYTE_IMAGE_ID, eim_SegmLCByteImage, eim_Image)     \
  CLASS(eim_SHORT_IMAGE_ID, eim_ShortImage, eim_Image)                 \
  CLASS(eim_STEREO_IMAGE_ID, eim_StereoImage, eim_Image)               \
  ROW(eim_SPARE24_ID, eim_NoClass, eim_NoClass)                        \
  CLASS(eim_TONE_DOWN_BCK_SPP_ID, eim_ToneDownBckSpp, eim_BackgrSuppr) \
  CLASS(eim_UV_BYTE_IMAGE_ID, eim_UVByteImage, eim_Image)              \
  ROW(eim_SPARE27_ID, eim_NoClass, eim_NoClass)                        \
  CLASS(eim_BOUNDARY_EXTRACTOR_ID, eim_BoundaryExtractor, ebs_Object)  \
  CLASS(eim_SEP2D_CONVOLUTION_ID, eim_Sep2DConvolution, eim_ImageTrafo) \
  ROW(eim_IMAGE_VEC_MAP_ID, eim_ImageVecMap, ebs_Object)               \
  ROW(eim_PRE_IMAGE_ID, eim_PreImage, ebs_Object)                      \
  ROW(eim_PRE_IMAGE_CREATOR_ID, eim_PreImageCreator, ebs_Object)
// 4 << 12 is 0x4000, the base that the row numbers are added to. The numbers in names such as
// eim_REMOVED14_ID and eim_SPARE27_ID equal their positions counted from one, which gives a quick
// check after an edit: a line inserted above them would shift every later entry. The definition
// has to expand the same list under the same eim prefix.
EBS_DECLARE_CLASS_MODULE(eim, 4 << 12, EIM_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_IMAGE_CLASSREGISTRY_H_
