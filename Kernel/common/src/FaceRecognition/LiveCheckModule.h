#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_LIVECHECKMODULE_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_LIVECHECKMODULE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/FaceAlignment.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Tensor/VecArr.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Rates how live a face is over consecutive frames: each frame's face is
// normalised onto the reference graph (rigid-with-mirror fit, radial-basis
// bend, optional equalisation), its unit jet-magnitude vector is mapped by
// the analyzer's maps 0 and 1 into two ring buffers of buf size frames, and
// once they are full the carrier's confidence is the logistic of the
// difference of their spreads (times the fermi factor); earlier frames and
// runs without an analyzer get 0. "reset" restarts the frame count.
//
// Stored form: the module part, short version header 1.01, "ref graph",
// "scale factor", "work width", "hist equalization", "gabor param" (labels
// padded to 20 columns), "analyzer ref = ", "buf size = ", "fermi factor =
// " (1.00 lacks the last, which keeps its value). Reading refuses a buf
// size below 1 and an analyzer that is no object set.
class vfr_LiveCheckModule
    : public ebs_Stored<vfr_LiveCheckModule, vfr_LIVE_CHECK_MODULE_ID, epi_Module> {
 public:
  static const int32 kVersion = 101;

  ebs_ObjectRef refGraphE;  // egp_SpatialGraph in work-image pixels
  float scaleFactorE = 1.0f;
  int32 workWidthE = 128;
  bool histEqualizationE = true;
  egc_GaborParam gaborParamE;
  ebs_ObjectRef analyzerE;  // ebs_ObjectSet: vector maps under ids 0 and 1
  int32 bufSizeE = 10;
  float fermiFactorE = 500.0f;

  vfr_LiveCheckModule() {}
  vfr_LiveCheckModule(const vfr_LiveCheckModule& moduleA);
  explicit vfr_LiveCheckModule(const ebs_Object& objectA);
  ~vfr_LiveCheckModule() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  // The module part and every parameter (references cloned); no state.
  virtual vfr_LiveCheckModule& operator=(const vfr_LiveCheckModule& moduleA);
  void collectivate() override;

  // A run without a reference graph, with a buf size below 1 or with an
  // analyzer that is no object set of two vector maps throws ert_Error;
  // the frame is then not counted.
  void inProcess() const override;
  // The frame count restarts; the buffers keep their contents.
  void reset() const override { frameCounterE = 0; }
  // "reset": reset(), an empty pointer.
  ebs_ObjectPtr execute(const ebs_String& commandA,
                        const ebs_ObjectList& objectListA) override;
  // "reset": reset(), null.
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // Sizes the buffers on the first run (after construction or reading).
  void init() const;
  // The sample total variance of the vectors: the squared distances to
  // their mean, summed and divided by n - 1.
  static float variance(const ets_FloatVecArr& arrA);

  // The frames counted since the last reset.
  int32 frameCounter() const { return frameCounterE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable bool initializedE = false;
  mutable vfr_FaceAlignment alignE;
  mutable ets_FloatVec featureE;
  mutable ets_FloatVecArr bufferE[2];
  mutable int32 frameCounterE = 0;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_LIVECHECKMODULE_H_
