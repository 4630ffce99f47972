/*
 * Turns the enumerations of the module library into names and back, for error messages and for
 * streams. Constant tables pair values with long names and, for some enumerations, short ones;
 * enumText bundles the tables with the texts used in messages into one epi_EnumText.
 * EPI_DEFINE_ENUM_TEXT then generates the typed functions of an enumeration, which cast to or from
 * uint32 and hand the work to the four shared epi_enum functions. Text output uses long names
 * alone, while text input tries long names and then short ones. Binary streams bypass the tables,
 * so a value without a name passes there but throws in text.
 */
#include "Kernel/common/src/processing_modules/Types.h"

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/Error.h"

// Searches the long table from the front, so the first entry wins if a value were listed twice.
// The short table is not consulted: a value that has only a short name still throws. The result
// points at the table's own string, so the caller must not free it.
const char* epi_enumName(const epi_EnumText& textA, uint32 valueA) {
  for (int32 i = 0; i < textA.longCountE; ++i) {
    // Table values are int32 and the argument is uint32; comparing both as uint32 lets a negative
    // enumerator match, as -1 and 0xFFFFFFFF are the same 32 bits.
    if (static_cast<uint32>(textA.longNamesE[i].value) == valueA) {
      return textA.longNamesE[i].name;
    }
  }
  // Printed through uint32 first, so -1 reads 4294967295 whatever the width
  // of long.
  throw ert_Error("const char* epi_name( %s %s ): unhandled type value '%lu'",
                  textA.typeE, textA.argE,
                  static_cast<unsigned long>(valueA));
}

// Looks a word up in the long table and, if that fails, in the short one. "Waive" is absent from
// kActionLong, is found in kActionShort and gives 1. A word present in both tables takes its long
// meaning.
uint32 epi_enumValue(const epi_EnumText& textA, const char* nameA) {
  // A null name is parsed as the empty word, so it ends in the ordinary parse error and never
  // reaches the %s of the message as a null pointer.
  const char* name = nameA != nullptr ? nameA : "";
  int32 value = 0;
  // The short lookup runs only after the long one has failed. For an enumeration without short
  // names it passes nullptr with a count of 0, so ebs_enumValue must not touch the table when the
  // count is 0.
  if (ebs_enumValue(textA.longNamesE, textA.longCountE, name, value) ||
      ebs_enumValue(textA.shortNamesE, textA.shortCountE, name, value)) {
    return static_cast<uint32>(value);
  }
  // The texts of textA make the message look like the signature of the typed parser, for example
  // "epi_ActionType epi_actionType( const char* nameA ): could not parse 'x'".
  throw ert_Error("%s %s( const char* nameA ): could not parse '%s'",
                  textA.typeE, textA.parseE, name);
}

// Writes no separator after the name, so two values in a row run together as
// "epi_MAIN_BYTE_IMAGEepi_TEMP_ALT". A caller that wants to read them back must put white space
// between them.
void epi_enumWrite(const epi_EnumText& textA, esm_OutStream& outA,
                   uint32 valueA) {
  if (outA.text()) {
    // The name is looked up before write is entered, so a value without a name throws while the
    // stream is still untouched.
    outA.write(epi_enumName(textA, valueA));
  } else {
    // The value goes out as a uint32 whichever enumeration it came from, which fixes the width at
    // four bytes; epi_enumRead reads the same type.
    outA.write(valueA);
  }
}

// Mirrors epi_enumWrite but is more lenient in text, where short names are accepted as well. A
// value read as "Waive" is therefore written back as "epi_WAIVE".
uint32 epi_enumRead(const epi_EnumText& textA, esm_InStream& inA) {
  if (inA.text()) {
    ebs_String word;
    // The word ends at white space only, so "epi_WAIVE," keeps its comma and fails to parse. At
    // the end of the input the word is empty and the parse error shows ''.
    word.readWord(inA);
    return epi_enumValue(textA, word.cStr());
  }
  // No table is asked here: a stored 9 comes back as 9 even for epi_ActionType, whose names cover
  // 1 to 3. Such a value throws later, when it is named or written as text.
  uint32 value = 0;
  inA.read(value);
  return value;
}

