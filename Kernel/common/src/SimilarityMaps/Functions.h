#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_FUNCTIONS_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Vec.h"

// A sample is an object set keyed by small ids; the person-id functions read
// these entries of it.
enum vfs_SampleKey : int32 {
  vfs_SAMPLE_FILE_NAME = 0,    // ebs_StringObj: the image file name
  vfs_SAMPLE_ID = 258,         // ebs_IntObj: the numeric person id
  vfs_SAMPLE_ID_STRING = 512,  // ebs_StringObj: the person id as text
};

// The person id leading a file's base name (directories and the last
// extension removed): six digits or more give the first six, three to five
// give all of them, fewer give 0.
int32 vfs_getId(const ebs_String& fileNameA);
// The text between the first two "$ID" markers of the name, else the decimal
// text of vfs_getId.
ebs_String vfs_getIdString(const ebs_String& fileNameA);
// The sample's numeric id, else its file name's id, else -1.
int32 vfs_getId(const ebs_ObjectSet& sampleA);
// The sample's id as text: with stringFirstA its text id wins over its
// number, without the number wins; else its file name's id text; else empty.
ebs_String vfs_getIdString(const ebs_ObjectSet& sampleA, bool stringFirstA);
// One id per element of a collection of samples, in its order.
ebs_IntArr vfs_idArr(const ebs_ObjectCollection& samplesA);
ebs_StringArr vfs_idStringArr(const ebs_ObjectCollection& samplesA,
                              bool stringFirstA);

// The image's pixels in storage order (row after row) as a vector, their
// mean removed and scaled to unit length; a flat image gives the zero
// vector, an empty one an empty vector.
ets_FloatVec vfs_convert(const eim_ByteImage& imageA);

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_FUNCTIONS_H_
