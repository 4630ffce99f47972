#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_TYPES_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_TYPES_H_

#include "Kernel/common/src/Basic/EnumNames.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// The identifiers under which a data carrier keeps its entries. 0xB001 to
// 0xB01F travel from module to module and are stored; above the boundary
// 0xB200 lie the temporary ones (scratch data and derived views), which are
// never stored nor deep-copied.
enum epi_DCRID : uint32 {
  epi_UNUSED = 0xB000,
  epi_MAIN_BYTE_IMAGE = 0xB001,
  epi_MAIN_UV_IMAGE = 0xB002,
  epi_MAIN_IMAGE_INFO = 0xB003,
  epi_MAIN_ROI_MAP = 0xB004,
  epi_MAIN_SPATIAL_GRAPH = 0xB005,
  epi_MAIN_PLAIN_GRAPH = 0xB006,
  epi_MAIN_POI_CLUSTER = 0xB007,
  epi_USER_DATA = 0xB008,
  epi_USER1 = 0xB009,
  epi_USER2 = 0xB00A,
  epi_USER3 = 0xB00B,
  epi_MAIN_CUE = 0xB00C,
  epi_AUDIO_BUFFER = 0xB00D,
  epi_IMAGE_TAG = 0xB00E,
  epi_MUG_SHOT = 0xB00F,
  epi_MAIN_VISUAL_CUE = 0xB010,
  epi_IMAGE_ID = 0xB011,
  epi_CONFIDENCE = 0xB012,
  epi_ACQUISITION_TIME = 0xB013,
  epi_GRAPH_LIST = 0xB014,
  epi_POSE_INFO = 0xB015,
  epi_CLASS_INFO = 0xB016,
  epi_TRACK_ID = 0xB017,
  epi_PRE_CUE = 0xB018,
  epi_CLASS_TYPE = 0xB019,
  epi_CLASS_VALUE = 0xB01A,
  epi_AGE = 0xB01B,
  epi_LIGHT_INFO = 0xB01C,
  epi_LM_ID = 0xB01D,
  epi_ATTRIBUTES = 0xB01E,
  epi_SURFACE_GRAPH = 0xB01F,
  epi_TEMPORARY_TYPES = 0xB200,
  epi_TEMP_IMAGE = 0xB201,
  epi_ALPHA_MASK = 0xB202,
  epi_SEGM_IMAGE = 0xB203,
  epi_TEMP_IMAGE_INFO = 0xB204,
  epi_IMAGE_TRAFO_OBJ_LIST = 0xB205,
  epi_IMAGE_TRAFO_DCR_OBJ_LIST = 0xB206,
  epi_SPATIAL_GRAPH_OBJ_LIST = 0xB207,
  epi_TEMP_SPATIAL_GRAPH = 0xB208,
  epi_AUX1_PLAIN_GRAPH = 0xB209,
  epi_AUX2_PLAIN_GRAPH = 0xB20A,
  epi_AUX1_SPATIAL_GRAPH = 0xB20B,
  epi_AUX2_SPATIAL_GRAPH = 0xB20C,
  epi_MAIN_JET_ARR = 0xB20D,
  epi_MAIN_COM_RESULT = 0xB20E,
  epi_MODALITY_LIST = 0xB20F,
  epi_MAIN_ROI = 0xB210,
  epi_TEMP_POI_CLUSTER = 0xB211,
  epi_MAIN_CONF_ARR = 0xB212,
  epi_TEMP_CONF_ARR = 0xB213,
  epi_MAIN_SIZE_ARR = 0xB214,
  epi_TEMP_SIZE_ARR = 0xB215,
  epi_MAIN_IMAGE_TRAFO_DCR = 0xB216,
  epi_TEMP_ALT = 0xB217,
  epi_SCALED_BYTE_IMAGE = 0xB218,
  epi_SCALED_SPATIAL_GRAPH = 0xB219,
  epi_SCALED_POI_CLUSTER = 0xB21A,
  epi_SCALE_ALT = 0xB21B,
  epi_MAIN_CUE_TRAFO = 0xB21C,
  epi_MAIN_CUE_IMAGE = 0xB21D,
  epi_TOOLKIT_IMAGE = 0xB21E,
  epi_TOOLKIT_GRAPH = 0xB21F,
  epi_TOOLKIT_BOUNDING_BOX = 0xB220,
  epi_GABOR_CUE_DATA = 0xB221,
  epi_MAIN_CUE_GRAPH = 0xB222,
  epi_PROPERTY_LIST = 0xB223,
  epi_DISP_COR_DATA = 0xB224,
};

