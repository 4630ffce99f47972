// A 640 x 480 grey carrier with three landmarks through a converter
// plug-in, Process + Retrieve per frame as a template pipeline runs it:
// through the SDK and toolkit module handles with plug-in objects, and as
// the direct kernel calls the handles stand on (the plug-in module's in and
// out with plain callbacks). Every plug-in does the same small work: it
// reads the image width and the first landmark, then writes a 24-byte body.
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/SdkPlugins/ConverterPluginModule.h"
#include "Kernel/common/src/Toolkit/CarrierQueries.h"
#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/Module.h"
#include "Kernel/common/src/Toolkit/Plugins.h"
#include "benchmark/benchmark.h"
#include "face/sdk/internal/data_carrier.h"
#include "face/sdk/internal/module.h"
#include "face/sdk/internal/plugins.h"
#include "face/sdk/internal/sdk.h"

namespace {

using brambeth_vision_face_sdk::ConverterPlugin;
using brambeth_vision_face_sdk::DataCarrier;
using brambeth_vision_face_sdk::Module;

constexpr int kW = 640, kH = 480, kBody = 24;

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> frame(kW * kH);
  // The cast keeps the low 8 bits, so the pattern wraps: pixel 37 gives 259, stored as 3.
  for (int i = 0; i < kW * kH; ++i) frame[i] = static_cast<uint8_t>(i * 7);
  return frame;
}

// Works on the kernel carrier, which lets the SDK, toolkit and direct runs share one set of
// points, all inside the 640 x 480 frame.
void Landmarks(epi_CommonDCR& dcr) {
  vtk_carrier::setNodePosition(dcr, 0, 280, 200, 0, true);
  vtk_carrier::setNodePosition(dcr, 1, 360, 200, 0, false);
  vtk_carrier::setNodePosition(dcr, 45, 320, 290, 0, false);
}

float Fill(int* id, unsigned char* buffer, int size, int width, float x) {
  *id = 3;
  // Only the low byte of the width is written: 640 & 255 is 128, so all 24 bytes become 128.
  // Returning x, 280 for these landmarks, makes the landmark read count as well.
  std::memset(buffer, width & 255, size);
  return x;
}

// Extract leaves the width and x in members and FillTemplate uses them, so Extract has to run
// first for each carrier.
class SdkLight : public ConverterPlugin {
 public:
  void Extract(DataCarrier* carrier) override {
    int h = 0;
    carrier->ImageSize(1, &width_, &h);
    float y = 0, z = 0;
    carrier->GetNodePosition(0, &x_, &y, &z);
  }
  int TemplateSize() override { return kBody; }
  float FillTemplate(int* id, unsigned char* buffer, int size) override {
    return Fill(id, buffer, size, width_, x_);
  }

 private:
  int width_ = 0;
  float x_ = 0;
};

// Does the same reads as the SDK plug-in through the toolkit's carrier, so a difference in time
// comes from the handles and not from the work.
class VtkLight : public vtk_ConverterPlugin {
 public:
  void extract(const vtk_DCR& dcr) override {
    width_ = dcr.imageWidth();
    float y = 0, z = 0;
    dcr.getNodePosition(0, &x_, &y, &z);
  }
  int templateSize() override { return kBody; }
  float fillTemplate(int* id, unsigned char* buffer, int size) override {
    return Fill(id, buffer, size, width_, x_);
  }

 private:
  int width_ = 0;
  float x_ = 0;
};

// The kernel callbacks' host for the direct calls.
struct Host {
  int width = 0;
  float x = 0;
};

void OnCarrier(void* user, const epi_CommonDCR& dcr) {
  // The user pointer must be the Host given to init, since the cast cannot check it.
  Host& host = *static_cast<Host*>(user);
  host.width = dcr.image(epi_MAIN_BYTE_IMAGE).width();
  float y = 0, z = 0;
  vtk_carrier::nodePosition(vtk_carrier::landmarkGraph(dcr), 0, &host.x, &y,
                            &z);
}

float OnCue(void* user, int32* id, ebs_ByteArr* body) {
  Host& host = *static_cast<Host*>(user);
  // No separate size callback is passed to init, so the body gets its 24 bytes here, before
  // anything is written to it.
  body->size(kBody, false);
  std::memset(body->arrPtrE, 0, kBody);
  return Fill(id, body->arrPtrE, kBody, host.width, host.x);
}

void BM_SdkModuleConverterPlugin(benchmark::State& state) {
  brambeth_vision_face_sdk::InitSdk();
  const std::vector<uint8_t> frame = Frame();
  DataCarrier carrier;
  carrier.PutImage(frame.data(), kW, kH, 1);
  Landmarks(carrier.dcr());
  // Declared before the module, so it is destroyed after it. The module does not own the plug-in
  // and would otherwise hold a pointer to a dead object.
  SdkLight plugin;
  Module module;
  module.SetPlugin(plugin.Plug());
  for (auto _ : state) {
    // Retrieve overwrites the same carrier, so each frame after the first takes the previous
    // output as its input.
    module.Process(&carrier);
    // Keeps the compiler from discarding the result, which nothing else reads.
    benchmark::DoNotOptimize(module.Retrieve(&carrier));
  }
}
BENCHMARK(BM_SdkModuleConverterPlugin);

void BM_ToolkitModuleConverterPlugin(benchmark::State& state) {
  vtk_init();
  const std::vector<uint8_t> frame = Frame();
  vtk_DCR dcr;
  dcr.putImage(frame.data(), kW, kH, vtk_GRAY_BYTE, 0);
  // The points go in once, before the loop, so placing them is not part of the measured time.
  Landmarks(dcr.dcr());
  VtkLight plugin;
  vtk_GeneralModule module;
  module.setPlugin(plugin.plug());
  for (auto _ : state) {
    dcr >> module;
    // The output goes back into the input carrier, as in the SDK loop, which keeps the runs
    // comparable.
    dcr = module.out();
    benchmark::DoNotOptimize(dcr.approved());
  }
}
BENCHMARK(BM_ToolkitModuleConverterPlugin);

void BM_KernelConverterPluginModule(benchmark::State& state) {
  vtk_init();
  const std::vector<uint8_t> frame = Frame();
  vtk_DCR source;
  source.putImage(frame.data(), kW, kH, vtk_GRAY_BYTE, 0);
  Landmarks(source.dcr());
  epi_CommonDCR dcr;
  // Image and landmarks are prepared through the toolkit carrier, but the loop below handles only
  // the kernel carrier, so no handle is timed.
  dcr = source.dcr();
  Host host;
  vcv_ConverterPluginModule module;
  // The host's address is handed over here, so the host must outlive the calls in the loop. The
  // carrier callback fills it and the cue callback reads it.
  module.init(&host, OnCarrier, OnCue);
  for (auto _ : state) {
    module.in(dcr);
    dcr = module.out();
    benchmark::DoNotOptimize(dcr.ready());
  }
}
BENCHMARK(BM_KernelConverterPluginModule);

}  // namespace
