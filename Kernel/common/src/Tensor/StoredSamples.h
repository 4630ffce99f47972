#ifndef KERNEL_COMMON_SRC_TENSOR_STOREDSAMPLES_H_
#define KERNEL_COMMON_SRC_TENSOR_STOREDSAMPLES_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/Tensor/Vec.h"

// The stored forms the kernel's files hold: one default instance of every
// creatable class of the Basic and Tensor tables, and a few filled objects of
// the array, value and collection families, each written as text and as
// binary. The fixture directory beside this file holds what they wrote when
// it was made (Kernel_common_src_Tensor_write_stored_forms writes it anew);
// the stored-forms test compares every byte with it.
namespace kernel_testing {

struct StoredSample {
  std::string name;  // file stem: the class name, "-filled" for the filled
  ebs_ObjectPtr object;
};

// A pointer that becomes the only holder of an object just made with new.
inline ebs_ObjectPtr adopted(ebs_Object* freshA) {
  ebs_ObjectPtr held;
  held.adopt(freshA);
  return held;
}

inline void addCreatable(std::vector<StoredSample>& samplesA,
                         const ebs_ClassId* tableA, int32 sizeA) {
  for (int32 row = 0; row < sizeA; ++row) {
    ebs_Object* made = nullptr;
    try {
      made = tableA[row].create();
    } catch (const ert_Error&) {
      continue;  // a row the module does not create
    }
    samplesA.push_back({tableA[row].nameE, adopted(made)});
  }
}

inline std::vector<StoredSample> storedSamples() {
  ets_init();
  std::vector<StoredSample> samples;
  addCreatable(samples, ebs_classIdArrG, ebs_numberOfClasses());
  addCreatable(samples, ets_classIdArrG, ets_numberOfClasses());

  auto filled = [&](const char* nameA, ebs_Object* objectA) {
    samples.push_back({std::string(nameA) + "-filled", adopted(objectA)});
  };
  auto* ints = new ebs_IntArr();
  ints->add(3).add(-1).add(7);
  filled("ebs_IntArr", ints);
  auto* floats = new ebs_FloatArr();
  floats->add(1.5f).add(-0.25f).add(1e-7f);
  filled("ebs_FloatArr", floats);
  auto* bools = new ebs_BoolArr();
  bools->add(true).add(false);
  filled("ebs_BoolArr", bools);
  auto* bytes = new ebs_ByteArr();
  bytes->add(0).add(200);
  filled("ebs_ByteArr", bytes);
  auto* strings = new ebs_StringArr();
  strings->add(ebs_String("one")).add(ebs_String("two words"));
  filled("ebs_StringArr", strings);
  filled("ebs_IntObj", new ebs_IntObj(-42));
  filled("ebs_StringObj", new ebs_StringObj(ebs_String("a value")));
  auto* objects = new ebs_ObjectArr();
  objects->add(ebs_IntObj(5));
  objects->add(*floats);
  filled("ebs_ObjectArr", objects);
  auto* vec = new ets_FloatVec();
  vec->add(1.0f).add(2.0f).add(-3.5f);
  filled("ets_FloatVec", vec);
  auto* points = new ets_Float2DVecArr();
  points->size(2, false);
  (*points)[0] = ets_Float2DVec(1.0f, 2.0f);
  (*points)[1] = ets_Float2DVec(-0.5f, 4.0f);
  filled("ets_Float2DVecArr", points);
  auto* maps = new ets_VectorMapArr();
  ebs_ObjectArr chain;
  chain.add(ets_Normalizer());
  maps->mapArrRefE = chain;
  filled("ets_VectorMapArr", maps);
  return samples;
}

// What objectA writes to a stream of kindA.
inline std::string storedBytes(const ebs_Object& objectA, esm_IOType kindA) {
  ByteOutStream out(kindA);
  objectA.write(out);
  return out.bytes();
}

}  // namespace kernel_testing

#endif  // KERNEL_COMMON_SRC_TENSOR_STOREDSAMPLES_H_
