// Reads one object of any registered class, with the operator table
// registered, as text and as binary; vector maps read map a vector of up to
// 12 values taken from the input (expansions of it stay small), and one of
// 64 (an 8 x 8 image); scalar operators map a few values; graph operators
// and spatial maps map a small graph; image vector maps map a 32 x 32 byte
// image and a smaller one.
#include <cstddef>
#include <cstdint>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Graphs/GraphOperator.h"
#include "Kernel/common/src/Graphs/SpatialMap.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageVecMap.h"
#include "Kernel/common/src/NumericOperator/Fourier32ImgVecMap.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vop_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (auto* map = dynamic_cast<ets_VectorMap*>(object.ptr())) {
        ets_FloatVec in;
        for (size_t i = 0; i < sizeA && i < 12; ++i) in.add(float(dataA[i]) - 100.0f);
        ets_FloatVec out;
        map->map(in, out);
        // Again in place, unless the first result is large (expansions grow
        // fast; a cubic one of 1140 values is a gigabyte).
        if (out.size() <= 64) map->map(out, out);
        if (sizeA > 0) {
          ets_FloatVec square;
          for (size_t i = 0; i < 64; ++i) square.add(float(dataA[i % sizeA]));
          map->map(square, out);
        }
      }
      if (auto* op = dynamic_cast<ets_ScalarOperator*>(object.ptr())) {
        for (float x : {0.0f, 1.5f, -3.0f}) op->map(x);
      }
      egp_SpatialGraph graph;
      for (int32 i = 0; i < 6; ++i) {
        graph.addNode();
        graph.id(i, i);
        graph.position(i, ets_Float3DVec(float(i * 7 % 5), float(i * 3 % 4), float(i)));
      }
      egp_SpatialGraph mapped;
      if (auto* op = dynamic_cast<egp_GraphOperator*>(object.ptr())) op->map(graph, mapped);
      if (auto* map = dynamic_cast<egp_SpatialMap*>(object.ptr())) map->map(graph, mapped);
      if (auto* map = dynamic_cast<eim_ImageVecMap*>(object.ptr())) {
        eim_ByteImage image;
        image.size(32, 32);
        for (int32 i = 0; i < 1024; ++i) image.arrPtrE[i] = sizeA > 0 ? dataA[size_t(i) % sizeA] : 0;
        ets_FloatVec out;
        map->map(image, out);
        if (auto* fourier = dynamic_cast<vop_Fourier32ImgVecMap*>(map)) {
          fourier->fastMap(image, out);
        }
        image.size(16, 8);
        map->map(image, out);
      }
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
