#ifndef KERNEL_COMMON_SRC_NEURALNET_NETFEATURE_H_
#define KERNEL_COMMON_SRC_NEURALNET_NETFEATURE_H_

#include <algorithm>
#include <string>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/ImageSize.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

// The confidence a stage adds for the margin d of its running activity over
// its threshold, when the margin is not clipped at 0: d + 1 above the
// threshold, 1 / (1 - d) at or below it (both 1 at d = 0, always positive),
// formed in double and rounded to float. The network tracers share it.
inline float vin_confidenceGain(float dA) {
  const double d = dA;
  return static_cast<float>(d > 0.0 ? d + 1.0 : 1.0 / (1.0 - d));
}

// One network as one stage of a patch cascade: the patch's grey values are
// cut into a network image (Self::createImage), the network's activity times
// "factor" is added to the opinion, and the stage rejects when the sum does
// not exceed "rej thr". Self is the float or the 8-bit feature, NetT its
// network base (vin_Net or vin_Int8Net) and ImageT that network's image.
//
// Sound bounds the cascades do not give: activity and evaluate refuse a
// network of the other kind, one without output and a patch image smaller
// than the network's input window (the network would read past it);
// checkIntegrity names the first defect of the model.
//
// Stored form, short version header 1.00: a keyed block of "patch width",
// "patch height", "ground variance", "min variance", "specs" (full form),
// "factor", "rej thr", "normalize variance", "net" (reference), "classic
// confidence" (labels padded to 21). Reading fills copies and changes the
// feature only when the whole form was read (Self::adoptNet may still
// refuse or convert the network it read).
template <class Self, uint32 IdA, class NetT, class ImageT, uint32 NetIdA>
class vin_NetFeature : public ebs_Stored<Self, IdA, vlf_Feature> {
 public:
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  float groundVarianceE = 0.0f;
  float minVarianceE = 0.0f;
  vlf_Specs specsE;
  float factorE = 1.0f;
  float rejThrE = 0.0f;
  bool normalizeVarianceE = false;
  ebs_ObjectRef netE;
  bool classicConfidenceE = true;

  using ebs_Stored<Self, IdA, vlf_Feature>::operator=;
  vlf_Feature& operator=(const vlf_Feature& featureA) override {
    this->operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return vlf_Feature::operator==(objectA);
  }
  void free() override { netE.free(); }

  int32 stages() const override { return 1; }
  int32 activeStages() const override { return 1; }
  const vlf_Specs& specs() const override { return specsE; }
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  void specs(const vlf_Specs& specsA) override { specsE = specsA; }
  using vlf_Feature::activeStages;

  void checkIntegrity() const override {
    const std::string sig = signature("void ", "::checkIntegrity() const");
    if (netE.empty()) throw ert_Error("%s:\nnetwork is missing", sig.c_str());
    const NetT* net = typedNet();
    if (net == nullptr) {
      throw ert_Error("%s:\nincorrect network (%s); %s expected.", sig.c_str(),
                      netE.get()->pid().nameE, ebs_classOf<NetIdA>().nameE);
    }
    const vin_ImageSize& f = net->fArea();
    if (f.wE != patchWidthE || f.hE != patchHeightE) {
      throw ert_Error("%s:\nnetwork front area (%ix%i) differs from patch size (%ix%i).",
                      sig.c_str(), f.wE, f.hE, patchWidthE, patchHeightE);
    }
    if (!hasOutput(*net)) throw ert_Error("%s:\nnetwork has no output", sig.c_str());
  }

  float activity(const vlf_Patch& patchA) const override {
    if (netE.empty()) return 0.0f;
    const std::string sig = signature("float ", "::activity( const vlf_Patch& patchA ) const");
    if (patchA.widthE != patchWidthE || patchA.heightE != patchHeightE) {
      throw ert_Error("%s:\npatch size mismatch", sig.c_str());
    }
    return run(sig, patchA);
  }

  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override {
    if (netE.empty()) {
      opinionA.statusE = 0;
      return 0;
    }
    // The network runs before the opinion changes: its errors leave it.
    const float a = run(signature("int32 ", "::evaluate( const vlf_Patch& patchA, vlf_Opinion& "
                                            "opinionA ) const"),
                        patchA);
    opinionA.stageE += 1;
    opinionA.stagesE += 1;
    opinionA.activityE += a;
    const float d = opinionA.activityE - rejThrE;
    opinionA.statusE = d > 0.0f ? 0 : -1;
    opinionA.confidenceE += classicConfidenceE ? std::max(0.0f, d) : vin_confidenceGain(d);
    return opinionA.statusE;
  }
  using vlf_Feature::evaluate;