namespace {

// Takes value and text from the same token, so the two cannot drift apart. The enumerator must be
// written out directly, because # uses the argument as spelled. The cast brings the uint32 based
// identifiers into the int32 value of a table entry.
#define EPI_NAMED(ValueA) {static_cast<int32>(ValueA), #ValueA}

// Holds one entry for each enumerator of epi_DCRID: 32 from 0xB000 to 0xB01F and 37 from 0xB200 to
// 0xB224. An identifier added to the enumeration needs an entry here too; without it epi_name
// throws and text streams can neither write nor read it by its long name. The order of the entries
// does not affect the result, as the values are distinct.
const ebs_EnumName kDcrIdLong[] = {
    EPI_NAMED(epi_UNUSED),
    EPI_NAMED(epi_MAIN_BYTE_IMAGE),
    EPI_NAMED(epi_MAIN_UV_IMAGE),
    EPI_NAMED(epi_MAIN_IMAGE_INFO),
    EPI_NAMED(epi_MAIN_ROI_MAP),
    EPI_NAMED(epi_MAIN_SPATIAL_GRAPH),
    EPI_NAMED(epi_MAIN_PLAIN_GRAPH),
    EPI_NAMED(epi_MAIN_POI_CLUSTER),
    EPI_NAMED(epi_USER_DATA),
    EPI_NAMED(epi_USER1),
    EPI_NAMED(epi_USER2),
    EPI_NAMED(epi_USER3),
    EPI_NAMED(epi_MAIN_CUE),
    EPI_NAMED(epi_AUDIO_BUFFER),
    EPI_NAMED(epi_IMAGE_TAG),
    EPI_NAMED(epi_MUG_SHOT),
    EPI_NAMED(epi_MAIN_VISUAL_CUE),
    EPI_NAMED(epi_IMAGE_ID),
    EPI_NAMED(epi_CONFIDENCE),
    EPI_NAMED(epi_ACQUISITION_TIME),
    EPI_NAMED(epi_GRAPH_LIST),
    EPI_NAMED(epi_POSE_INFO),
    EPI_NAMED(epi_CLASS_INFO),
    EPI_NAMED(epi_TRACK_ID),
    EPI_NAMED(epi_PRE_CUE),
    EPI_NAMED(epi_CLASS_TYPE),
    EPI_NAMED(epi_CLASS_VALUE),
    EPI_NAMED(epi_AGE),
    EPI_NAMED(epi_LIGHT_INFO),
    EPI_NAMED(epi_LM_ID),
    EPI_NAMED(epi_ATTRIBUTES),
    EPI_NAMED(epi_SURFACE_GRAPH),
    EPI_NAMED(epi_TEMPORARY_TYPES),
    EPI_NAMED(epi_TEMP_IMAGE),
    EPI_NAMED(epi_ALPHA_MASK),
    EPI_NAMED(epi_SEGM_IMAGE),
    EPI_NAMED(epi_TEMP_IMAGE_INFO),
    EPI_NAMED(epi_IMAGE_TRAFO_OBJ_LIST),
    EPI_NAMED(epi_IMAGE_TRAFO_DCR_OBJ_LIST),
    EPI_NAMED(epi_SPATIAL_GRAPH_OBJ_LIST),
    EPI_NAMED(epi_TEMP_SPATIAL_GRAPH),
    EPI_NAMED(epi_AUX1_PLAIN_GRAPH),
    EPI_NAMED(epi_AUX2_PLAIN_GRAPH),
    EPI_NAMED(epi_AUX1_SPATIAL_GRAPH),
    EPI_NAMED(epi_AUX2_SPATIAL_GRAPH),
    EPI_NAMED(epi_MAIN_JET_ARR),
    EPI_NAMED(epi_MAIN_COM_RESULT),
    EPI_NAMED(epi_MODALITY_LIST),
    EPI_NAMED(epi_MAIN_ROI),
    EPI_NAMED(epi_TEMP_POI_CLUSTER),
    EPI_NAMED(epi_MAIN_CONF_ARR),
    EPI_NAMED(epi_TEMP_CONF_ARR),
    EPI_NAMED(epi_MAIN_SIZE_ARR),
    EPI_NAMED(epi_TEMP_SIZE_ARR),
    EPI_NAMED(epi_MAIN_IMAGE_TRAFO_DCR),
    EPI_NAMED(epi_TEMP_ALT),
    EPI_NAMED(epi_SCALED_BYTE_IMAGE),
    EPI_NAMED(epi_SCALED_SPATIAL_GRAPH),
    EPI_NAMED(epi_SCALED_POI_CLUSTER),
    EPI_NAMED(epi_SCALE_ALT),
    EPI_NAMED(epi_MAIN_CUE_TRAFO),
    EPI_NAMED(epi_MAIN_CUE_IMAGE),
    EPI_NAMED(epi_TOOLKIT_IMAGE),
    EPI_NAMED(epi_TOOLKIT_GRAPH),
    EPI_NAMED(epi_TOOLKIT_BOUNDING_BOX),
    EPI_NAMED(epi_GABOR_CUE_DATA),
    EPI_NAMED(epi_MAIN_CUE_GRAPH),
    EPI_NAMED(epi_PROPERTY_LIST),
    EPI_NAMED(epi_DISP_COR_DATA),
};

// The short names, and the two further words readers take: the old name of
// the pose entry and "MainImage".
const ebs_EnumName kDcrIdShort[] = {
    {epi_POSE_INFO, "epi_FACE_POSE_INFO"},
    {epi_UNUSED, "Unused"},
    {epi_MAIN_BYTE_IMAGE, "MainByteImage"},
    {epi_MAIN_BYTE_IMAGE, "MainImage"},
    {epi_MAIN_IMAGE_INFO, "MainImageInfo"},
    {epi_MAIN_ROI_MAP, "MainROIMap"},
    {epi_MAIN_SPATIAL_GRAPH, "MainSpatialGraph"},
    {epi_MAIN_PLAIN_GRAPH, "MainPlainGraph"},
    {epi_MAIN_POI_CLUSTER, "MainPoiCluster"},
    {epi_USER_DATA, "UserData"},
    {epi_USER1, "User1"},
    {epi_USER2, "User2"},
    {epi_USER3, "User3"},
    {epi_MAIN_CUE, "MainCue"},
    {epi_AUDIO_BUFFER, "AudioBuffer"},
    {epi_TEMP_IMAGE, "TempImage"},
    {epi_ALPHA_MASK, "AlphaMask"},
    {epi_SEGM_IMAGE, "SegmImage"},
    {epi_TEMP_IMAGE_INFO, "TempImageInfo"},
    {epi_IMAGE_TRAFO_OBJ_LIST, "ImageTrafoObjList"},
    {epi_IMAGE_TRAFO_DCR_OBJ_LIST, "ImageTrafoDCRObjList"},
    {epi_SPATIAL_GRAPH_OBJ_LIST, "SpatialGraphObjList"},
    {epi_TEMP_SPATIAL_GRAPH, "TempSpatialGraph"},
    {epi_AUX1_PLAIN_GRAPH, "Aux1PlainGraph"},
    {epi_AUX2_PLAIN_GRAPH, "Aux2PlainGraph"},
    {epi_AUX1_SPATIAL_GRAPH, "Aux1SpatialGraph"},
    {epi_AUX2_SPATIAL_GRAPH, "Aux2SpatialGraph"},
    {epi_MAIN_JET_ARR, "MainJetArr"},
    {epi_MAIN_COM_RESULT, "MainComResult"},
    {epi_MODALITY_LIST, "ModalityList"},
    {epi_MAIN_ROI, "MainRoi"},
    {epi_TEMP_POI_CLUSTER, "TempPoiCluster"},
    {epi_MAIN_CONF_ARR, "MainConfArr"},
    {epi_TEMP_CONF_ARR, "TempConfArr"},
    {epi_MAIN_SIZE_ARR, "MainSizeArr"},
    {epi_TEMP_SIZE_ARR, "TempSizeArr"},
    {epi_MAIN_IMAGE_TRAFO_DCR, "MainImageTrafoDcr"},
    {epi_TEMP_ALT, "TempAlt"},
};

// The old numbering has gaps, and a number inside one, such as 0x1A05, has no name and throws. The
// two begin and end markers are enumerators like the others and are listed, so they can be named
// and parsed. The long names carry epi_OLD_, which keeps them apart from the current long names.
const ebs_EnumName kOldDcrIdLong[] = {
    EPI_NAMED(epi_OLD_UNUSED),
    EPI_NAMED(epi_OLD_MAIN_IMAGE),
    EPI_NAMED(epi_OLD_MAIN_BYTE_IMAGE),
    EPI_NAMED(epi_OLD_BEGIN_REGULAR_IO_DATA),
    EPI_NAMED(epi_OLD_MAIN_ROI_MAP),
    EPI_NAMED(epi_OLD_AUDIO_BUFFER),
    EPI_NAMED(epi_OLD_MAIN_SPATIAL_GRAPH),
    EPI_NAMED(epi_OLD_MAIN_PLAIN_GRAPH),
    EPI_NAMED(epi_OLD_MAIN_IMAGE_INFO),
    EPI_NAMED(epi_OLD_MAIN_POI_CLUSTER),
    EPI_NAMED(epi_OLD_USER_DATA),
    EPI_NAMED(epi_OLD_USER1),
    EPI_NAMED(epi_OLD_USER2),
    EPI_NAMED(epi_OLD_USER3),
    EPI_NAMED(epi_OLD_MAIN_CUE),
    EPI_NAMED(epi_OLD_END_REGULAR_IO_DATA),
    EPI_NAMED(epi_OLD_MAIN_LEFT_BYTE_IMAGE),
    EPI_NAMED(epi_OLD_MAIN_RIGHT_BYTE_IMAGE),
    EPI_NAMED(epi_OLD_TEMP_IMAGE),
    EPI_NAMED(epi_OLD_ALPHA_MASK),
    EPI_NAMED(epi_OLD_SEGM_IMAGE),
    EPI_NAMED(epi_OLD_TEMP_IMAGE_INFO),
    EPI_NAMED(epi_OLD_IMAGE_TRAFO_OBJ_LIST),
    EPI_NAMED(epi_OLD_IMAGE_TRAFO_DCR_OBJ_LIST),
    EPI_NAMED(epi_OLD_SPATIAL_GRAPH_OBJ_LIST),
    EPI_NAMED(epi_OLD_TEMP_SPATIAL_GRAPH),
    EPI_NAMED(epi_OLD_AUX1_PLAIN_GRAPH),
    EPI_NAMED(epi_OLD_AUX2_PLAIN_GRAPH),
    EPI_NAMED(epi_OLD_AUX1_SPATIAL_GRAPH),
    EPI_NAMED(epi_OLD_AUX2_SPATIAL_GRAPH),
    EPI_NAMED(epi_OLD_MAIN_JET_ARR),
    EPI_NAMED(epi_OLD_MAIN_COM_RESULT),
    EPI_NAMED(epi_OLD_MODALITY_LIST),
    EPI_NAMED(epi_OLD_MAIN_ROI),
    EPI_NAMED(epi_OLD_TEMP_POI_CLUSTER),
    EPI_NAMED(epi_OLD_MAIN_CONF_ARR),
    EPI_NAMED(epi_OLD_TEMP_CONF_ARR),
    EPI_NAMED(epi_OLD_MAIN_SIZE_ARR),
    EPI_NAMED(epi_OLD_TEMP_SIZE_ARR),
    EPI_NAMED(epi_OLD_MAIN_IMAGE_TRAFO_DCR),
    EPI_NAMED(epi_OLD_TEMP_ALT),
};

// Gives each old identifier exactly one short word. Many words also occur in kDcrIdShort with
// another number, so the parser that is called decides the meaning: "MainImage" is 0x0100 here but
// 0xB001 there, and "MainByteImage" is 0x0101 here while it shares 0xB001 there.
const ebs_EnumName kOldDcrIdShort[] = {
    {epi_OLD_UNUSED, "Unused"},
    {epi_OLD_MAIN_IMAGE, "MainImage"},
    {epi_OLD_MAIN_BYTE_IMAGE, "MainByteImage"},
    {epi_OLD_BEGIN_REGULAR_IO_DATA, "BeginRegularIOData"},
    {epi_OLD_MAIN_ROI_MAP, "MainROIMap"},
    {epi_OLD_AUDIO_BUFFER, "AudioBuffer"},
    {epi_OLD_MAIN_SPATIAL_GRAPH, "MainSpatialGraph"},
    {epi_OLD_MAIN_PLAIN_GRAPH, "MainPlainGraph"},
    {epi_OLD_MAIN_IMAGE_INFO, "MainImageInfo"},
    {epi_OLD_MAIN_POI_CLUSTER, "MainPoiCluster"},
    {epi_OLD_USER_DATA, "UserData"},
    {epi_OLD_USER1, "User1"},
    {epi_OLD_USER2, "User2"},
    {epi_OLD_USER3, "User3"},
    {epi_OLD_MAIN_CUE, "MainCue"},
    {epi_OLD_END_REGULAR_IO_DATA, "EndRegularIOData"},
    {epi_OLD_MAIN_LEFT_BYTE_IMAGE, "MainLeftByteImage"},
    {epi_OLD_MAIN_RIGHT_BYTE_IMAGE, "MainRightByteImage"},
    {epi_OLD_TEMP_IMAGE, "TempImage"},
    {epi_OLD_ALPHA_MASK, "AlphaMask"},
    {epi_OLD_SEGM_IMAGE, "SegmImage"},
    {epi_OLD_TEMP_IMAGE_INFO, "TempImageInfo"},
    {epi_OLD_IMAGE_TRAFO_OBJ_LIST, "ImageTrafoObjList"},
    {epi_OLD_IMAGE_TRAFO_DCR_OBJ_LIST, "ImageTrafoDCRObjList"},
    {epi_OLD_SPATIAL_GRAPH_OBJ_LIST, "SpatialGraphObjList"},
    {epi_OLD_TEMP_SPATIAL_GRAPH, "TempSpatialGraph"},
    {epi_OLD_AUX1_PLAIN_GRAPH, "Aux1PlainGraph"},
    {epi_OLD_AUX2_PLAIN_GRAPH, "Aux2PlainGraph"},
    {epi_OLD_AUX1_SPATIAL_GRAPH, "Aux1SpatialGraph"},
    {epi_OLD_AUX2_SPATIAL_GRAPH, "Aux2SpatialGraph"},
    {epi_OLD_MAIN_JET_ARR, "MainJetArr"},
    {epi_OLD_MAIN_COM_RESULT, "MainComResult"},
    {epi_OLD_MODALITY_LIST, "ModalityList"},
    {epi_OLD_MAIN_ROI, "MainRoi"},
    {epi_OLD_TEMP_POI_CLUSTER, "TempPoiCluster"},
    {epi_OLD_MAIN_CONF_ARR, "MainConfArr"},
    {epi_OLD_TEMP_CONF_ARR, "TempConfArr"},
    {epi_OLD_MAIN_SIZE_ARR, "MainSizeArr"},
    {epi_OLD_TEMP_SIZE_ARR, "TempSizeArr"},
    {epi_OLD_MAIN_IMAGE_TRAFO_DCR, "MainImageTrafoDcr"},
    {epi_OLD_TEMP_ALT, "TempAlt"},
};

// Has no short companion, so only the full epi_ names parse. The values run from 1 to 6.
const ebs_EnumName kImageFormatLong[] = {
    EPI_NAMED(epi_GRAY_BYTE),          EPI_NAMED(epi_RGB_BYTE),
    EPI_NAMED(epi_YUV_420_888_NATIVE), EPI_NAMED(epi_YUV_444_888_NATIVE),
    EPI_NAMED(epi_YUV_420_888_NV21),   EPI_NAMED(epi_YUV_444_888_NV21),
};

// Values start at 1, as in most of the small enumerations, so a variable left at 0 has no name and
// cannot be written to a text stream.
const ebs_EnumName kDataFlowLong[] = {
    EPI_NAMED(epi_DATA_SOURCE), EPI_NAMED(epi_DATA_SINK),
    EPI_NAMED(epi_DATA_PROCESS), EPI_NAMED(epi_DATA_CONTAINER)};
// Short words follow one pattern: drop "epi_", drop the underscores and capitalise each part, so
// epi_DATA_SOURCE becomes "DataSource". The tests derive the words of the small enumerations by
// this rule, so a new entry in one of their short tables has to follow it.
const ebs_EnumName kDataFlowShort[] = {{epi_DATA_SOURCE, "DataSource"},
                                       {epi_DATA_SINK, "DataSink"},
                                       {epi_DATA_PROCESS, "DataProcess"},
                                       {epi_DATA_CONTAINER, "DataContainer"}};

// These three names are what a text stream shows for 1, 2 and 3; changing the spelling of an
// enumerator would make text already written with the old long name unreadable unless that name is
// kept as a further word.
const ebs_EnumName kActionLong[] = {
    EPI_NAMED(epi_WAIVE), EPI_NAMED(epi_ENFORCE), EPI_NAMED(epi_FALLBACK)};
const ebs_EnumName kActionShort[] = {
    {epi_WAIVE, "Waive"}, {epi_ENFORCE, "Enforce"}, {epi_FALLBACK, "Fallback"}};

const ebs_EnumName kOutputStorageLong[] = {
    EPI_NAMED(epi_REPLACE_GRAPH), EPI_NAMED(epi_COND_REPLACE_GRAPH),
    EPI_NAMED(epi_INSERT_INTO_GRAPH), EPI_NAMED(epi_ADD_TO_LIST),
    EPI_NAMED(epi_REPOSITION_GRAPH)};
// Serves reading only. Adding another accepted word here leaves the written form unchanged, since
// writing looks at the long table alone.
const ebs_EnumName kOutputStorageShort[] = {
    {epi_REPLACE_GRAPH, "ReplaceGraph"},
    {epi_COND_REPLACE_GRAPH, "CondReplaceGraph"},
    {epi_INSERT_INTO_GRAPH, "InsertIntoGraph"},
    {epi_ADD_TO_LIST, "AddToList"},
    {epi_REPOSITION_GRAPH, "RepositionGraph"}};

// The second and fourth names share a long beginning, which does no harm because a lookup compares
// the whole text and not a prefix.
const ebs_EnumName kModuleListModeLong[] = {
    EPI_NAMED(epi_SEQUENTIAL_PROCESSING),
    EPI_NAMED(epi_SELECT_HIGHEST_CONFIDENCE),
    EPI_NAMED(epi_SELECT_FIRST_APPROVAL),
    EPI_NAMED(epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT)};
const ebs_EnumName kModuleListModeShort[] = {
    {epi_SEQUENTIAL_PROCESSING, "SequentialProcessing"},
    {epi_SELECT_HIGHEST_CONFIDENCE, "SelectHighestConfidence"},
    {epi_SELECT_FIRST_APPROVAL, "SelectFirstApproval"},
    {epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT,
     "SelectHighestConfidenceMemoryEfficient"}};

// Values 1 and 2; anything else is refused in text but carried as it is in binary.
const ebs_EnumName kFeatureTrackerLong[] = {EPI_NAMED(epi_STD_DISPARITY),
                                            EPI_NAMED(epi_PYR_DISPARITY)};
const ebs_EnumName kFeatureTrackerShort[] = {
    {epi_STD_DISPARITY, "StdDisparity"}, {epi_PYR_DISPARITY, "PyrDisparity"}};

const ebs_EnumName kMotionCorLong[] = {EPI_NAMED(epi_STD_MOMENTUM),
                                       EPI_NAMED(epi_FLX_MOMENTUM)};
const ebs_EnumName kMotionCorShort[] = {{epi_STD_MOMENTUM, "StdMomentum"},
                                        {epi_FLX_MOMENTUM, "FlxMomentum"}};

// A single choice still uses a table, so the enumeration gets the same parser, messages and stream
// forms as the others; 0 and 2 are refused by name.
const ebs_EnumName kPoseEstLong[] = {EPI_NAMED(epi_LINEAR_RANSAC)};
const ebs_EnumName kPoseEstShort[] = {{epi_LINEAR_RANSAC, "LinearRansac"}};

const ebs_EnumName kCopyActionLong[] = {EPI_NAMED(epi_COPY),
                                        EPI_NAMED(epi_REFERENCE)};
// "Reference" is a complete word here, while "ReferenceGallery" belongs to epi_GalleryType. Each
// parser searches its own tables, so neither word is accepted for the other type.
const ebs_EnumName kCopyActionShort[] = {{epi_COPY, "Copy"},
                                         {epi_REFERENCE, "Reference"}};

const ebs_EnumName kIdentifierConfLong[] = {EPI_NAMED(epi_BEST_SIM),
                                            EPI_NAMED(epi_DISTRIBUTED_SIM)};
const ebs_EnumName kIdentifierConfShort[] = {
    {epi_BEST_SIM, "BestSim"}, {epi_DISTRIBUTED_SIM, "DistributedSim"}};

const ebs_EnumName kGalleryLong[] = {EPI_NAMED(epi_ALBUM_GALLERY),
                                     EPI_NAMED(epi_REFERENCE_GALLERY)};
const ebs_EnumName kGalleryShort[] = {
    {epi_ALBUM_GALLERY, "AlbumGallery"},
    {epi_REFERENCE_GALLERY, "ReferenceGallery"}};

// Numbering starts at 0 here, so a zeroed value does have a name, epi_SCAN_DETECT. The 17 entries
// cover 0 to 16, and there are no short names.
const ebs_EnumName kScanLong[] = {
    EPI_NAMED(epi_SCAN_DETECT),
    EPI_NAMED(epi_SCAN_JET_NET),
    EPI_NAMED(epi_SCAN_JET_NET_ARR),
    EPI_NAMED(epi_SCAN_JET),
    EPI_NAMED(epi_SCAN_JET_ARR),
    EPI_NAMED(epi_SCAN_JET_NET_GRAPH),
    EPI_NAMED(epi_SCAN_JET_NET_GRAPH_ARR),
    EPI_NAMED(epi_SCAN_JET_GRAPH),
    EPI_NAMED(epi_SCAN_JET_GRAPH_MATCH),
    EPI_NAMED(epi_SCAN_JET_GRAPH_ARR),
    EPI_NAMED(epi_SCAN_JET_GRAPH_MATCH_ARR),
    EPI_NAMED(epi_SCAN_CUE),
    EPI_NAMED(epi_SCAN_CUE_ARR),
    EPI_NAMED(epi_SCAN_CUE_GRAPH),
    EPI_NAMED(epi_SCAN_CUE_GRAPH_ARR),
    EPI_NAMED(epi_SCAN_CUE_GRAPH_MATCH),
    EPI_NAMED(epi_SCAN_CUE_GRAPH_MATCH_ARR),
};

// epi_BOUNDING_BOX is the tail of three other names in this table; whole-text comparison keeps the
// four apart.
const ebs_EnumName kImageSectionLong[] = {
    EPI_NAMED(epi_SMOOTH_GRAPH_BOUNDING_BOX), EPI_NAMED(epi_GRAPH_BOUNDING_BOX),
    EPI_NAMED(epi_BOUNDING_BOX),              EPI_NAMED(epi_WHOLE_IMAGE),
    EPI_NAMED(epi_BOUNDING_POLYGON),          EPI_NAMED(epi_POI_BOUNDING_BOX)};
const ebs_EnumName kImageSectionShort[] = {
    {epi_SMOOTH_GRAPH_BOUNDING_BOX, "SmoothGraphBoundingBox"},
    {epi_GRAPH_BOUNDING_BOX, "GraphBoundingBox"},
    {epi_BOUNDING_BOX, "BoundingBox"},
    {epi_WHOLE_IMAGE, "WholeImage"},
    {epi_BOUNDING_POLYGON, "BoundingPolygon"},
    {epi_POI_BOUNDING_BOX, "PoiBoundingBox"}};

#undef EPI_NAMED

// Deduces both counts from the array types, so the counts follow when a table grows: kActionLong
// gives L = 3. The arrays must be passed by reference as arrays, since a plain pointer would carry
// no length. Being constexpr, it lets the descriptors be set up before any dynamic initialiser
// runs, so the names are usable from initialisers elsewhere.
template <int L, int S>
constexpr epi_EnumText enumText(const char* typeA, const char* parseA,
                                const char* argA,
                                const ebs_EnumName (&longA)[L],
                                const ebs_EnumName (&shortA)[S]) {
  // Fills the descriptor by position, so this order has to match the members of epi_EnumText.
  // Three neighbouring members are all const char*, and swapping them would compile and only
  // garble the messages.
  return {typeA, parseA, argA, longA, L, shortA, S};
}
// Overload for enumerations without short names. The null table goes with a count of 0, and
// epi_enumValue then finds nothing in its second lookup.
template <int L>
constexpr epi_EnumText enumText(const char* typeA, const char* parseA,
                                const char* argA,
                                const ebs_EnumName (&longA)[L]) {
  return {typeA, parseA, argA, longA, L, nullptr, 0};
}

}  // namespace

