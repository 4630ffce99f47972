/*
 * Cuts a region out of an image, resamples it to a fixed size and carries the metadata along into
 * the new coordinates. inProcess checks the settings, takes hold of its inputs, asks region for a
 * rectangle in input coordinates, then enlarges or crops it, fits it to the output's aspect ratio
 * and bounds its size. The rectangle returned by the image's rescale then becomes the common frame
 * for toning down, info box, polygon, graph and cluster, so that they all match the pixels.
 * writeData and readData store the settings as labelled fields in a fixed order, with later fields
 * read only from versions that have them.
 */
#include "Kernel/common/src/processing_modules/CrpRszCnv.h"

#include <cmath>

#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Image/ToneDownBckSpp.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kCrpSig[] = "void epi_CrpRszCnv::inProcess() const: ";

// The labels are part of the stored text and serve both writing and reading. A changed character,
// even a blank in the lock label, would stop existing text from being read.
const char kCrpAction[] = "action type =           ";
const char kCrpSection[] = "image section type =    ";
const char kCrpGroup[] = "group id mask =         ";
const char kCrpSubBox[] = "sub bounding box:";
const char kCrpWidth[] = "width =              ";
const char kCrpHeight[] = "height =             ";
const char kCrpRatio[] = "object size ratio =  ";
const char kCrpInImage[] = "in image id =        ";
const char kCrpInInfo[] = "in image info id =   ";
const char kCrpInGraph[] = "in graph id =        ";
const char kCrpInPoi[] = "in poi cluster id =  ";
const char kCrpOutImage[] = "out image id =       ";
const char kCrpOutInfo[] = "out image info id =  ";
const char kCrpOutGraph[] = "out graph id =       ";
const char kCrpOutPoi[] = "out poi cluster id = ";
const char kCrpLock[] = "lock aspect ratio =  ";
const char kCrpSrcWidth[] = "src width =  ";
const char kCrpSrcHeight[] = "src height = ";
const char kCrpCropOnly[] = "crop only =          ";

// The one emptiness test for region sources; region moves on or throws according to it.
bool empty(const ets_FloatRect& rA) { return ets_zero(rA); }

// Plain differences of the edges, with no extra pixel: edges 10 and 30 give 20.
float width(const ets_FloatRect& rA) { return rA.vecMaxE.xE - rA.vecMinE.xE; }
float height(const ets_FloatRect& rA) { return rA.vecMaxE.yE - rA.vecMinE.yE; }

// Each coordinate to the nearest integer, halves up.
ets_IntRect rounded(const ets_FloatRect& rA) {
  auto r = [](float vA) {
    // The sum is formed in double so that a float just below one half does not round up to 1. 2.5
    // becomes 3 and -2.5 becomes -2. The value must fit an int32, so callers check the range
    // first.
    return static_cast<int32>(std::floor(static_cast<double>(vA) + 0.5));
  };
  return ets_IntRect(r(rA.vecMinE.xE), r(rA.vecMinE.yE), r(rA.vecMaxE.xE),
                     r(rA.vecMaxE.yE));
}

}  // namespace

// By default the input and output ids are the same, so a run replaces the image, info and graph it
// read. The point cluster is off on both sides.
epi_CrpRszCnv::epi_CrpRszCnv()
    : actionTypeE(epi_FALLBACK),
      imageSectionTypeE(epi_BOUNDING_BOX),
      groupIdMaskE(0xFFFFFFFFu),
      subBoundingBoxE(0.0f, 0.0f, 1.0f, 1.0f),
      widthE(128),
      heightE(128),
      objectSizeRatioE(0.7f),
      inImageIdE(epi_MAIN_BYTE_IMAGE),
      inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      inGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      inPoiClusterIdE(epi_UNUSED),
      outImageIdE(epi_MAIN_BYTE_IMAGE),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outPoiClusterIdE(epi_UNUSED),
      lockAspectRatioE(true),
      srcWidthE(0.0f),
      srcHeightE(0.0f),
      cropOnlyE(false) {
  // An inherited member, so it is set in the body and not in the initialiser list.
  processApprovedOnlyE = false;
}

