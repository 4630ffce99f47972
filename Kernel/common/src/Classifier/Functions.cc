/*
 * Turns the contents of a data carrier into classifier input. One path yields an image and a
 * graph, either the carrier's own objects or new ones filled by its pre-cue. The other gathers
 * named attributes into a set, from which vcl_attrVec picks, maps and orders values to form a
 * feature vector. The functions keep no state between calls and report unusable input by throwing,
 * with their own signature at the head of the text.
 */
#include "Kernel/common/src/Classifier/Functions.h"

#include <cmath>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/NumericOperator/ScriptSclOp.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

// These signatures head the error texts, and the tests compare them character by character, spaces
// included.
const char kVclGetImageGraph[] =
    "void vcl_getImageGraph( epi_CommonDCR& dcrA, ebs_ObjectPtr& imagePtrA, ebs_ObjectPtr& "
    "graphPtrA, bool colorImagePreferredA )";
const char kVclGetAllAttributes[] =
    "void vcl_getAllAttributes( const epi_CommonDCR& dcrA, ebs_ObjectSSet& outSetA, "
    "vde_EulerConvention conventionA )";
const char kVclAttrVec[] =
    "ets_FloatVec vcl_attrVec( const ebs_ObjectSSet& attrSetA, const ebs_ObjectCollection& "
    "selectionA )";
const char kVclToFloat[] = "float vcl_toFloat( const ebs_Object& objectA )";

// The names appear in the order in which vcl_getAllAttributes sets them. A new one needs an entry
// here, a higher count in vcl_builtInAttributeNames and code there that stores it.
const char* const kVclBuiltInNames[] = {"tilt",    "pan",     "roll",    "eye-dist", "light-x",
                                        "light-y", "light-z", "light-a", "age"};

}  // namespace

void vcl_getImageGraph(epi_CommonDCR& dcrA, ebs_ObjectPtr& imagePtrA, ebs_ObjectPtr& graphPtrA,
                       bool colorImagePreferredA) {
  // Both entries are required: a carrier with just one of them goes on to the pre-cue, so image
  // and graph never come from different sources.
  if (dcrA.contains(epi_MAIN_BYTE_IMAGE) && dcrA.contains(epi_MAIN_SPATIAL_GRAPH)) {
    const ebs_ObjectPtr main = dcrA.entries().objectPtr(static_cast<int32>(epi_MAIN_BYTE_IMAGE));
    if (colorImagePreferredA && dcrA.contains(epi_MAIN_UV_IMAGE)) {
      auto* colour = new eim_SegmLCByteImage();
      ebs_ObjectPtr hold;
      // adopt takes over the new object without adding a count, so the caller ends up as its only
      // holder. Done before the planes are attached, it also frees the object if that step throws.
      hold.adopt(colour);
      colour->imagePtr(main, dcrA.entries().objectPtr(static_cast<int32>(epi_MAIN_UV_IMAGE)));
      imagePtrA = hold;
    } else {
      imagePtrA = main;
    }
    graphPtrA = dcrA.entries().objectPtr(static_cast<int32>(epi_MAIN_SPATIAL_GRAPH));
    return;
  }
  if (dcrA.contains(epi_PRE_CUE)) {
    const evc_PreCue& preCue = dcrA.preCue(epi_PRE_CUE);
    ebs_ObjectPtr image;
    if (colorImagePreferredA && preCue.hasUVByteImage()) {
      auto* colour = new eim_SegmLCByteImage();
      image.adopt(colour);
      preCue.getSegmLCByteImage(*colour);
    } else {
      auto* grey = new eim_ByteImage();
      image.adopt(grey);
      preCue.getByteImage(*grey);
    }
    auto* graph = new egp_SpatialGraph();
    ebs_ObjectPtr graphHold;
    graphHold.adopt(graph);
    preCue.getGraph(*graph);
    // The caller's pointers are set only now, after the pre-cue has filled both objects, so a
    // throw on the way leaves them as they were.
    imagePtrA = image;
    graphPtrA = graphHold;
    return;
  }
  throw ert_Error(
      "%s:\nData carrier does not contain the required input data for this module.\nExpected "
      "is either an Image+Graph from preceding Landmarker Module or a Pretemplate.\n",
      kVclGetImageGraph);
}

