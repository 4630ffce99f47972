// libFuzzer target: reads one object of any class of the neural-net table
// from arbitrary bytes, as text and as a binary stream. Errors are
// expected; crashes, hangs and leaks are not. An object that reads is
// written in binary, read back and written again (both writes must agree).
// Nets of moderate size that read are recalled (outputs in (0, 1)), taught
// one step, painted, and converted to and from the fast form, whose recall
// must agree with the perceptron's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Net/FastMlpNet.h"
#include "Kernel/common/src/Net/MlpNet.h"
#include "Kernel/common/src/Net/TrainParam.h"

namespace {

const int64 kMaxWork = 1 << 16;

// The weights a recall of the net would build or touch.
int64 work(const enn_MlpNet& netA) {
  int64 total = 0;
  for (int32 i = 0; i < netA.layerCount(); ++i) {
    total += static_cast<int64>(netA[i].inNodes() + 1) * netA[i].outNodes();
  }
  return total;
}

void checkOutputs(const ebs_FloatArr& outA) {
  for (int32 i = 0; i < outA.size(); ++i) {
    if (!(outA.arrPtrE[i] > 0.0f && outA.arrPtrE[i] < 1.0f)) std::abort();
  }
}

void exercise(enn_MlpNet& netA) {
  if (netA.layerCount() == 0 || netA.inNodes() < 1 ||
      netA.inNodes() > kMaxWork || work(netA) > kMaxWork) {
    return;
  }
  ebs_FloatArr in;
  in.size(netA.inNodes(), false);
  for (int32 i = 0; i < in.size(); ++i) in.arrPtrE[i] = 0.25f * (i % 7) - 0.5f;
  kernel_testing::RecordingGraphics graphics(64, 64);
  try {
    checkOutputs(netA.recall(in));
    netA.paint(graphics, 0, 0);
    if (netA.layerCount() == 2 && netA[0].built() && netA[1].built()) {
      enn_FastMlpNet fast(netA);
      const ebs_FloatArr& slow = netA.recall(in);
      const ebs_FloatArr& quick = fast.recall(in);
      if (slow.size() != quick.size()) std::abort();
      for (int32 i = 0; i < slow.size(); ++i) {
        if (std::fabs(slow.arrPtrE[i] - quick.arrPtrE[i]) > 1e-3f) std::abort();
      }
      enn_MlpNet back(fast);
      fast.paint(graphics, 0, 0);
    }
    ebs_FloatArr ref;
    ref.size(netA.outNodes(), false);
    ref.init(0.5f);
    netA.learn(in, ref, enn_MlpLearnParam(0.1f, 0.01f, 0.5f));
  } catch (const ert_Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  enn_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (object.isNull()) continue;
      if (auto* net = dynamic_cast<enn_MlpNet*>(object.ptr())) exercise(*net);
      if (auto* fast = dynamic_cast<enn_FastMlpNet*>(object.ptr())) {
        if (fast->inNodes() <= kMaxWork) {
          ebs_FloatArr in;
          in.size(fast->inNodes(), false);
          in.init(0.5f);
          checkOutputs(fast->recall(in));
        }
      }
      if (auto* param = dynamic_cast<enn_TrainParam*>(object.ptr())) {
        param->terminate(1, 0.5f, 1);
      }
    } catch (const ert_Error&) {
    }
  }
  // The same bytes as a fast net, which also takes a stored perceptron.
  try {
    static const uint8_t kEmpty = 0;
    esm_InMemStream in(sizeA > 0 ? dataA : &kEmpty, static_cast<int64>(sizeA),
                       esm_IO_DETECT);
    enn_FastMlpNet fast;
    fast.read(in);
  } catch (const ert_Error&) {
  }
  return 0;
}
