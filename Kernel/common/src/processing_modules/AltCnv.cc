/*
 * Fits a reference object found in a carrier onto one held by the module and moves the listed
 * carrier objects by the resulting transform. A run of inProcess checks the target image size,
 * fits in 2D, lifts the fit to 3D, wraps it in the optional outer transforms, stores it and then
 * walks the id pairs in list order, so a later pair sees what earlier ones wrote. After the loop a
 * converted image info may still take its outline from a converted graph. writeData and readData
 * share the label constants and must keep the same field order.
 */
#include "Kernel/common/src/processing_modules/AltCnv.h"

#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Serves both as the default groupBfE and as the mask for graphs that are to be taken whole.
const uint32 kAltAllBits = 0xFFFFFFFFu;

// Labels of the stored fields, trailing spaces included. Writing and reading use the same
// constants, so a change to one alters the stored text.
const char kAltSrcRef[] = "src ref obj id =     ";
const char kAltDstRef[] = "dst ref obj ref =    ";
const char kAltGroupBf[] = "group bf =           ";
const char kAltAltType[] = "alt type =           ";
const char kAltPreAlt[] = "pre alt ref =        ";
const char kAltPostAlt[] = "post alt ref =       ";
const char kAltEffAlt[] = "eff alt id =         ";
const char kAltPairs[] = "transform following objects:";
const char kAltWidth[] = "width =           ";
const char kAltHeight[] = "height =          ";

const char* idName(uint32 idA) { return epi_name(static_cast<epi_DCRID>(idA)); }

// The source reference in one of its four forms (at most one is set).
struct Source {
  // Borrowed pointers into the object given to the constructor, which must outlive this Source.
  const eim_ImageInfo* info = nullptr;
  const eim_Image* image = nullptr;
  const ege_Cluster2D* cluster = nullptr;
  const egp_SpatialGraph* graph = nullptr;

  // Tries the classes in turn and stops at the first match, which leaves the later pointers null.
  // If nothing matches, the last cast yields null as well and known() is false.
  explicit Source(const ebs_Object& objectA) {
    if ((info = dynamic_cast<const eim_ImageInfo*>(&objectA)) != nullptr) return;
    if ((image = dynamic_cast<const eim_Image*>(&objectA)) != nullptr) return;
    if ((cluster = dynamic_cast<const ege_Cluster2D*>(&objectA)) != nullptr) {
      return;
    }
    graph = dynamic_cast<const egp_SpatialGraph*>(&objectA);
  }
  bool known() const {
    return info != nullptr || image != nullptr || cluster != nullptr ||
           graph != nullptr;
  }
  // True for the two forms that offer only a rectangle to the fit. Call box() only when this
  // holds: with info null it dereferences image.
  bool boxOnly() const { return info != nullptr || image != nullptr; }
  // The rectangle of an image info or an image.
  ets_FloatRect box() const {
    if (info != nullptr) return info->boundingBoxE;
    return ets_FloatRect(image->boundingBox());
  }
};

}  // namespace

// An untouched module has no destination reference, so it fits nothing and stores the identity
// under epi_TEMP_ALT.
epi_AltCnv::epi_AltCnv()
    : srcRefObjIdE(epi_MAIN_SPATIAL_GRAPH),
      groupBfE(kAltAllBits),
      altTypeE(ets_RIGID),
      effAltIdE(epi_TEMP_ALT),
      widthE(128),
      heightE(128) {
  // Inherited field, so it cannot be set in the initializer list above.
  processApprovedOnlyE = false;
}

// Copies the base part first, then field by field. A new field has to be added here and in
// writeData and readData, or copies and stored modules lose it.
epi_AltCnv& epi_AltCnv::operator=(const epi_AltCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  srcRefObjIdE = cnvA.srcRefObjIdE;
  dstRefObjRefE = cnvA.dstRefObjRefE;
  groupBfE = cnvA.groupBfE;
  altTypeE = cnvA.altTypeE;
  preAltRefE = cnvA.preAltRefE;
  postAltRefE = cnvA.postAltRefE;
  effAltIdE = cnvA.effAltIdE;
  srcIdArrE = cnvA.srcIdArrE;
  dstIdArrE = cnvA.dstIdArrE;
  widthE = cnvA.widthE;
  heightE = cnvA.heightE;
  return *this;
}

void epi_AltCnv::collectivate() {
  if (ebs_Object* dst = dstRefObjRefE.ptr().get()) dst->collectivate();
  if (!preAltRefE.empty()) preAltRefE.get()->collectivate();
  if (!postAltRefE.empty()) postAltRefE.get()->collectivate();
}