// Generates the descriptor and the four functions announced by EPI_DECLARE_ENUM_TEXT. The
// descriptor stays local to this file; the functions do not. The variable arguments are one or two
// tables and thereby select the enumText overload. Message texts come from the argument tokens, so
// renaming a type or parser changes its messages. In operator>> the assignment happens after
// epi_enumRead returns, so a failed parse leaves the target as it was. The enumerations have fixed
// 32-bit underlying types, which makes the casts from unchecked binary values well defined.
#define EPI_DEFINE_ENUM_TEXT(TypeA, ParseA, ArgA, ...)                        \
  namespace {                                                                \
  const epi_EnumText k_##TypeA = enumText(#TypeA, #ParseA, #ArgA, __VA_ARGS__); \
  }                                                                          \
  const char* epi_name(TypeA valueA) {                                       \
    return epi_enumName(k_##TypeA, static_cast<uint32>(valueA));             \
  }                                                                          \
  TypeA ParseA(const char* nameA) {                                          \
    return static_cast<TypeA>(epi_enumValue(k_##TypeA, nameA));              \
  }                                                                          \
  esm_OutStream& operator<<(esm_OutStream& outA, TypeA valueA) {             \
    epi_enumWrite(k_##TypeA, outA, static_cast<uint32>(valueA));             \
    return outA;                                                             \
  }                                                                          \
  esm_InStream& operator>>(esm_InStream& inA, TypeA& valueA) {               \
    valueA = static_cast<TypeA>(epi_enumRead(k_##TypeA, inA));               \
    return inA;                                                              \
  }

// Each use must stand at file scope, because the macro opens a namespace, and takes no semicolon,
// because it ends in a function body. A new enumeration needs four things: the enum, its
// declaration macro in the header, its tables above and a line here. The descriptor refers to the
// tables, so they have to come first.
EPI_DEFINE_ENUM_TEXT(epi_DCRID, epi_dcrId, dcrIdA, kDcrIdLong, kDcrIdShort)
EPI_DEFINE_ENUM_TEXT(epi_OldDCRID, epi_oldDcrId, oldDcrIdA, kOldDcrIdLong,
                     kOldDcrIdShort)
EPI_DEFINE_ENUM_TEXT(epi_ImageFormatType, epi_imageFormatType,
                     imageFormatTypeA, kImageFormatLong)
EPI_DEFINE_ENUM_TEXT(epi_DataFlowType, epi_dataFlowType, dataFlowTypeA,
                     kDataFlowLong, kDataFlowShort)
EPI_DEFINE_ENUM_TEXT(epi_ActionType, epi_actionType, actionTypeA, kActionLong,
                     kActionShort)
EPI_DEFINE_ENUM_TEXT(epi_OutputStorageType, epi_outputStorageType,
                     outputStorageTypeA, kOutputStorageLong,
                     kOutputStorageShort)
EPI_DEFINE_ENUM_TEXT(epi_ModuleListMode, epi_moduleListMode, moduleListModeA,
                     kModuleListModeLong, kModuleListModeShort)
EPI_DEFINE_ENUM_TEXT(epi_FeatureTrackerMode, epi_featureTrackerMode,
                     featureTrackerModeA, kFeatureTrackerLong,
                     kFeatureTrackerShort)
EPI_DEFINE_ENUM_TEXT(epi_MotionCorMode, epi_motionCorMode, motionCorModeA,
                     kMotionCorLong, kMotionCorShort)
EPI_DEFINE_ENUM_TEXT(epi_PoseEstMode, epi_poseEstMode, poseEstModeA,
                     kPoseEstLong, kPoseEstShort)
EPI_DEFINE_ENUM_TEXT(epi_CopyActionType, epi_copyActionType, copyActionTypeA,
                     kCopyActionLong, kCopyActionShort)
EPI_DEFINE_ENUM_TEXT(epi_IdentifierConfType, epi_identifierConfType,
                     identifierConfTypeA, kIdentifierConfLong,
                     kIdentifierConfShort)
EPI_DEFINE_ENUM_TEXT(epi_GalleryType, epi_galleryType, galleryTypeA,
                     kGalleryLong, kGalleryShort)
EPI_DEFINE_ENUM_TEXT(epi_ScanType, epi_scanType, scanTypeA, kScanLong)
EPI_DEFINE_ENUM_TEXT(epi_ImageSectionType, epi_imageSectionType,
                     imageSectionTypeA, kImageSectionLong, kImageSectionShort)
