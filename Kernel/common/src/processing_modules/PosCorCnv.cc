/*
 * Takes an image, its info and a face graph from the data carrier, removes the tilt found in the
 * graph and stores the three results in the output slots. inProcess checks the inputs and output
 * ids, holds the inputs while it makes the outputs, and last derives the info's shape data from
 * the finished graph. By default inputs and outputs are the same slots, so the step has to work in
 * place. writeData and readData store the six ids in one fixed order.
 */
#include "Kernel/common/src/processing_modules/PosCorCnv.h"

#include <cmath>

#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kPosSig[] = "void epi_PosCorCnv::inProcess() const: ";

// writeData and readData share these labels, so changing one, spaces included, changes the stored
// text form.
const char kPosInImage[] = "in image id =           ";
const char kPosInInfo[] = "in image info id =      ";
const char kPosInGraph[] = "in spatial graph id =   ";
const char kPosOutImage[] = "out image id =          ";
const char kPosOutInfo[] = "out image info id =     ";
const char kPosOutGraph[] = "out spatial graph id =  ";

}  // namespace

epi_PosCorCnv::epi_PosCorCnv()
    : inImageIdE(epi_MAIN_BYTE_IMAGE),
      inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      inSpatialGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outImageIdE(epi_MAIN_BYTE_IMAGE),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outSpatialGraphIdE(epi_MAIN_SPATIAL_GRAPH) {
  processApprovedOnlyE = false;
}

epi_PosCorCnv& epi_PosCorCnv::operator=(const epi_PosCorCnv& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  inImageIdE = cnvA.inImageIdE;
  inImageInfoIdE = cnvA.inImageInfoIdE;
  inSpatialGraphIdE = cnvA.inSpatialGraphIdE;
  outImageIdE = cnvA.outImageIdE;
  outImageInfoIdE = cnvA.outImageInfoIdE;
  outSpatialGraphIdE = cnvA.outSpatialGraphIdE;
  return *this;
}

void epi_PosCorCnv::inProcess() const {
  const struct {
    uint32 id;
    const char* what;
  } inputs[] = {{inImageIdE, "input image"},
                {inImageInfoIdE, "input image info"},
                {inSpatialGraphIdE, "input graph"}};
  // Checked in this order: with several inputs absent, the message names the image before the info
  // and the info before the graph.
  for (const auto& input : inputs) {
    if (!dcrE.contains(input.id)) {
      throw ert_Error("%s%s '%s' not found in data carrier", kPosSig,
                      input.what, epi_name(static_cast<epi_DCRID>(input.id)));
    }
  }
  // Three outputs, three slots: making one must not release another.
  if (outImageIdE == outImageInfoIdE || outImageIdE == outSpatialGraphIdE ||
      outImageInfoIdE == outSpatialGraphIdE) {
    throw ert_Error("%sthe three output ids must differ", kPosSig);
  }
  // The inputs are held while the output slots, which may share their ids,
  // replace them.
  const ebs_ObjectPtr imageHold =
      dcrE.entries().objectPtr(static_cast<int32>(inImageIdE));
  const ebs_ObjectPtr infoHold =
      dcrE.entries().objectPtr(static_cast<int32>(inImageInfoIdE));
  const ebs_ObjectPtr graphHold =
      dcrE.entries().objectPtr(static_cast<int32>(inSpatialGraphIdE));
  const eim_Image& img = dcrE.image(inImageIdE);
  const eim_ImageInfo& inInfo = dcrE.imageInfo(inImageInfoIdE);
  const egp_SpatialGraph& inGraph = dcrE.spatialGraph(inSpatialGraphIdE);
  auto& out = static_cast<eim_ByteImage&>(
      dcrE.set(outImageIdE, ebs_classOf<eim_BYTE_IMAGE_ID>()));
  auto& outInfo = static_cast<eim_ImageInfo&>(
      dcrE.set(outImageInfoIdE, ebs_classOf<eim_IMAGE_INFO_ID>()));
  auto& outGraph = static_cast<egp_SpatialGraph&>(
      dcrE.set(outSpatialGraphIdE, ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
  // The address tests here and below allow for an output that is the input object itself. The
  // whole info is copied first, because its shape fields are replaced at the end.
  if (&outInfo != &inInfo) outInfo = inInfo;

  const ebs_BitField all(0xFFFFFFFFu);
  const ets_Float3DVec mean = inGraph.center(all);
  // Halves round up: 20.5 becomes 21 and -0.6 becomes -1. The range is tested while the values are
  // still doubles, so the casts to int32 below see just coordinates inside the image.
  const double cx = std::floor(static_cast<double>(mean.xE) + 0.5);
  const double cy = std::floor(static_cast<double>(mean.yE) + 0.5);
  const float slant = egp_slant(inGraph);
  // The upper ends are exclusive: at width 64 a centre that rounds to 64 is already outside.
  const bool inside = cx >= 0 && cx < img.width() && cy >= 0 && cy < img.height();
  if (std::fabs(slant) >= 1e-20f && inside) {
    const ets_Int2DVec centre(static_cast<int32>(cx), static_cast<int32>(cy));
    out.rotate(img, slant, centre);
    // The pivot is the rounded centre and not the mean, so that the graph turns about the same
    // pixel as the image. With the exact mean the two would drift apart by up to half a pixel's
    // offset.
    const ets_Float3DVec pivot(static_cast<float>(cx), static_cast<float>(cy),
                               mean.zE);
    if (&outGraph != &inGraph) outGraph = inGraph;
    outGraph.rotateZ(-slant, pivot, all);
  } else {
    if (&out != &img) out = img;
    if (&outGraph != &inGraph) outGraph = inGraph;
  }
  // Read from the output graph after either branch, so box, polygon and axes belong to the graph
  // that is stored.
  outInfo.boundingBoxE = outGraph.boundingBoxXY(all);
  outInfo.boundingPolygonE = outGraph.boundingPolygonXY();
  outInfo.principalMatE = outGraph.principalMatE;
}

esm_OutStream& epi_PosCorCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  epi_cnv::putVersion(outA, pid(), kVersion);
  epi_cnv::put(outA, kPosInImage, inImageIdE);
  epi_cnv::put(outA, kPosInInfo, inImageInfoIdE);
  epi_cnv::put(outA, kPosInGraph, inSpatialGraphIdE);
  epi_cnv::put(outA, kPosOutImage, outImageIdE);
  epi_cnv::put(outA, kPosOutInfo, outImageInfoIdE);
  epi_cnv::put(outA, kPosOutGraph, outSpatialGraphIdE);
  epi_cnv::putEnd(outA, pid());
  return outA;
}

// The calls must keep the order of writeData. The version number is read, but no field depends on
// it.
esm_InStream& epi_PosCorCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, kPosInImage, inImageIdE);
  epi_cnv::get(inA, kPosInInfo, inImageInfoIdE);
  epi_cnv::get(inA, kPosInGraph, inSpatialGraphIdE);
  epi_cnv::get(inA, kPosOutImage, outImageIdE);
  epi_cnv::get(inA, kPosOutInfo, outImageInfoIdE);
  epi_cnv::get(inA, kPosOutGraph, outSpatialGraphIdE);
  epi_cnv::getEnd(inA);
  return inA;
}
