// Reads one object of any registered class, with the colour detector's
// table and the fake feature registered, as text and as binary. Channel
// arrays read are initialised over the whole roll range and run over a
// small patch; three-channel images read build their integral patch and are
// resampled from a small frame; angle maps read must map odd; staged
// features read are evaluated over a patch of their size, then turned and
// mirrored every way and evaluated again, sequences too; detectors read
// (small patch, few scales and tiles) scan a small picture of a bright
// square and build the graph of what they report.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/ColorDetector/AngleMap.h"
#include "Kernel/common/src/ColorDetector/ChannelArr.h"
#include "Kernel/common/src/ColorDetector/Image3C.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/PrecisionDetector.h"
#include "Kernel/common/src/ColorDetector/QuadFeature.h"
#include "Kernel/common/src/ColorDetector/RectFeature.h"
#include "Kernel/common/src/ColorDetector/Sequence.h"
#include "Kernel/common/src/ColorDetector/WaveFeature.h"
#include "Kernel/common/src/ColorDetector/testing/Cascades.h"
#include "Kernel/common/src/ColorDetector/testing/FakeFeatures.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"

namespace {

class Sink : public vcf_FeedReceiver {
 public:
  void feed(const vcf_Patch&, const vcf_Opinion&, const vcf_Specs&,
            int32) const override {}
};

void runChannel(const vcf_ChannelArr& arrA) {
  if (arrA.featureList().size() > 16) return;
  const int32 w = arrA.patchWidth(), h = arrA.patchHeight();
  if (w < 1 || h < 1 || w > 64 || h > 64) return;
  arrA.init(-180, 360, w, h);
  if (arrA.activeCount() > 8 * arrA.featureList().size()) std::abort();
  vcf_Image3C image;
  image.size(w, h);
  for (int32 i = 0; i < image.dataE.size(); ++i) image.dataE[i] = uint8(i * 7);
  vcf_Patch patch;
  vcf_PatchBuf buf;
  image.getPatch(patch, buf);
  arrA.quickEvaluate(patch, 0.5f);
  arrA.evaluate(patch, Sink());
  arrA.associate(arrA);
  arrA.assocEvaluate(patch, Sink());
}

void runImage(const vcf_Image3C& imageA) {
  if ((int64(imageA.widthE) + 1) * (int64(imageA.heightE) + 1) > 8192) return;
  vcf_Patch patch;
  vcf_PatchBuf buf;
  imageA.getPatch(patch, buf);
  if (imageA.widthE > 0 && imageA.heightE > 0) patch.explicitInvDev(0);
  eim_SegmLCByteImage frame(9, 7, 0, false);
  frame.init(100, ebs_UVByte(90, 160));
  vcf_Image3C tile;
  ebs_IntArr rows;
  const float scale = 0.25f + (imageA.widthE % 16) * 0.25f;
  tile.create(frame, 0, 0, 0, ets_IntRect(-3, -2, 12, 9), scale, vcf_YUV0,
              0.5f, rows);
}

// A feature read has passed its integrity checks, so it must evaluate over
// a patch of its own size, before and after every turn, without reading
// outside the tables.
void runFeature(vcf_Feature& featureA) {
  if (featureA.atoms() > 256) return;
  for (float turn : {0.0f, 90.0f, -90.0f, 180.0f, 270.0f, -1.0f, -2.0f}) {
    if (turn == -1.0f) {
      featureA.mirror(0);
    } else if (turn == -2.0f) {
      featureA.mirror(90);
    } else {
      featureA.roll(turn);
    }
    featureA.checkIntegrity();
    const int32 w = featureA.patchWidth(), h = featureA.patchHeight();
    if (w < 1 || h < 1 || w > 255 || h > 255) return;
    vcf_Image3C image;
    image.size(w, h);
    for (int32 i = 0; i < image.dataE.size(); ++i) {
      image.dataE[i] = uint8(i * 13 + i / 7);
    }
    vcf_Patch patch;
    vcf_PatchBuf buf;
    image.getPatch(patch, buf);
    vcf_Opinion opinion;
    featureA.evaluate(patch, opinion);
    featureA.evaluate(patch);
    featureA.evaluate(patch, 0.01f);
    featureA.activity(patch);
  }
}

// Whatever the model says, a scan reads only inside its tiles and ends;
// the bounds keep one run short.
void runDetector(const vcf_PrecisionDetector& detectorA) {
  const int32 w = detectorA.patchWidth(), h = detectorA.patchHeight();
  if (w < 1 || h < 1 || w > 32 || h > 32) return;
  if (!(detectorA.scaleStepE >= 1.2f) || detectorA.splitSizeE < 8 ||
      detectorA.splitSizeE > 64 || std::abs(detectorA.downscaleExpE) > 8 ||
      std::abs(detectorA.borderWidthE) > 8 ||
      std::abs(detectorA.borderHeightE) > 8 ||
      detectorA.preChannelsE.featureList().size() > 4 ||
      detectorA.mainChannelsE.featureList().size() > 4) {
    return;
  }
  const eim_SegmLCByteImage image =
      e15_squareImage(48, 40, {ets_IntRect(10, 8, 26, 24)});
  vde_DetInfoArr found;
  detectorA.addBlindRegion(ets_IntRect(30, 0, 40, 10));
  const int32 n = detectorA.process(image, ets_IntRect(4, 4, 44, 36), found);
  if (n < 1 || n != found.size()) std::abort();
  if (!detectorA.refGraphE.empty()) {
    egp_SpatialGraph graph;
    detectorA.createGraph(found[0], graph);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  e15_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* arr = dynamic_cast<vcf_ChannelArr*>(object.ptr())) {
        runChannel(*arr);
      }
      if (auto* image = dynamic_cast<vcf_Image3C*>(object.ptr())) {
        runImage(*image);
      }
      if (auto* feature = dynamic_cast<vcf_Feature*>(object.ptr())) {
        if (dynamic_cast<vcf_RectFeature*>(feature) != nullptr ||
            dynamic_cast<vcf_QuadFeature*>(feature) != nullptr ||
            dynamic_cast<vcf_WaveFeature*>(feature) != nullptr ||
            dynamic_cast<vcf_Sequence*>(feature) != nullptr) {
          runFeature(*feature);
        }
      }
      if (auto* detector = dynamic_cast<vcf_PrecisionDetector*>(object.ptr())) {
        runDetector(*detector);
      }
      if (auto* map = dynamic_cast<vcf_AngleMap*>(object.ptr())) {
        // The map is odd in its argument whatever the anchors map to.
        for (float angle : {-89.0f, -30.0f, 0.0f, 45.0f, 89.5f}) {
          const float mapped = map->map(angle);
          const float mirrored = map->map(-angle);
          if (angle != 0 && !std::isnan(mapped) && mapped != -mirrored) {
            std::abort();
          }
        }
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
