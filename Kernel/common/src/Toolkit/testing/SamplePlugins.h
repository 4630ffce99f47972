#ifndef KERNEL_COMMON_SRC_TOOLKIT_TESTING_SAMPLEPLUGINS_H_
#define KERNEL_COMMON_SRC_TOOLKIT_TESTING_SAMPLEPLUGINS_H_

#include <cstdint>

#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Plugins.h"
#include "Kernel/common/src/Toolkit/testing/SampleTemplate.h"

// The toolkit's hand-made plug-ins over the sample template: a converter
// that keeps the grey image and landmarks of the carrier it is handed and
// fills the sample body, and a relator that compares sample bodies.
namespace vtk_testing {

class SampleConverter : public vtk_ConverterPlugin {
 public:
  void extract(const vtk_DCR& dcrA) override {
    vtk_DCR dcr(dcrA);  // shares the carrier; the image copy is not const
    faceE = sample_template::Face();
    faceE.width = dcr.imageWidth();
    faceE.height = dcr.imageHeight();
    faceE.grey.resize(static_cast<size_t>(faceE.width) * faceE.height);
    dcr.getGrayByteImage(faceE.grey.data(),
                         static_cast<uint32>(faceE.grey.size()));
    for (int32 i = 0; i < dcr.numberOfNodes(); ++i) {
      faceE.landmarks.push_back({dcr.nodeXPosition(i), dcr.nodeYPosition(i)});
    }
  }
  int templateSize() override { return sample_template::kBodySize; }
  // The confidence stored with the template: the landmarks used.
  float fillTemplate(int* id, unsigned char* buffer, int size) override {
    *id = sample_template::kFormatId;
    sample_template::fillBody(faceE, buffer, size);
    return static_cast<float>(faceE.landmarks.size());
  }

  sample_template::Face faceE;
};

class SampleRelator : public vtk_RelatorPlugin {
 public:
  bool isThreadSafe() override { return true; }
  float similarity(int id, const void* body1, int size1, const void* body2,
                   int size2) override {
    return sample_template::similarity(id, body1, size1, body2, size2);
  }
};

}  // namespace vtk_testing

#endif  // KERNEL_COMMON_SRC_TOOLKIT_TESTING_SAMPLEPLUGINS_H_
