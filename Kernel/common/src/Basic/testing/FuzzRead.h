#ifndef KERNEL_COMMON_SRC_BASIC_TESTING_FUZZREAD_H_
#define KERNEL_COMMON_SRC_BASIC_TESTING_FUZZREAD_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Stream/InMemStream.h"

namespace kernel_testing {

// The object-reading step of the kernel's read fuzzers: one object of any
// registered class read from the bytes as a stream of the given kind (null
// when the stream holds none; a refused read throws ert_Error). An object
// that reads is written in binary, read back into a new object of its class
// and written again: the two writes differ only through a fault, and the
// process aborts then.
inline ebs_ObjectPtr readRewritten(const uint8_t* dataA, size_t sizeA,
                                   esm_IOType kindA) {
  static const uint8_t kEmpty = 0;
  esm_InMemStream in(sizeA > 0 ? dataA : &kEmpty, static_cast<int64>(sizeA),
                     kindA);
  ebs_ObjectPtr object;
  object.load(in);
  if (object.isNull()) return object;
  ebs_ByteArr first;
  object->write(first, esm_IO_BINARY);
  ebs_ObjectPtr back;
  back.create(object->pid());
  back->read(first, esm_IO_BINARY);
  ebs_ByteArr second;
  back->write(second, esm_IO_BINARY);
  if (!(first == second)) std::abort();
  return object;
}

}  // namespace kernel_testing

#endif  // KERNEL_COMMON_SRC_BASIC_TESTING_FUZZREAD_H_