// The numbering of carriers written in the old stored form.
enum epi_OldDCRID : uint32 {
  epi_OLD_UNUSED = 0x0000,
  epi_OLD_MAIN_IMAGE = 0x0100,
  epi_OLD_MAIN_BYTE_IMAGE = 0x0101,
  epi_OLD_BEGIN_REGULAR_IO_DATA = 0x0102,
  epi_OLD_MAIN_ROI_MAP = 0x0105,
  epi_OLD_AUDIO_BUFFER = 0x0106,
  epi_OLD_MAIN_SPATIAL_GRAPH = 0x0400,
  epi_OLD_MAIN_PLAIN_GRAPH = 0x0402,
  epi_OLD_MAIN_IMAGE_INFO = 0x0B00,
  epi_OLD_MAIN_POI_CLUSTER = 0x1A02,
  epi_OLD_USER_DATA = 0x1A0A,
  epi_OLD_USER1 = 0x1A0B,
  epi_OLD_USER2 = 0x1A0C,
  epi_OLD_USER3 = 0x1A0D,
  epi_OLD_MAIN_CUE = 0x1A0E,
  epi_OLD_END_REGULAR_IO_DATA = 0x1A0F,
  epi_OLD_MAIN_LEFT_BYTE_IMAGE = 0x1A10,
  epi_OLD_MAIN_RIGHT_BYTE_IMAGE = 0x1A11,
  epi_OLD_TEMP_IMAGE = 0x1A12,
  epi_OLD_ALPHA_MASK = 0x1A13,
  epi_OLD_SEGM_IMAGE = 0x1A14,
  epi_OLD_TEMP_IMAGE_INFO = 0x1A15,
  epi_OLD_IMAGE_TRAFO_OBJ_LIST = 0x1A16,
  epi_OLD_IMAGE_TRAFO_DCR_OBJ_LIST = 0x1A17,
  epi_OLD_SPATIAL_GRAPH_OBJ_LIST = 0x1A18,
  epi_OLD_TEMP_SPATIAL_GRAPH = 0x1A19,
  epi_OLD_AUX1_PLAIN_GRAPH = 0x1A1A,
  epi_OLD_AUX2_PLAIN_GRAPH = 0x1A1B,
  epi_OLD_AUX1_SPATIAL_GRAPH = 0x1A1C,
  epi_OLD_AUX2_SPATIAL_GRAPH = 0x1A1D,
  epi_OLD_MAIN_JET_ARR = 0x1A1E,
  epi_OLD_MAIN_COM_RESULT = 0x1A1F,
  epi_OLD_MODALITY_LIST = 0x1A20,
  epi_OLD_MAIN_ROI = 0x1A21,
  epi_OLD_TEMP_POI_CLUSTER = 0x1A22,
  epi_OLD_MAIN_CONF_ARR = 0x1A23,
  epi_OLD_TEMP_CONF_ARR = 0x1A24,
  epi_OLD_MAIN_SIZE_ARR = 0x1A25,
  epi_OLD_TEMP_SIZE_ARR = 0x1A26,
  epi_OLD_MAIN_IMAGE_TRAFO_DCR = 0x1A27,
  epi_OLD_TEMP_ALT = 0x1A28,
};

// The module library's small choices, stored by name in text streams and as
// an int32 in binary ones.
enum epi_ImageFormatType : int32 {
  epi_GRAY_BYTE = 1,
  epi_RGB_BYTE,
  epi_YUV_420_888_NATIVE,
  epi_YUV_444_888_NATIVE,
  epi_YUV_420_888_NV21,
  epi_YUV_444_888_NV21,
};
enum epi_DataFlowType : int32 {
  epi_DATA_SOURCE = 1,
  epi_DATA_SINK,
  epi_DATA_PROCESS,
  epi_DATA_CONTAINER,
};
enum epi_ActionType : int32 { epi_WAIVE = 1, epi_ENFORCE, epi_FALLBACK };
enum epi_OutputStorageType : int32 {
  epi_REPLACE_GRAPH = 1,
  epi_COND_REPLACE_GRAPH,
  epi_INSERT_INTO_GRAPH,
  epi_ADD_TO_LIST,
  epi_REPOSITION_GRAPH,
};
enum epi_ModuleListMode : int32 {
  epi_SEQUENTIAL_PROCESSING = 1,
  epi_SELECT_HIGHEST_CONFIDENCE,
  epi_SELECT_FIRST_APPROVAL,
  epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT,
};
enum epi_FeatureTrackerMode : int32 { epi_STD_DISPARITY = 1, epi_PYR_DISPARITY };
enum epi_MotionCorMode : int32 { epi_STD_MOMENTUM = 1, epi_FLX_MOMENTUM };
enum epi_PoseEstMode : int32 { epi_LINEAR_RANSAC = 1 };
enum epi_CopyActionType : int32 { epi_COPY = 1, epi_REFERENCE };
enum epi_IdentifierConfType : int32 { epi_BEST_SIM = 1, epi_DISTRIBUTED_SIM };
enum epi_GalleryType : int32 { epi_ALBUM_GALLERY = 1, epi_REFERENCE_GALLERY };
enum epi_ScanType : int32 {
  epi_SCAN_DETECT = 0,
  epi_SCAN_JET_NET,
  epi_SCAN_JET_NET_ARR,
  epi_SCAN_JET,
  epi_SCAN_JET_ARR,
  epi_SCAN_JET_NET_GRAPH,
  epi_SCAN_JET_NET_GRAPH_ARR,
  epi_SCAN_JET_GRAPH,
  epi_SCAN_JET_GRAPH_MATCH,
  epi_SCAN_JET_GRAPH_ARR,
  epi_SCAN_JET_GRAPH_MATCH_ARR,
  epi_SCAN_CUE,
  epi_SCAN_CUE_ARR,
  epi_SCAN_CUE_GRAPH,
  epi_SCAN_CUE_GRAPH_ARR,
  epi_SCAN_CUE_GRAPH_MATCH,
  epi_SCAN_CUE_GRAPH_MATCH_ARR,
};
enum epi_ImageSectionType : int32 {
  epi_SMOOTH_GRAPH_BOUNDING_BOX = 1,
  epi_GRAPH_BOUNDING_BOX,
  epi_BOUNDING_BOX,
  epi_WHOLE_IMAGE,
  epi_BOUNDING_POLYGON,
  epi_POI_BOUNDING_BOX,
};

