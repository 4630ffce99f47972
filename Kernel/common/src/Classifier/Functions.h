#ifndef KERNEL_COMMON_SRC_CLASSIFIER_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_CLASSIFIER_FUNCTIONS_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

// The classifier library's shared functions: the face image and graph of a
// data carrier, the face attributes earlier modules left in it, and the
// feature vector a stored selection makes of them.

// The face image and graph: the carrier's main byte image and spatial graph
// (shared; with colour preferred and a UV image, a new luminance-chroma
// image sharing both planes), else new ones filled by the carrier's
// pre-cue; else throws the "Data carrier does not contain ..." error.
void vcl_getImageGraph(epi_CommonDCR& dcrA, ebs_ObjectPtr& imagePtrA, ebs_ObjectPtr& graphPtrA,
                       bool colorImagePreferredA);

// "tilt", "pan", "roll", "eye-dist", "light-x", "light-y", "light-z",
// "light-a", "age".
ebs_StringArr vcl_builtInAttributeNames();

// Empties outSetA, then stores the built-in attributes whose sources the
// carrier holds (pose and eye distance from the main spatial graph, the
// first four light components, the age, which must be an ebs_FloatObj) as
// ebs_FloatObj, and finally every entry of epi_ATTRIBUTES under its own
// key, replacing built-in ones. A light vector of fewer than four values
// throws "...:\ninvalid light vector".
void vcl_getAllAttributes(const epi_CommonDCR& dcrA, ebs_ObjectSSet& outSetA,
                          vde_EulerConvention conventionA);

// Element i is the attribute named by the "type" entry of selection element
// i (a string-keyed set), through its "map" (a scalar operator or a script)
// when given, else the unmapped "default", else an error.
ets_FloatVec vcl_attrVec(const ebs_ObjectSSet& attrSetA, const ebs_ObjectCollection& selectionA);

// An ebs_FloatObj, ebs_DoubleObj, ebs_IntObj or ebs_Int64Obj (or derived).
bool vcl_isNumber(const ebs_Object& objectA);
// The value of such an object as float; others throw "unhandled object".
float vcl_toFloat(const ebs_Object& objectA);

// The distance between the first nodes with ids 0 and 1, or -1 when either
// is missing.
float vcl_eyeDistance3D(const egp_SpatialGraph& graphA);

#endif  // KERNEL_COMMON_SRC_CLASSIFIER_FUNCTIONS_H_
