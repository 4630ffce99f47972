#ifndef KERNEL_COMMON_SRC_PREIMAGE_JPV_H_
#define KERNEL_COMMON_SRC_PREIMAGE_JPV_H_

#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/PreImage/JpvParam.h"
#include "Kernel/common/src/Runtime/Types.h"

// The block codec of the face crops. A grey image is cut into 8x8 blocks
// (edge pixels replicated past the right and bottom edges), each block
// transformed, its mean predicted from the blocks to the left and above,
// quantised (the non-mean steps coarser outside the central ellipse), and
// stored as two lists, the high and the low bytes of the quantised values in
// zigzag order, each cut after its last byte that is not 0x80. The raw
// stream is w, h (int32) and the blocks in raster order; the compressed
// image is its Huffman stream. A chroma image stores the biased length of
// the U plane's raw stream, that stream and the V plane's, Huffman-coded
// together.
//
// One implementation for the twins of the pre-image and pre-cue modules
// (vpi_Jpv, vpt_Jpv): the codec works on the parameters paramBase() gives.
// Only the parameters persist; the work buffers make one object serve one
// caller at a time. Decoders refuse, with ert_Error and without reading or
// writing outside their buffers, sizes that are negative or that the stream
// cannot hold, block headers outside 128..192 and 64..128, block data past
// the end, and chroma planes of different sizes.
class vpi_JpvBase : public ebs_Object {
 public:
  vpi_JpvBase() {}
  vpi_JpvBase(const vpi_JpvBase&) : ert_RefCounter(), ebs_Object() {}
  vpi_JpvBase& operator=(const vpi_JpvBase&) { return *this; }
  ~vpi_JpvBase() override {}

  virtual const vpi_JpvParamBase& paramBase() const = 0;

  // Raw stream, then Huffman stream.
  void encode(const eim_ByteImage& imageA, ebs_ByteArr& outA) const;
  // The image takes the stored size.
  void decode(const ebs_ByteArr& inA, eim_ByteImage& imageA) const;
  void encode(const eim_UVByteImage& imageA, ebs_ByteArr& outA) const;
  void decode(const ebs_ByteArr& inA, eim_UVByteImage& imageA) const;
  void rawEncode(const eim_ByteImage& imageA, ebs_ByteArr& outA) const;
  void rawDecode(const ebs_ByteArr& inA, eim_ByteImage& imageA) const;

  // Codes block (blockXA, blockYA) of the widthA x heightA image at pixelsA
  // into outA with the extra shift shiftA of the non-mean steps; returns the
  // block's mean coefficient as the decoder rebuilds it. The tables must
  // have been made (rawEncode makes them; prepareTables does too).
  int32 encodeBlock(int32 predictorA, int32 shiftA, const uint8* pixelsA,
                    int32 blockXA, int32 blockYA, int32 widthA, int32 heightA,
                    ebs_ByteArr& outA) const;
  // Decodes the coded block inA into the image; returns its mean.
  int32 decodeBlock(int32 predictorA, int32 shiftA, uint8* pixelsA,
                    int32 blockXA, int32 blockYA, int32 widthA, int32 heightA,
                    const ebs_ByteArr& inA) const;
  // Checks the parameters and makes both tables from them.
  void prepareTables(const char* callerA) const;

 private:
  void rawEncode(const eim_ByteImage& imageA, std::vector<uint8>& outA) const;
  void rawDecode(const uint8* inA, int64 sizeA, eim_ByteImage& imageA,
                 const char* callerA) const;
  // The steps of one shift in zigzag order: the encoder's inverse steps
  // (shifted, the mean's not) and the decoder's steps (clipped to where
  // every non-zero value clips).
  struct ShiftTables {
    int32 inverseE[64];
    int32 stepE[64];
  };
  // From the tables prepareTables made.
  void makeShiftTables(int32 shiftA, ShiftTables& tablesA) const;
  const ShiftTables& shiftTables(int32 shiftA) const {
    return shiftA == 0 ? fineE : coarseE;
  }
  int32 encodeBlock(int32 predictorA, const ShiftTables& tablesA,
                    const uint8* pixelsA, int32 blockXA, int32 blockYA,
                    int32 widthA, int32 heightA, uint8* outA) const;
  int32 decodeBlock(int32 predictorA, const ShiftTables& tablesA,
                    uint8* pixelsA, int32 blockXA, int32 blockYA, int32 widthA,
                    int32 heightA, const uint8* inA, int64 sizeA, int32& usedA,
                    const char* callerA) const;

  // Work fields: never copied, compared or stored.
  mutable ebs_IntArr tblE;
  mutable ebs_IntArr invTblE;
  // Of shift 0 and of out down exp.
  mutable ShiftTables fineE;
  mutable ShiftTables coarseE;
  mutable std::vector<uint8> rawE;
  mutable std::vector<uint8> rawVE;
  mutable ebs_ByteArr bytesE;
  mutable eim_ByteImage planeUE;
  mutable eim_ByteImage planeVE;
};

// The stored codec of one module: IdA its class id, ParamA its parameter
// class. Stored form 1.00: "param = " and the parameter object.
template <uint32 IdA, class ParamA>
class vpi_JpvOf : public ebs_Stored<vpi_JpvOf<IdA, ParamA>, IdA, vpi_JpvBase> {
 public:
  ParamA paramE;

  vpi_JpvOf() {}
  vpi_JpvOf(const vpi_JpvOf&) = default;
  explicit vpi_JpvOf(const ParamA& paramA) : paramE(paramA) {}
  explicit vpi_JpvOf(const ebs_Object& objectA) { *this = objectA; }
  ~vpi_JpvOf() override {}
  using ebs_Stored<vpi_JpvOf<IdA, ParamA>, IdA, vpi_JpvBase>::operator=;
  // The parameters only.
  vpi_JpvOf& operator=(const vpi_JpvOf& codecA) {
    paramE = codecA.paramE;
    return *this;
  }

  const vpi_JpvParamBase& paramBase() const override { return paramE; }
  bool operator==(const ebs_Object& objectA) const override {
    if (objectA.pid().idE != this->pid().idE) return false;
    const vpi_JpvOf* other = dynamic_cast<const vpi_JpvOf*>(&objectA);
    return other != nullptr && other->paramE == paramE;
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), 100, false);
    if (outA.text()) outA.write("param = ");
    paramE.write(outA);
    if (outA.text()) esm_endl(outA);
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    ebs_version(inA, this->pid(), 100, false);
    if (inA.text()) inA.check("param =");
    ParamA param;
    param.read(inA);
    paramE = param;
    return inA;
  }
};

typedef vpi_JpvOf<vpi_JPV_ID, vpi_JpvParam> vpi_Jpv;

#endif  // KERNEL_COMMON_SRC_PREIMAGE_JPV_H_
