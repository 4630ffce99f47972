#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_RECORDINGFEATURE_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_RECORDINGFEATURE_H_

#include <cstdio>
#include <string>

#include "Kernel/common/src/LocalFeature/Feature.h"

// A cascade for tests that records what is done to it: a log of the calls
// ("mirror 0;roll 90;active 3;reset;specs;"), its specs and active stages.
// It evaluates every patch as passed with its active stage count.
class vlf_RecordingFeature : public vlf_Feature {
 public:
  vlf_Specs specsE;
  int32 stagesE = 10;
  int32 activeE = 10;
  std::string logE;

  int32 stages() const override { return stagesE; }
  int32 activeStages() const override { return activeE; }
  const vlf_Specs& specs() const override { return specsE; }
  void specs(const vlf_Specs& specsA) override {
    specsE = specsA;
    logE += "specs;";
  }
  void activeStages(int32 stagesA) override {
    activeE = stagesA;
    logE += "active " + std::to_string(stagesA) + ";";
  }
  void resetActiveStages() override {
    activeE = stagesE;
    logE += "reset;";
  }
  float activity(const vlf_Patch&) const override {
    return static_cast<float>(activeE);
  }
  int32 evaluate(const vlf_Patch&, vlf_Opinion& opinionA) const override {
    opinionA.stageE += static_cast<uint32>(activeE);
    opinionA.stagesE += static_cast<uint32>(activeE);
    return 0;
  }
  using vlf_Feature::evaluate;
  void roll(float angleA) override {
    specsE.rotate(angleA);
    logE += "roll " + number(angleA) + ";";
  }
  // "%g" of an angle: any float, none converted to an integer.
  static std::string number(float angleA) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(angleA));
    return text;
  }
  void mirror(float angleA) override {
    specsE.mirror(angleA);
    logE += "mirror " + number(angleA) + ";";
  }
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_RECORDINGFEATURE_H_