// Leaves this class's plain fields, such as altTypeE, widthE and the ids, at their values.
void epi_AltCnv::free() {
  epi_Module::free();
  dstRefObjRefE.free();
  preAltRefE.free();
  postAltRefE.free();
  srcIdArrE.size(0, false);
  dstIdArrE.size(0, false);
}

// Grows both lists together, which keeps them equally long. Code that fills the lists directly has
// to do the same, because inProcess pairs them by index.
void epi_AltCnv::add(uint32 srcIdA, uint32 dstIdA) {
  srcIdArrE.add(static_cast<int32>(srcIdA));
  dstIdArrE.add(static_cast<int32>(dstIdA));
}

// The pair count is the length of the shorter list: 3 source ids with 2 destination ids give 2
// pairs, and the third source is left alone.
void epi_AltCnv::inProcess() const {
  const int32 pairs = srcIdArrE.size() < dstIdArrE.size() ? srcIdArrE.size()
                                                          : dstIdArrE.size();
  // An image to warp needs a size it can be made in; checked before the
  // carrier changes.
  for (int32 i = 0; i < pairs; ++i) {
    // Ids the carrier lacks are passed over here as in the pair loop below, so an absent image
    // does not raise a size error.
    if (!dcrE.contains(static_cast<uint32>(srcIdArrE[i]))) continue;
    const ebs_ObjectPtr source =
        dcrE.entries().objectPtr(static_cast<int32>(srcIdArrE[i]));
    if (dynamic_cast<const eim_Image*>(source.ptr()) == nullptr) continue;
    // The sign tests come first because two negative sides would give a positive product. The
    // product is taken in 64 bits: 65536 x 65536 is 4294967296, which does not fit an int32.
    if (widthE <= 0 || heightE <= 0 ||
        int64(widthE) * heightE > epi_cnv::kMaxPixels) {
      throw ert_Error(
          "inProcess(): image size %i x %i is not within 1 .. %lld pixels",
          widthE, heightE, static_cast<long long>(epi_cnv::kMaxPixels));
    }
    // Every image is warped to the same size, so the first one found settles the check.
    break;
  }

  // Stays the identity when either side of the fit is absent; pre and post transforms still apply
  // to it.
  ets_Float3DAlt t;
  t.setIdentity();
  if (dcrE.contains(srcRefObjIdE) && !dstRefObjRefE.empty()) {
    const ebs_Object& srcObj = dcrE.object(srcRefObjIdE);
    ebs_Object* dstObj = dstRefObjRefE.ptr().get();
    const auto* dstRect = dynamic_cast<const ets_FloatRect*>(dstObj);
    const auto* dstGraph = dynamic_cast<const egp_SpatialGraph*>(dstObj);
    const auto* dstCluster = dynamic_cast<const ege_Cluster2D*>(dstObj);
    // A dynamic_cast of a null pointer gives null, so this also catches a missing object. Below
    // this check dstObj is not null and may be dereferenced.
    if (dstRect == nullptr && dstGraph == nullptr && dstCluster == nullptr) {
      throw ert_Error("inProcess(): dstRefObjRefE references unhandled object '%s'",
                      dstObj != nullptr ? dstObj->pid().nameE : "ebs_NoClass");
    }
    const Source src(srcObj);
    if (!src.known()) {
      throw ert_Error(
          "inProcess(): srcRefObjIdE '%s' refers to object '%s' which is not "
          "comparable to object of dstRefObjRefE '%s'",
          idName(srcRefObjIdE), srcObj.pid().nameE, dstObj->pid().nameE);
    }
    // The branches fit rectangles when either side is only a box, and points or graph nodes
    // otherwise.
    ets_Float2DAlt fit;
    if (dstRect != nullptr) {
      ets_FloatRect box;
      if (src.boxOnly()) {
        box = src.box();
      } else if (src.cluster != nullptr) {
        box = src.cluster->boundingBox();
      } else {
        box = src.graph->boundingBoxXY(groupBfE);
      }
      fit = box.alt(*dstRect, altTypeE);
    } else if (dstGraph != nullptr) {
      // Narrowed by groupBfE once, which is why the calls on group below pass the full mask.
      const egp_SpatialGraph group = dstGraph->subGraph(groupBfE, nullptr);
      if (src.boxOnly()) {
        fit = src.box().alt(group.boundingBoxXY(kAltAllBits), altTypeE);
      } else if (src.cluster != nullptr) {
        fit = src.cluster->alt(group.clusterXY(kAltAllBits), altTypeE);
      } else {
        fit = egp_float2DAlt(src.graph->subGraph(groupBfE, nullptr), group,
                             altTypeE);
      }
    } else {
      if (src.boxOnly()) {
        fit = src.box().alt(dstCluster->boundingBox(), altTypeE);
      } else if (src.cluster != nullptr) {
        fit = src.cluster->alt(*dstCluster, altTypeE);
      } else {
        fit = src.graph->subGraph(groupBfE, nullptr)
                  .clusterXY(kAltAllBits)
                  .alt(*dstCluster, altTypeE);
      }
    }
    t = ets_Float3DAlt(fit);
  }
  // The right factor of a product acts on a point first, so pre goes to the right and post to the
  // left. With an identity fit, a pre shift of 1 in x and a post scale of 2, x = 1 becomes 2 * (1
  // + 1) = 4.
  if (!preAltRefE.empty()) t *= ets_Float3DAlt(*preAltRefE.get());
  if (!postAltRefE.empty()) t = ets_Float3DAlt(*postAltRefE.get()) * t;
  // Stored ahead of the pairs, so it is in the carrier even if a pair throws.
  if (effAltIdE != epi_UNUSED) dcrE.set(effAltIdE, t);

  // Images, clusters and image infos take only this planar part; graphs take the full 3D
  // transform.
  const ets_Float2DAlt t2 = t.xy();
  // Held: a later pair may put another object into their slots.
  ebs_ObjectPtr lastInfoHold;
  ebs_ObjectPtr lastGraphHold;
  for (int32 i = 0; i < pairs; ++i) {
    const uint32 s = static_cast<uint32>(srcIdArrE[i]);
    const uint32 d = static_cast<uint32>(dstIdArrE[i]);
    if (!dcrE.contains(s)) continue;
    // Held until the pair is done: the destination slot may replace it.
    const ebs_ObjectPtr source = dcrE.entries().objectPtr(static_cast<int32>(s));
    if (source.isNull()) continue;
    const ebs_Object& o = *source;
    // Asks for an object of the source's class in the destination slot. When both ids are equal
    // this can be the source itself, hence the address comparison in each branch below.
    ebs_Object& n = dcrE.set(d, o.pid());
    if (const auto* image = dynamic_cast<const eim_Image*>(&o)) {
      auto& out = dynamic_cast<eim_Image&>(n);
      if (&out == image) {
        // Warping reads the source while it writes: give it a copy.
        const ebs_ObjectPtr copy = o.clone();
        out.warp(dynamic_cast<const eim_Image&>(*copy), t2, widthE, heightE);
      } else {
        out.warp(*image, t2, widthE, heightE);
      }
    } else if (dynamic_cast<const egp_SpatialGraph*>(&o) != nullptr) {
      auto& out = dynamic_cast<egp_SpatialGraph&>(n);
      // Copied first and then moved in place, so the source stays as it was unless it is also the
      // destination.
      if (&out != &o) out = o;
      // The full mask is deliberate: groupBfE limits what is fitted, not what is moved.
      out.transform(t, ebs_BitField(kAltAllBits));
      lastGraphHold = dcrE.entries().objectPtr(static_cast<int32>(d));
    } else if (dynamic_cast<const ege_Cluster2D*>(&o) != nullptr) {
      auto& out = dynamic_cast<ege_Cluster2D&>(n);
      if (&out != &o) out = o;
      out.transform(static_cast<const ets_VectorMap2D&>(t2));
    } else if (dynamic_cast<const eim_ImageInfo*>(&o) != nullptr) {
      auto& out = dynamic_cast<eim_ImageInfo&>(n);
      if (&out != &o) out = o;
      out.boundingBoxE.transform(t2);
      out.boundingPolygonE.transform(t2);
      lastInfoHold = dcrE.entries().objectPtr(static_cast<int32>(d));
    } else {
      // The destination slot was set before this point, so a refused pair leaves a default object
      // there, next to the results of the pairs before it.
      throw ert_Error("inProcess(): object of id '%s' is '%s' and cannot be converted",
                      idName(s), o.pid().nameE);
    }
  }
  // Only the last converted info and the last converted graph count, in whatever order they were
  // listed. Infos converted earlier keep their own moved box and polygon.
  if (!lastInfoHold.isNull() && !lastGraphHold.isNull()) {
    // The static casts hold because each pointer is set only in the branch that proved the class.
    auto& info = static_cast<eim_ImageInfo&>(*lastInfoHold);
    const auto& graph = static_cast<const egp_SpatialGraph&>(*lastGraphHold);
    info.boundingBoxE = graph.boundingBoxXY(kAltAllBits);
    info.boundingPolygonE = graph.boundingPolygonXY();
  }
}

