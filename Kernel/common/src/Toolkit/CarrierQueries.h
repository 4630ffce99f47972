#ifndef KERNEL_COMMON_SRC_TOOLKIT_CARRIERQUERIES_H_
#define KERNEL_COMMON_SRC_TOOLKIT_CARRIERQUERIES_H_

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"

// The carrier queries and landmark setters that the toolkit's vtk_DCR and
// the face SDK's DataCarrier share; each handle turns the outcomes and the
// kernel errors these raise into its own failure convention.
namespace vtk_carrier {

// The object under idA, or null when the carrier has no entry there or its
// slot is empty (both count as absent).
const ebs_Object* held(const epi_CommonDCR& dcrA, uint32 idA);

// The landmark graph the node queries read (the toolkit graph), or null.
const egp_SpatialGraph* landmarkGraph(const epi_CommonDCR& dcrA);
int32 numberOfNodes(const epi_CommonDCR& dcrA);
// The position of the first node with idA of graphA into the non-null
// outputs; false (outputs untouched) without graph or node.
bool nodePosition(const egp_SpatialGraph* graphA, int32 idA, float* xA,
                  float* yA, float* zA);

enum class Outcome { kOk, kAbsent, kInvalid };

// The surface normal of node idA (surface graph 0xB01F): kAbsent without
// the graph or the node, kInvalid when 0xB01F holds another class.
Outcome surfaceNormal(const epi_CommonDCR& dcrA, int32 idA, float* xA,
                      float* yA, float* zA);
// Tilt, pan, roll: the pose array (fewer than 3 values: false, the graph
// not consulted), else the main graph's axes in convention 1, else false.
bool poseAngles(const epi_CommonDCR& dcrA, float* tiltA, float* panA,
                float* rollA);
// The main graph's axes normalised to determinant +-1, row by row into the
// nine non-null outputs; false without main graph.
bool poseMatrix(const epi_CommonDCR& dcrA, float* const* outA);
// x, y, z, ambient: kAbsent without light information, kInvalid with fewer
// than 4 values.
Outcome lightInfo(const epi_CommonDCR& dcrA, float* xA, float* yA, float* zA,
                  float* ambientA);
// kAbsent without an age object, kInvalid when it is no ebs_FloatObj.
Outcome age(const epi_CommonDCR& dcrA, float* ageA);
// False without a bounding box object.
bool boundingBox(const epi_CommonDCR& dcrA, ets_FloatRect* boxA);
// Sets node idA of the main graph (after a detection reset and a new empty
// main graph when resetA), then copies the main graph to the toolkit graph.
void setNodePosition(epi_CommonDCR& dcrA, int32 idA, float xA, float yA,
                     float zA, bool resetA);
// A main graph of the given eyes and mouth (ids 0, 1, 45; a point counts
// when both coordinates are at most 1e10) after a detection reset; false,
// with the carrier unchanged, for fewer than two points.
bool setFaceCoordinates(epi_CommonDCR& dcrA, float xEyeLftA, float yEyeLftA,
                        float xEyeRgtA, float yEyeRgtA, float xMouthCtrA,
                        float yMouthCtrA);

}  // namespace vtk_carrier

#endif  // KERNEL_COMMON_SRC_TOOLKIT_CARRIERQUERIES_H_