ebs_StringArr vcl_builtInAttributeNames() {
  ebs_StringArr names;
  names.size(9, false);
  for (int32 i = 0; i < 9; ++i) names[i] = kVclBuiltInNames[i];
  return names;
}

void vcl_getAllAttributes(const epi_CommonDCR& dcrA, ebs_ObjectSSet& outSetA,
                          vde_EulerConvention conventionA) {
  // The old content is gone from here on; if a later step throws, the caller is left with an empty
  // or partly filled set.
  outSetA.free();
  if (dcrA.contains(epi_MAIN_SPATIAL_GRAPH)) {
    const egp_SpatialGraph& graph = dcrA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    const ets_Float3DVec pose = vde_poseVec(graph.principalMatE, conventionA);
    outSetA.setFloat("tilt", pose.xE);
    outSetA.setFloat("pan", pose.yE);
    outSetA.setFloat("roll", pose.zE);
    const float eyeDistance = vcl_eyeDistance3D(graph);
    // -1 means that an eye node is missing, and then the attribute is left out altogether. A
    // distance of 0 is valid and is stored.
    if (eyeDistance >= 0.0f) outSetA.setFloat("eye-dist", eyeDistance);
  }
  if (dcrA.contains(epi_LIGHT_INFO)) {
    const ets_FloatVec light(dcrA.object(epi_LIGHT_INFO));
    // Checked before the first component is stored, so a short vector adds no light attributes.
    if (light.size() < 4) throw ert_Error("%s:\ninvalid light vector", kVclGetAllAttributes);
    outSetA.setFloat("light-x", light[0]);
    outSetA.setFloat("light-y", light[1]);
    outSetA.setFloat("light-z", light[2]);
    outSetA.setFloat("light-a", light[3]);
  }
  if (dcrA.contains(epi_AGE)) {
    const ebs_Object& age = dcrA.object(epi_AGE);
    // No conversion takes place: an age held as double or int is refused, although vcl_toFloat
    // could read it.
    const auto* value = age.is(ebs_FLOAT_OBJ_ID) ? dynamic_cast<const ebs_FloatObj*>(&age)
                                                 : nullptr;
    if (value == nullptr) {
      throw ert_Error("%s:\nepi_AGE holds class %s, not ebs_FloatObj", kVclGetAllAttributes,
                      age.pid().nameE);
    }
    outSetA.setFloat("age", value->valueE);
  }
  if (dcrA.contains(epi_ATTRIBUTES)) {
    // Must stay last, since carrier attributes win over built-in ones: an "age" of 29 here
    // replaces a 41 stored above.
    outSetA.insertSet(ebs_ObjectSSet(dcrA.object(epi_ATTRIBUTES)));
  }
}