// Text lists the pairs by name up to the shorter list, while binary writes both arrays whole, so
// only the binary form carries lists of unequal length.
esm_OutStream& epi_AltCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  epi_cnv::putVersion(outA, pid(), kVersion);
  epi_cnv::put(outA, kAltSrcRef, srcRefObjIdE);
  epi_cnv::put(outA, kAltDstRef, dstRefObjRefE);
  epi_cnv::put(outA, kAltGroupBf, groupBfE);
  ets_writeAltTypeField(outA, kAltAltType, altTypeE);
  epi_cnv::put(outA, kAltPreAlt, preAltRefE);
  epi_cnv::put(outA, kAltPostAlt, postAltRefE);
  epi_cnv::put(outA, kAltEffAlt, effAltIdE);
  if (outA.text()) {
    epi_cnv::putLine(outA, kAltPairs);
    const int32 n = srcIdArrE.size() < dstIdArrE.size() ? srcIdArrE.size()
                                                        : dstIdArrE.size();
    for (int32 i = 0; i < n; ++i) {
      outA.write(idName(static_cast<uint32>(srcIdArrE[i])));
      outA.write(" to ");
      outA.write(idName(static_cast<uint32>(dstIdArrE[i])));
      outA.write("\n");
    }
    epi_cnv::putLine(outA, "end_of_list");
  } else {
    srcIdArrE.write(outA);
    dstIdArrE.write(outA);
  }
  epi_cnv::put(outA, kAltWidth, widthE);
  epi_cnv::put(outA, kAltHeight, heightE);
  epi_cnv::putEnd(outA, pid());
  return outA;
}