// The key of a class confidence in a carrier's class information; the
// classifier modules choose the values.
typedef int32 epi_ObjectClassType;

// How one enumeration is named: its type, parse function and argument as
// its messages print them, its long names (written to text streams) and
// the further names a reader accepts.
struct epi_EnumText {
  const char* typeE;   // "epi_ActionType"
  const char* parseE;  // "epi_actionType"
  const char* argE;    // "actionTypeA"
  const ebs_EnumName* longNamesE;
  int32 longCountE;
  const ebs_EnumName* shortNamesE;
  int32 shortCountE;
};

// The long name of valueA; a value without one throws "const char*
// epi_name( <type> <arg> ): unhandled type value '<value as uint32>'".
const char* epi_enumName(const epi_EnumText& textA, uint32 valueA);
// The value named nameA (long names first, then the others; exact, whole
// text); otherwise throws "<type> <parse>( const char* nameA ): could not
// parse '<name>'".
uint32 epi_enumValue(const epi_EnumText& textA, const char* nameA);
// Text streams: the long name alone; other kinds: the 32 bits unchecked.
void epi_enumWrite(const epi_EnumText& textA, esm_OutStream& outA,
                   uint32 valueA);
// Text streams: one word, parsed; other kinds: 32 bits unchecked.
uint32 epi_enumRead(const epi_EnumText& textA, esm_InStream& inA);

// Name, parse and the two stream operators of one enumeration, all over
// its epi_EnumText.
#define EPI_DECLARE_ENUM_TEXT(TypeA, ParseA)                        \
  const char* epi_name(TypeA valueA);                               \
  TypeA ParseA(const char* nameA);                                  \
  esm_OutStream& operator<<(esm_OutStream& outA, TypeA valueA);     \
  esm_InStream& operator>>(esm_InStream& inA, TypeA& valueA)

EPI_DECLARE_ENUM_TEXT(epi_DCRID, epi_dcrId);
EPI_DECLARE_ENUM_TEXT(epi_OldDCRID, epi_oldDcrId);
EPI_DECLARE_ENUM_TEXT(epi_ImageFormatType, epi_imageFormatType);
EPI_DECLARE_ENUM_TEXT(epi_DataFlowType, epi_dataFlowType);
EPI_DECLARE_ENUM_TEXT(epi_ActionType, epi_actionType);
EPI_DECLARE_ENUM_TEXT(epi_OutputStorageType, epi_outputStorageType);
EPI_DECLARE_ENUM_TEXT(epi_ModuleListMode, epi_moduleListMode);
EPI_DECLARE_ENUM_TEXT(epi_FeatureTrackerMode, epi_featureTrackerMode);
EPI_DECLARE_ENUM_TEXT(epi_MotionCorMode, epi_motionCorMode);
EPI_DECLARE_ENUM_TEXT(epi_PoseEstMode, epi_poseEstMode);
EPI_DECLARE_ENUM_TEXT(epi_CopyActionType, epi_copyActionType);
EPI_DECLARE_ENUM_TEXT(epi_IdentifierConfType, epi_identifierConfType);
EPI_DECLARE_ENUM_TEXT(epi_GalleryType, epi_galleryType);
EPI_DECLARE_ENUM_TEXT(epi_ScanType, epi_scanType);
EPI_DECLARE_ENUM_TEXT(epi_ImageSectionType, epi_imageSectionType);

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_TYPES_H_
