#ifndef KERNEL_COMMON_SRC_STREAM_TESTING_BYTESTREAMS_H_
#define KERNEL_COMMON_SRC_STREAM_TESTING_BYTESTREAMS_H_

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// In-memory kernel streams over a std::string, for tests of the stream layers
// and of the classes that read and write themselves.
namespace kernel_testing {

class ByteInStream : public esm_InStream {
 public:
  // fileA, when given, is reported as the stream's file name (it is not
  // opened); it takes part in kind recognition and parse errors.
  explicit ByteInStream(std::string bytesA, esm_IOType kindA = esm_IO_ASCII,
                        const char* fileA = nullptr)
      : bytesE(std::move(bytesA)),
        fileE(fileA != nullptr ? fileA : ""),
        hasFileE(fileA != nullptr) {
    esm_InStream::open(kindA);
  }

  bool _eof() const override { return positionE >= size(); }
  uint8 _get() override {
    return positionE < size() ? static_cast<uint8>(bytesE[positionE++]) : 0;
  }
  uint8 _peek() override {
    return positionE < size() ? static_cast<uint8>(bytesE[positionE]) : 0;
  }
  void _putBack(uint8) override {
    if (positionE > 0) --positionE;
  }
  int64 _read(void* bufA, int64 sizeA) override {
    int64 n = _peek(bufA, sizeA);
    positionE += n;
    return n;
  }
  int64 _peek(void* bufA, int64 sizeA) override {
    int64 n = std::max<int64>(0, std::min<int64>(sizeA, size() - positionE));
    if (n > 0) std::memcpy(bufA, bytesE.data() + positionE, n);
    return n;
  }
  bool open() const override { return true; }
  const char* file() const override {
    return hasFileE ? fileE.c_str() : nullptr;
  }
  int64 seekg(int64 indexA, int32 seekTypeA) override {
    int64 base = seekTypeA == 2 ? size() : seekTypeA == 1 ? positionE : 0;
    positionE = std::max<int64>(0, base + indexA);
    return positionE;
  }
  int64 tellg() override { return positionE; }

  // The bytes not read yet.
  std::string rest() const {
    return positionE < size() ? bytesE.substr(positionE) : std::string();
  }

 private:
  int64 size() const { return static_cast<int64>(bytesE.size()); }

  std::string bytesE;
  std::string fileE;
  bool hasFileE;
  int64 positionE = 0;
};

class ByteOutStream : public esm_OutStream {
 public:
  // capacityA < 0: unlimited; otherwise bytes beyond it are refused.
  explicit ByteOutStream(esm_IOType kindA = esm_IO_ASCII,
                         int64 capacityA = -1)
      : capacityE(capacityA) {
    esm_OutStream::open(kindA);
  }

  bool _put(uint8 byteA) override {
    if (capacityE >= 0 && static_cast<int64>(bytesE.size()) >= capacityE) {
      return false;
    }
    bytesE += static_cast<char>(byteA);
    return true;
  }
  void sync() override { ++syncsE; }
  bool open() const override { return true; }
  int64 seekp(int64, int32) override { return tellp(); }
  int64 tellp() override { return static_cast<int64>(bytesE.size()); }

  const std::string& bytes() const { return bytesE; }
  int syncs() const { return syncsE; }

 private:
  std::string bytesE;
  int64 capacityE;
  int syncsE = 0;
};

}  // namespace kernel_testing

#endif  // KERNEL_COMMON_SRC_STREAM_TESTING_BYTESTREAMS_H_