ets_FloatVec vcl_attrVec(const ebs_ObjectSSet& attrSetA, const ebs_ObjectCollection& selectionA) {
  ets_FloatVec out;
  const int32 n = selectionA.size();
  out.size(n, false);
  for (int32 i = 0; i < n; ++i) out[i] = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    // A stored selection may hold empty references, refused like any misfit.
    const ebs_Object* element = selectionA.objectPtr(i).ptr();
    const auto* s = element != nullptr && element->is(ebs_OBJECT_SSET_ID)
                        ? dynamic_cast<const ebs_ObjectSSet*>(element)
                        : nullptr;
    if (s == nullptr) throw ert_Error("%s:\nselection '%i' must be ebs_ObjectSSet", kVclAttrVec, i);
    // Without a "type" entry the set itself throws, so that error does not name the selection
    // index.
    const ebs_String name = s->toString("type");
    if (attrSetA.contains(name)) {
      const float x = attrSetA.toFloat(name);
      if (s->contains("map")) {
        const ebs_Object& map = s->object("map");
        if (map.is(ets_SCALAR_OPERATOR_ID)) {
          out[i] = dynamic_cast<const ets_ScalarOperator&>(map).map(x);
        } else if (map.is(ebs_STRING_OBJ_ID)) {
          // A text map becomes an operator anew for each element on each call. "x * 4 + 1" turns
          // an attribute of 0.5 into 3.
          const vop_ScriptSclOp script(static_cast<const ebs_StringObj&>(map).valueE.cStr());
          out[i] = script.map(x);
        } else {
          throw ert_Error("%s:\nSelection '%i' (%s): 'map' contains invalid operator (%s)",
                          kVclAttrVec, i, name.cStr(), map.pid().nameE);
        }
      } else {
        out[i] = x;
      }
    } else if (s->contains("default")) {
      // The default skips the map, so a selection must state it in the scale that the map would
      // have produced.
      out[i] = s->toFloat("default");
    } else {
      throw ert_Error(
          "%s:\nSelection '%i': Required attribute '%s' not found.\nThere is pobably a missing "
          "module in the preceding pipeline.\n",
          kVclAttrVec, i, name.cStr());
    }
  }
  return out;
}

bool vcl_isNumber(const ebs_Object& objectA) {
  // Keep these classes in step with vcl_toFloat: one added here alone would pass this test and
  // then throw there.
  return objectA.is(ebs_FLOAT_OBJ_ID) || objectA.is(ebs_DOUBLE_OBJ_ID) ||
         objectA.is(ebs_INT_OBJ_ID) || objectA.is(ebs_INT64_OBJ_ID);
}

float vcl_toFloat(const ebs_Object& objectA) {
  if (objectA.is(ebs_FLOAT_OBJ_ID)) return dynamic_cast<const ebs_FloatObj&>(objectA).valueE;
  if (objectA.is(ebs_DOUBLE_OBJ_ID)) {
    return static_cast<float>(dynamic_cast<const ebs_DoubleObj&>(objectA).valueE);
  }
  if (objectA.is(ebs_INT_OBJ_ID)) {
    return static_cast<float>(dynamic_cast<const ebs_IntObj&>(objectA).valueE);
  }
  if (objectA.is(ebs_INT64_OBJ_ID)) {
    // Float has 24 significant bits, so large integers are rounded: 16777217 becomes 16777216. The
    // same holds for the int case above.
    return static_cast<float>(dynamic_cast<const ebs_Int64Obj&>(objectA).valueE);
  }
  throw ert_Error("%s:\nunhandled object '%s'\n", kVclToFloat, objectA.pid().nameE);
}

float vcl_eyeDistance3D(const egp_SpatialGraph& graphA) {
  bool have0 = false;
  bool have1 = false;
  ets_Float3DVec p0;
  ets_Float3DVec p1;
  // Nodes are found by id, not by index, and the flags let the first node with an id win over
  // later ones. The loop ends once both are found.
  for (int32 i = 0; i < graphA.numberOfNodes() && !(have0 && have1); ++i) {
    const int32 id = graphA.id(i);
    if (id == 0 && !have0) {
      p0 = graphA.position(i);
      have0 = true;
    } else if (id == 1 && !have1) {
      p1 = graphA.position(i);
      have1 = true;
    }
  }
  if (!(have0 && have1)) return -1.0f;
  // The cast widens before the subtraction, so neither the differences nor their squares can
  // overflow as they might in float. Nodes at (0, 0, 0) and (3, 4, 0) give 9 + 16 + 0 = 25 and a
  // distance of 5.
  const double dx = static_cast<double>(p1.xE) - p0.xE;
  const double dy = static_cast<double>(p1.yE) - p0.yE;
  const double dz = static_cast<double>(p1.zE) - p0.zE;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}
