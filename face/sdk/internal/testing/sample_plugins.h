// The face SDK's hand-made plug-ins over the sample template (eight grey
// samples right of each of the first three landmarks): a converter that
// keeps the grey image and landmarks of the carrier it is handed and fills
// the sample body, and a relator that compares sample bodies. Together they
// run image -> template -> score without any model file:
//
//   InitSdk();
//   DataCarrier carrier;  carrier.PutImage(pixels, w, h, 1);
//   carrier.SetNodePosition(0, 10, 12, 0, true);  ...
//   SampleConverter converter;  Module module;
//   module.SetPlugin(converter.Plug());
//   module.Process(&carrier);  module.Retrieve(&carrier);
//   carrier.GetTemplate(...);
//   SampleRelator sample;  Relator relator;
//   relator.SetPlugin(sample.Plug());  relator.Compare(t1, t2);

#ifndef FACE_SDK_INTERNAL_TESTING_SAMPLE_PLUGINS_H_
#define FACE_SDK_INTERNAL_TESTING_SAMPLE_PLUGINS_H_

#include "Kernel/common/src/Toolkit/testing/SampleTemplate.h"
#include "face/sdk/internal/data_carrier.h"
#include "face/sdk/internal/plugins.h"

namespace brambeth_vision_face_sdk {
namespace examples {

class SampleConverter : public ConverterPlugin {
 public:
  void Extract(DataCarrier* carrier) override {
    face_ = sample_template::Face();
    const int bytes = carrier->ImageSize(1, &face_.width, &face_.height);
    face_.grey.resize(bytes);
    carrier->GetImage(1, &face_.width, &face_.height, face_.grey.data(),
                      bytes);
    for (int i = 0; i < carrier->NumberOfNodes(); ++i) {
      float x = 0, y = 0, z = 0;
      carrier->GetNodePosition(carrier->NodeID(i), &x, &y, &z);
      face_.landmarks.push_back({x, y});
    }
  }
  int TemplateSize() override { return sample_template::kBodySize; }
  // The confidence stored with the template: the landmarks used.
  float FillTemplate(int* id, unsigned char* buffer, int size) override {
    *id = sample_template::kFormatId;
    sample_template::fillBody(face_, buffer, size);
    return static_cast<float>(face_.landmarks.size());
  }

 private:
  sample_template::Face face_;
};

class SampleRelator : public RelatorPlugin {
 public:
  bool IsThreadSafe() override { return true; }
  float Similarity(int id, const void* body1, int size1, const void* body2,
                   int size2) override {
    return sample_template::similarity(id, body1, size1, body2, size2);
  }
};

}  // namespace examples
}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_TESTING_SAMPLE_PLUGINS_H_