  void roll(float) override { notImplemented("::roll( float angleA )"); }
  void mirror(float) override { notImplemented("::mirror( float angleA )"); }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), 100, true);
    esm_beginKeyedBlock(outA);
    esm_writeAligned(outA, "patch width =        ", patchWidthE);
    esm_writeAligned(outA, "patch height =       ", patchHeightE);
    esm_writeAligned(outA, "ground variance =    ", groundVarianceE);
    esm_writeAligned(outA, "min variance =       ", minVarianceE);
    esm_writeAligned(outA, "specs =              ", specsE);
    esm_writeAligned(outA, "factor =             ", factorE);
    esm_writeAligned(outA, "rej thr =            ", rejThrE);
    esm_writeAligned(outA, "normalize variance = ", normalizeVarianceE);
    esm_writeAligned(outA, "net =                ", netE);
    esm_writeAligned(outA, "classic confidence = ", classicConfidenceE);
    return esm_endKeyedBlock(outA);
  }

  esm_InStream& readData(esm_InStream& inA) {
    ebs_version(inA, this->pid(), 100, true);
    Self read(this->self());
    esm_readKeyedBlock(
        inA, {esm_key("patch width", read.patchWidthE), esm_key("patch height", read.patchHeightE),
              esm_key("ground variance", read.groundVarianceE),
              esm_key("min variance", read.minVarianceE), esm_key("specs", read.specsE),
              esm_key("factor", read.factorE), esm_key("rej thr", read.rejThrE),
              esm_key("normalize variance", read.normalizeVarianceE), esm_key("net", read.netE),
              esm_key("classic confidence", read.classicConfidenceE)});
    read.adoptNet();
    this->self() = read;
    return inA;
  }

 protected:
  // Every field; the network is cloned.
  void assignFields(const vin_NetFeature& featureA) {
    patchWidthE = featureA.patchWidthE;
    patchHeightE = featureA.patchHeightE;
    groundVarianceE = featureA.groundVarianceE;
    minVarianceE = featureA.minVarianceE;
    specsE = featureA.specsE;
    factorE = featureA.factorE;
    rejThrE = featureA.rejThrE;
    normalizeVarianceE = featureA.normalizeVarianceE;
    netE = featureA.netE;
    classicConfidenceE = featureA.classicConfidenceE;
  }

  // What a read network becomes (the float feature keeps it).
  void adoptNet() {}

  // "<kindA><class><restA>", the class being Self's.
  static std::string signature(const char* kindA, const char* restA) {
    return std::string(kindA) + ebs_classOf<IdA>().nameE + restA;
  }

  // The held network when it is of this feature's kind, else null.
  const NetT* typedNet() const {
    const ebs_Object* held = netE.get();
    return held != nullptr && held->is(NetIdA) ? dynamic_cast<const NetT*>(held) : nullptr;
  }

  static bool hasOutput(const NetT& netA) {
    const vin_ImageSize& r = netA.rArea();
    return r.wE > 0 && r.hE > 0;
  }

  // factor times the network's activity on the patch's image.
  float run(const std::string& sigA, const vlf_Patch& patchA) const {
    const NetT* net = typedNet();
    if (net == nullptr) {
      throw ert_Error("%s:\nincorrect network (%s); %s expected.", sigA.c_str(),
                      netE.get()->pid().nameE, ebs_classOf<NetIdA>().nameE);
    }
    if (!hasOutput(*net)) throw ert_Error("%s:\nnetwork has no output", sigA.c_str());
    const vin_ImageSize& f = net->fArea();
    if (f.wE > patchA.widthE || f.hE > patchA.heightE) {
      throw ert_Error("%s:\npatch (%ix%i) smaller than the network input (%ix%i)", sigA.c_str(),
                      patchA.widthE, patchA.heightE, f.wE, f.hE);
    }
    ImageT image;
    this->self().createImage(patchA, image);
    return net->activity(image) * factorE;
  }

  // A patch the cut can read: pixels, non-negative sides, rows at least a
  // width apart.
  static void checkPatch(const char* sigA, const vlf_Patch& patchA) {
    if (patchA.widthE < 0 || patchA.heightE < 0 ||
        (patchA.widthE > 0 && patchA.heightE > 0 &&
         (patchA.pixelsE == nullptr || patchA.imgWidthE < patchA.widthE))) {
      throw ert_Error("%s:\npatch (%ix%i, row stride %i) has no pixels to read", sigA,
                      patchA.widthE, patchA.heightE, patchA.imgWidthE);
    }
  }

 private:
  [[noreturn]] void notImplemented(const char* restA) const {
    throw ert_Error("%s:\nFunction is not implemented", signature("void ", restA).c_str());
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_NETFEATURE_H_
