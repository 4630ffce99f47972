/*
 * Holds a coded face crop and unpacks its luminance, chroma or landmark graph each time one is
 * asked for, keeping no decoded copy. Storing and reading share one field list for the text and
 * the binary form, the binary one wrapped in a checksummed block. The stored size is measured by a
 * trial write, so update() has to run after the last change to the other fields.
 */
#include "Kernel/common/src/PreCue/JpvPreCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/PreCue/Functions.h"
#include "Kernel/common/src/PreImage/Checksummed.h"
#include "Kernel/common/src/PreImage/ChromaDecode.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/OutMemStream.h"

// Assignment through a base reference works when the object is a vpt_JpvPreCue; otherwise
// cannotConvert ends the call, so no return follows it.
eim_PreImage& vpt_JpvPreCue::operator=(const eim_PreImage& preImageA) {
  if (const vpt_JpvPreCue* other = as<vpt_JpvPreCue>(preImageA, vpt_JPV_PRE_CUE_ID)) {
    return operator=(*other);
  }
  cannotConvert(preImageA);
}

evc_PreCue& vpt_JpvPreCue::operator=(const evc_PreCue& preCueA) {
  if (const vpt_JpvPreCue* other = as<vpt_JpvPreCue>(preCueA, vpt_JPV_PRE_CUE_ID)) {
    return operator=(*other);
  }
  cannotConvert(preCueA);
}

// The copy constructor and readData also go through this list. A new field has to be added here
// too, or copies and objects read from a stream lose it.
vpt_JpvPreCue& vpt_JpvPreCue::operator=(const vpt_JpvPreCue& preCueA) {
  if (this == &preCueA) return *this;
  idE = preCueA.idE;
  widthE = preCueA.widthE;
  heightE = preCueA.heightE;
  binarySizeE = preCueA.binarySizeE;
  yDataE = preCueA.yDataE;
  uvDataE = preCueA.uvDataE;
  graphDataE = preCueA.graphDataE;
  uvScaleE = preCueA.uvScaleE;
  yParamE = preCueA.yParamE;
  uvParamE = preCueA.uvParamE;
  return *this;
}

void vpt_JpvPreCue::getByteImage(eim_ByteImage& imageA) const {
  // The codec is built from the stored parameters because they are the ones the crop was coded
  // with, after any contrast adaptation.
  vpt_Jpv codec(yParamE);
  codec.decode(yDataE, imageA);
}

void vpt_JpvPreCue::getUVByteImage(eim_UVByteImage& imageA) const {
  // The crop size goes along with uv scale because the chroma was stored reduced and has to come
  // back at the size of the luminance.
  vpi_decodeChroma<vpt_Jpv>(
      uvParamE, uvDataE, uvScaleE, widthE, heightE, false,
      "void vpt_JpvPreCue::getUVByteImage( eim_UVByteImage& imageA ) const",
      imageA);
}

void vpt_JpvPreCue::getGraph(egp_SpatialGraph& graphA) const {
  graphA = vpt_graphDecode(graphDataE);
}

void vpt_JpvPreCue::update() {
  // The size is itself one of the written fields. Clearing it first makes a repeated call write
  // the same bytes and so measure the same size.
  binarySizeE = 0;
  esm_OutMemStream out(esm_IO_BINARY);
  write(out);
  binarySizeE = static_cast<int32>(out.size());
}

// The order of the fields is part of the stored form and has to match readFields.
void vpt_JpvPreCue::writeFields(esm_OutStream& outA) const {
  esm_writeAligned(outA, "id =          ", idE);
  esm_writeAligned(outA, "width =       ", widthE);
  esm_writeAligned(outA, "height =      ", heightE);
  esm_writeAligned(outA, "binary size = ", binarySizeE);
  esm_writeAligned(outA, "y data =      ", yDataE);
  esm_writeAligned(outA, "uv data =     ", uvDataE);
  esm_writeAligned(outA, "graph data =  ", graphDataE);
  esm_writeAligned(outA, "uv scale =    ", uvScaleE);
  esm_writeAligned(outA, "y param =     ", yParamE);
  esm_writeAligned(outA, "uv param =    ", uvParamE);
}

void vpt_JpvPreCue::readFields(esm_InStream& inA) {
  esm_readField(inA, "id", idE);
  esm_readField(inA, "width", widthE);
  esm_readField(inA, "height", heightE);
  esm_readField(inA, "binary size", binarySizeE);
  esm_readField(inA, "y data", yDataE);
  esm_readField(inA, "uv data", uvDataE);
  esm_readField(inA, "graph data", graphDataE);
  esm_readField(inA, "uv scale", uvScaleE);
  esm_readField(inA, "y param", yParamE);
  esm_readField(inA, "uv param", uvParamE);
}

esm_OutStream& vpt_JpvPreCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  if (outA.text()) {
    writeFields(outA);
    return outA;
  }
  vpi_writeChecksummed(outA, [&](esm_OutStream& blockA) { writeFields(blockA); });
  return outA;
}

esm_InStream& vpt_JpvPreCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  // Fields are read into a separate object and assigned at the end, so an exception on damaged
  // input leaves this one as it was.
  vpt_JpvPreCue fresh;
  if (inA.text()) {
    fresh.readFields(inA);
  } else {
    vpi_readChecksummed(inA,
                        "esm_InStream& vpt_JpvPreCue::read( esm_InStream& inA )",
                        [&](esm_InStream& blockA) { fresh.readFields(blockA); });
  }
  *this = fresh;
  return inA;
}