// Reads the fields in exactly the order writeData puts them; the two have to change together.
esm_InStream& epi_AltCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, kAltSrcRef, srcRefObjIdE);
  epi_cnv::get(inA, kAltDstRef, dstRefObjRefE);
  epi_cnv::get(inA, kAltGroupBf, groupBfE);
  altTypeE = ets_readAltTypeField(
      inA, kAltAltType, "esm_InStream& epi_AltCnv::read( esm_InStream& inA )");
  epi_cnv::get(inA, kAltPreAlt, preAltRefE);
  epi_cnv::get(inA, kAltPostAlt, postAltRefE);
  epi_cnv::get(inA, kAltEffAlt, effAltIdE);
  if (inA.text()) {
    epi_cnv::checkLine(inA, kAltPairs);
    // The end mark is looked for before each pair, so an empty list is valid.
    while (!inA.take("end_of_list")) {
      epi_DCRID s = epi_UNUSED;
      epi_DCRID d = epi_UNUSED;
      inA >> s;
      inA.check("to");
      inA >> d;
      add(s, d);
    }
  } else {
    // Both lists or neither: lists of different lengths would pair ids that
    // were never meant together.
    ebs_IntArr src;
    ebs_IntArr dst;
    // Read into locals first, so that refused input leaves the module's own lists as they were.
    src.read(inA);
    dst.read(inA);
    if (src.size() != dst.size()) {
      inA.parseError(
          "esm_InStream& epi_AltCnv::read( esm_InStream& inA ): %i source ids "
          "but %i destination ids",
          src.size(), dst.size());
    }
    srcIdArrE = src;
    dstIdArrE = dst;
  }
  epi_cnv::get(inA, kAltWidth, widthE);
  epi_cnv::get(inA, kAltHeight, heightE);
  epi_cnv::getEnd(inA);
  return inA;
}

// Sizes the result for the case that everything is kept, fills it from the front and cuts it to
// the count. {3, 1, 3, 2} against {3, 2} starts with 4 slots and ends with kept = 3, holding 3, 3,
// 2.
ebs_IntArr epi_intersection(const ebs_IntArr& aA, const ebs_IntArr& bA) {
  ebs_IntArr result;
  result.shrink(false);
  result.size(aA.size(), false);
  int32 kept = 0;
  for (int32 i = 0; i < aA.size(); ++i) {
    if (bA.contains(aA[i])) result[kept++] = aA[i];
  }
  result.size(kept, true);
  return result;
}