// Copies field by field. A new setting has to be added here as well as in the constructor,
// writeData and readData, or copies would silently lose it.
epi_CrpRszCnv& epi_CrpRszCnv::operator=(const epi_CrpRszCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  actionTypeE = cnvA.actionTypeE;
  imageSectionTypeE = cnvA.imageSectionTypeE;
  groupIdMaskE = cnvA.groupIdMaskE;
  subBoundingBoxE = cnvA.subBoundingBoxE;
  widthE = cnvA.widthE;
  heightE = cnvA.heightE;
  objectSizeRatioE = cnvA.objectSizeRatioE;
  inImageIdE = cnvA.inImageIdE;
  inImageInfoIdE = cnvA.inImageInfoIdE;
  inGraphIdE = cnvA.inGraphIdE;
  inPoiClusterIdE = cnvA.inPoiClusterIdE;
  outImageIdE = cnvA.outImageIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  outGraphIdE = cnvA.outGraphIdE;
  outPoiClusterIdE = cnvA.outPoiClusterIdE;
  lockAspectRatioE = cnvA.lockAspectRatioE;
  srcWidthE = cnvA.srcWidthE;
  srcHeightE = cnvA.srcHeightE;
  cropOnlyE = cnvA.cropOnlyE;
  return *this;
}

// Starts at the source chosen by the section type and returns the first usable rectangle, in input
// image coordinates. With epi_FALLBACK an absent or empty source leads to the next one; otherwise
// it throws. enlargeA comes in as the caller's factor and is changed only when the whole image is
// used.
ets_FloatRect epi_CrpRszCnv::region(const eim_Image& imageA,
                                    const eim_ImageInfo& infoA,
                                    const egp_SpatialGraph* graphA,
                                    const ege_Cluster2D* clusterA,
                                    float& enlargeA) const {
  const bool fallback = actionTypeE == epi_FALLBACK;
  // Both shares must be positive; if just one is set, the source's own box is used.
  const bool sized = srcWidthE > 0.0f && srcHeightE > 0.0f;
  auto sub = [&](const ets_FloatRect& bA) {
    return eim_subBoundingBox(bA, subBoundingBoxE);
  };
  // Keeps only the centre of the source. With srcWidthE 0.5 and an image 640 wide, the box is 320
  // wide around that centre, before the sub-box is applied.
  auto sizedAt = [&](const ets_Float2DVec& centreA) {
    return sub(ets_FloatRect(centreA, srcWidthE * imageA.width(),
                             srcHeightE * imageA.height()));
  };
  // The order of these values is the fallback order, because the loop moves on with ++source.
  // kWhole must stay last: its branch returns or throws, which ends the loop.
  enum { kGraph, kPoi, kBox, kWhole };
  int32 source = imageSectionTypeE == epi_GRAPH_BOUNDING_BOX ? kGraph
                 : imageSectionTypeE == epi_POI_BOUNDING_BOX ? kPoi
                 : imageSectionTypeE == epi_BOUNDING_BOX     ? kBox
                                                             : kWhole;
  for (;; ++source) {
    if (source == kGraph) {
      if (graphA != nullptr) {
        const egp_SpatialGraph& graph = *graphA;
        ets_FloatRect r;
        if (sized) {
          // The centre is taken with all group bits set; groupIdMaskE takes effect only in the
          // unsized case below.
          const ets_Float3DVec c = graph.center(ebs_BitField(0xFFFFFFFFu));
          r = sizedAt(ets_Float2DVec(c.xE, c.yE));
        } else {
          r = sub(graph.boundingBoxXY(groupIdMaskE));
        }
        if (!empty(r)) return r;
        if (!fallback) throw ert_Error("bounding box of selected graph is zero");
      } else if (!fallback) {
        throw ert_Error("input graph '%s' not found in data carrier",
                        epi_name(inGraphIdE));
      }
    } else if (source == kPoi) {
      if (clusterA != nullptr) {
        const ege_Cluster2D& cluster = *clusterA;
        const ets_FloatRect r =
            sized ? sizedAt(cluster.center()) : sub(cluster.boundingBox());
        if (!empty(r)) return r;
        if (!fallback) throw ert_Error("bounding box of selected poi is zero");
      } else if (!fallback) {
        throw ert_Error("input poi cluster '%s' not found in data carrier",
                        epi_name(inPoiClusterIdE));
      }
    } else if (source == kBox) {
      const ets_FloatRect& box = infoA.boundingBoxE;
      // The info box is tested before any sizing, since a sized box around a zero box's centre
      // would no longer look empty.
      if (!empty(box)) return sized ? sizedAt(box.center()) : sub(box);
      if (!fallback) throw ert_Error("bounding box of image info is zero");
    } else {
      // The whole image is taken as it is, not enlarged.
      enlargeA = 1.0f;
      const ets_IntRect box = imageA.boundingBox();
      if (sized) {
        const ets_Int2DVec c = box.center();
        return sizedAt(ets_Float2DVec(static_cast<float>(c.xE),
                                      static_cast<float>(c.yE)));
      }
      ets_IntRect r;
      if (!epi_cnv::intSubBox(box, subBoundingBoxE, r)) {
        throw ert_Error("%ssub bounding box is out of range", kCrpSig);
      }
      return ets_FloatRect(r);
    }
  }
}

void epi_CrpRszCnv::inProcess() const {
  if (!dcrE.contains(inImageIdE)) {
    throw ert_Error("%sinput image '%s' not found in data carrier", kCrpSig,
                    epi_name(inImageIdE));
  }
  if (!dcrE.contains(inImageInfoIdE)) {
    throw ert_Error("%sinput image info '%s' not found in data carrier", kCrpSig,
                    epi_name(inImageInfoIdE));
  }
  if (ets_zero(subBoundingBoxE)) {
    throw ert_Error("%ssub bounding box is zero", kCrpSig);
  }
  // The output size and the enlargement are checked before anything in the
  // carrier changes.
  if (heightE <= 0) {
    throw ert_Error("%sheightE = %i is smaller or equal zero", kCrpSig, heightE);
  }
  if (widthE <= 0) {
    throw ert_Error("%swidthE = %i is smaller or equal zero", kCrpSig, widthE);
  }
  // Widened before multiplying, as the product of two int32 sizes can overflow: 65536 x 65536 is
  // already 2^32.
  if (int64(widthE) * heightE > epi_cnv::kMaxPixels) {
    throw ert_Error("%soutput size %i x %i exceeds %lld pixels", kCrpSig,
                    widthE, heightE,
                    static_cast<long long>(epi_cnv::kMaxPixels));
  }
  // The negated comparison also catches NaN. The second test catches shares so small that their
  // inverse overflows, such as 1e-40.
  if (!(objectSizeRatioE > 0.0f) || !std::isfinite(1.0f / objectSizeRatioE)) {
    throw ert_Error("%sobjectSizeRatioE = %g is not a positive share", kCrpSig,
                    static_cast<double>(objectSizeRatioE));
  }
  // The inputs are taken as the step finds them and held while the output
  // slots, which may share their ids, replace them in the carrier.
  const ebs_ObjectPtr imageHold =
      dcrE.entries().objectPtr(static_cast<int32>(inImageIdE));
  const ebs_ObjectPtr infoHold =
      dcrE.entries().objectPtr(static_cast<int32>(inImageInfoIdE));
  const eim_Image& img = dcrE.image(inImageIdE);
  const eim_ImageInfo& info = dcrE.imageInfo(inImageInfoIdE);
  ebs_ObjectPtr graphHold;
  const egp_SpatialGraph* graph = nullptr;
  if (dcrE.contains(inGraphIdE)) {
    // Held whatever its class, because the graph may still have to be converted at the end even if
    // it is not the region source. Its class is checked there.
    graphHold = dcrE.entries().objectPtr(static_cast<int32>(inGraphIdE));
    // The typed access (another class is the carrier's error) only where
    // the graph is a region source.
    if (imageSectionTypeE == epi_GRAPH_BOUNDING_BOX) {
      graph = &dcrE.spatialGraph(inGraphIdE);
    }
  }
  ebs_ObjectPtr clusterHold;
  const ege_Cluster2D* cluster = nullptr;
  if (dcrE.contains(inPoiClusterIdE)) {
    clusterHold = dcrE.entries().objectPtr(static_cast<int32>(inPoiClusterIdE));
    // The held pointer may be null although the id is present; the cast then gives null too, and
    // the message falls back to a fixed class name.
    cluster = dynamic_cast<const ege_Cluster2D*>(clusterHold.ptr());
    if (cluster == nullptr) {
      throw ert_Error("%sinput poi cluster '%s' of type '%s' is not a point "
                      "cluster",
                      kCrpSig, epi_name(inPoiClusterIdE),
                      clusterHold.isNull() ? "ebs_NoClass"
                                           : clusterHold->pid().nameE);
    }
  }
  // The cast relies on set returning an object of the class it was given. If the output id is the
  // input's, img stays valid through imageHold.
  auto& out = static_cast<eim_ByteImage&>(
      dcrE.set(outImageIdE, ebs_classOf<eim_BYTE_IMAGE_ID>()));

  // region treats every type it does not know as the whole image, so unknown values have to be
  // stopped here.
  if (imageSectionTypeE != epi_GRAPH_BOUNDING_BOX &&
      imageSectionTypeE != epi_BOUNDING_BOX &&
      imageSectionTypeE != epi_WHOLE_IMAGE &&
      imageSectionTypeE != epi_POI_BOUNDING_BOX) {
    throw ert_Error("%sunhandled image section type '%s'", kCrpSig,
                    epi_name(imageSectionTypeE));
  }
  // An object 70 pixels wide at a ratio of 0.7 gives a region 100 wide, of which it fills 70
  // percent.
  float enlarge = 1.0f / objectSizeRatioE;
  const ets_FloatRect r = region(img, info, graph, cluster, enlarge);

  const int32 w = widthE;
  const int32 h = heightE;
  ets_FloatRect r2;
  if (cropOnlyE) {
    const ets_Float2DVec c = r.center();
    // Snaps the window's corner to a whole pixel, towards zero: centre 100.5 and width 128 give
    // 36.5, so 36, and the window runs from 36 to 164. The range is checked on the double, before
    // the integer cast.
    const double left = std::trunc(static_cast<double>(c.xE) - 0.5 * w);
    const double top = std::trunc(static_cast<double>(c.yE) - 0.5 * h);
    if (!epi_cnv::inRange(left) || !epi_cnv::inRange(top)) {
      throw ert_Error("%sregion of interest is out of range", kCrpSig);
    }
    const int32 x0 = static_cast<int32>(left);
    const int32 y0 = static_cast<int32>(top);
    // The window has exactly the output's size, so the aspect ratio step below leaves it as it is.
    // The enlargement is not applied in this mode.
    r2 = ets_FloatRect(static_cast<float>(x0), static_cast<float>(y0),
                       static_cast<float>(x0 + w), static_cast<float>(y0 + h));
  } else {
    r2 = r * enlarge;
  }
  // Written as a negation so that a NaN height is caught as well. Both sides are replaced by 10,
  // not just the missing one, and the centre is kept.
  if (!(height(r2) > 0.0f)) {
    ert_warning("epi_CrpRszCnv::inProcess(): height of region of interest is "
                "zero");
    r2 = ets_FloatRect(r2.center(), 10.0f, 10.0f);
  }
  if (!(width(r2) > 0.0f)) {
    ert_warning("epi_CrpRszCnv::inProcess(): width of region of interest is "
                "zero");
    r2 = ets_FloatRect(r2.center(), 10.0f, 10.0f);
  }
  if (lockAspectRatioE) {
    const float rw = width(r2);
    const float rh = height(r2);
    // Compares the ratios by cross multiplication. A 100 x 200 region for a 128 x 128 output gives
    // 25600 > 12800, so the width grows to 200. The shorter side is always the one extended, so
    // nothing already in the region is cut off.
    if (rh * w > rw * h) {
      r2 = ets_FloatRect(r2.center(), rh * w / h, rh);
    } else if (rw * h > rh * w) {
      r2 = ets_FloatRect(r2.center(), rw, rw * h / w);
    }
  }

  // Far-off or undefined regions (from stored settings or metadata) cannot
  // be cut; they are refused before any integer conversion.
  if (!epi_cnv::inRange(r2)) {
    throw ert_Error("%sregion of interest is out of range", kCrpSig);
  }
  const ets_FloatRect imageBox(img.boundingBox());
  // The image's resampling copies the whole section first: a section far
  // beyond any image (from stored settings or metadata) is refused rather
  // than allocated.
  const ets_IntRect section = rounded(r2);
  const int64 sectionPixels =
      int64(section.vecMaxE.xE - section.vecMinE.xE) *
      int64(section.vecMaxE.yE - section.vecMinE.yE);
  if (sectionPixels > epi_cnv::kMaxSectionPixels) {
    throw ert_Error("%sregion of interest of %lld pixels exceeds %lld", kCrpSig,
                    static_cast<long long>(sectionPixels),
                    static_cast<long long>(epi_cnv::kMaxSectionPixels));
  }
  // From here on r2 is the section that rescale reports back, not the one asked for. All the
  // metadata below must use it to line up with the pixels.
  r2 = ets_FloatRect(out.rescale(img, section, w, h));
  const ets_IntRect frame(r2);

  ets_FloatRect visible = imageBox.intersection(r2);
  if (width(visible) > 0.0f && height(visible) > 0.0f) {
    // Moves the visible part from input to crop coordinates. If the frame starts 20 pixels left of
    // the image and the scale is 1, its left edge lands at 20.
    visible.rescale(visible, frame, w, h);
    // Toning down is needed only if at least one side of the crop reaches past the image; a crop
    // wholly inside is left alone.
    if (visible.vecMinE.xE > 0.0f || visible.vecMinE.yE > 0.0f ||
        static_cast<float>(w) > visible.vecMaxE.xE ||
        static_cast<float>(h) > visible.vecMaxE.yE) {
      eim_ToneDownBckSpp().suppress(out, ets_IntPolygon(visible));
    }
  }
  outDCR().set(epi_MAIN_ROI, ets_FloatRectObj(r2));

  if (outImageInfoIdE != epi_UNUSED) {
    auto& outInfo = static_cast<eim_ImageInfo&>(
        dcrE.set(outImageInfoIdE, ebs_classOf<eim_IMAGE_INFO_ID>()));
    // With equal ids this may be the input object itself, which needs no copy. The box and polygon
    // are then moved in place, so the copy has to come first.
    if (&outInfo != &info) outInfo = info;
    outInfo.boundingBoxE.rescale(outInfo.boundingBoxE, frame, w, h);
    outInfo.boundingPolygonE.rescale(ets_FloatPolygon(outInfo.boundingPolygonE),
                                     r2, w, h);
  }
  // The graph is converted whichever region source was used, as long as both ids are set and the
  // input exists.
  if (outGraphIdE != epi_UNUSED && inGraphIdE != epi_UNUSED &&
      !graphHold.isNull()) {
    if (graphHold->pid().idE != egp_SPATIAL_GRAPH_ID) {
      throw ert_Error("input graph '%s' of type '%s' is not a spatial graph",
                      epi_name(inGraphIdE), graphHold->pid().nameE);
    }
    // A copy: the output may be the input's own slot.
    const egp_SpatialGraph source(static_cast<const ebs_Object&>(*graphHold));
    auto& outGraph = static_cast<egp_SpatialGraph&>(
        dcrE.set(outGraphIdE, ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
    outGraph.rescale(source, frame, w, h);
  }
  if (outPoiClusterIdE != epi_UNUSED && inPoiClusterIdE != epi_UNUSED &&
      cluster != nullptr) {
    auto& outCluster = static_cast<ege_Cluster2D&>(
        dcrE.set(outPoiClusterIdE, ebs_classOf<ege_CLUSTER2D_ID>()));
    // The source is read through clusterHold's object, which outlives its slot if the set above
    // replaced it.
    outCluster.rescale(*cluster, r2, static_cast<float>(w),
                       static_cast<float>(h));
  }
}

// The order of these calls is the stored format, in text and binary alike. readData has to follow
// it field for field.
esm_OutStream& epi_CrpRszCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  epi_cnv::putVersion(outA, pid(), kVersion);
  epi_cnv::put(outA, kCrpAction, actionTypeE);
  epi_cnv::put(outA, kCrpSection, imageSectionTypeE);
  epi_cnv::put(outA, kCrpGroup, groupIdMaskE);
  epi_cnv::putLine(outA, kCrpSubBox);
  subBoundingBoxE.writeData(outA);
  if (outA.text()) outA.write("\n");
  epi_cnv::put(outA, kCrpWidth, widthE);
  epi_cnv::put(outA, kCrpHeight, heightE);
  epi_cnv::put(outA, kCrpRatio, objectSizeRatioE);
  epi_cnv::put(outA, kCrpInImage, inImageIdE);
  epi_cnv::put(outA, kCrpInInfo, inImageInfoIdE);
  epi_cnv::put(outA, kCrpInGraph, inGraphIdE);
  epi_cnv::put(outA, kCrpInPoi, inPoiClusterIdE);
  epi_cnv::put(outA, kCrpOutImage, outImageIdE);
  epi_cnv::put(outA, kCrpOutInfo, outImageInfoIdE);
  epi_cnv::put(outA, kCrpOutGraph, outGraphIdE);
  epi_cnv::put(outA, kCrpOutPoi, outPoiClusterIdE);
  epi_cnv::put(outA, kCrpLock, lockAspectRatioE);
  epi_cnv::put(outA, kCrpSrcWidth, srcWidthE);
  epi_cnv::put(outA, kCrpSrcHeight, srcHeightE);
  epi_cnv::put(outA, kCrpCropOnly, cropOnlyE);
  epi_cnv::putEnd(outA, pid());
  return outA;
}

// Reads the fields in writing order and skips those newer than the stored version. A skipped field
// keeps the value the converter already had, so reading old data into a used converter mixes the
// two.
esm_InStream& epi_CrpRszCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  const int32 version = epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, kCrpAction, actionTypeE);
  epi_cnv::get(inA, kCrpSection, imageSectionTypeE);
  epi_cnv::get(inA, kCrpGroup, groupIdMaskE);
  epi_cnv::checkLine(inA, kCrpSubBox);
  subBoundingBoxE.readData(inA);
  epi_cnv::get(inA, kCrpWidth, widthE);
  epi_cnv::get(inA, kCrpHeight, heightE);
  epi_cnv::get(inA, kCrpRatio, objectSizeRatioE);
  epi_cnv::get(inA, kCrpInImage, inImageIdE);
  epi_cnv::get(inA, kCrpInInfo, inImageInfoIdE);
  epi_cnv::get(inA, kCrpInGraph, inGraphIdE);
  if (version >= 202) epi_cnv::get(inA, kCrpInPoi, inPoiClusterIdE);
  epi_cnv::get(inA, kCrpOutImage, outImageIdE);
  epi_cnv::get(inA, kCrpOutInfo, outImageInfoIdE);
  epi_cnv::get(inA, kCrpOutGraph, outGraphIdE);
  if (version >= 202) epi_cnv::get(inA, kCrpOutPoi, outPoiClusterIdE);
  // Data older than 2.01 ends after the output ids, so the end mark must be read here and not
  // after the lock flag.
  if (version < 201) {
    lockAspectRatioE = true;
    epi_cnv::getEnd(inA);
    return inA;
  }
  // This one label is matched with its trailing blanks.
  if (inA.text()) inA.check(kCrpLock);
  inA.read(lockAspectRatioE);
  // The source shares came with 2.03 but sit before the crop flag of 2.02. Data of version 2.02
  // therefore goes straight from the lock flag to the crop flag.
  if (version >= 203) {
    epi_cnv::get(inA, kCrpSrcWidth, srcWidthE);
    epi_cnv::get(inA, kCrpSrcHeight, srcHeightE);
  }
  if (version >= 202) epi_cnv::get(inA, kCrpCropOnly, cropOnlyE);
  epi_cnv::getEnd(inA);
  return inA;
}
