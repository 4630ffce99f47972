#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_DATACHANNEL_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_DATACHANNEL_H_

#include <vector>

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/processing_modules/Module.h"

// A bounded first-in, first-out queue of carriers between a producer and a
// consumer. in() appends a copy of the carrier while there is room (a full
// queue drops it); out() hands the oldest one on, ready, or a not-ready
// carrier when the queue is empty. The slots are made once, when the maximum
// length is set: one more than the maximum, so that a full queue and an
// empty one differ.
//
// With suppress copy set a buffered carrier is not copied: it shares the
// caller's entry set, so what the caller changes in its carrier afterwards
// shows in the buffered one.
//
// Stored form after the module header: "max buffer size = ", "buffer size =
// " and "suppress copy = " (binary: int32, int32, bool), then the buffered
// carriers, oldest first. Reading pushes them through in(), so the module's
// input rules apply to them.
class epi_DataChannel
    : public ebs_Stored<epi_DataChannel, epi_DATA_CHANNEL_ID, epi_Module> {
 public:
  // Largest maximum a stream may ask for: reading makes that many slots.
  static constexpr int32 kMaxStoredBufferSize = 1 << 16;

  bool suppressCopyE = false;

  // No slots: the queue is empty and full at once and buffers nothing.
  epi_DataChannel();
  explicit epi_DataChannel(int32 sizeA);
  epi_DataChannel(const epi_DataChannel& channelA);
  explicit epi_DataChannel(const ebs_Object& objectA);
  ~epi_DataChannel() override {}

  // The other's maximum and a copy of each buffered carrier pushed through
  // in(), then the module part; suppress copy is not taken over.
  epi_DataChannel& operator=(const epi_DataChannel& channelA);
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  // No slots left, suppress copy cleared.
  void free() override;

  epi_CommonDCR& outDCR() const override { return outE; }
  void inProcess() const override;
  void outProcess() const override;
  // A carrier is buffered.
  explicit operator bool() const override { return !bufferEmpty(); }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_CONTAINER; }

  virtual int32 versionNr() const { return 104; }
  virtual int32 maxBufferSize() const;
  virtual int32 bufferSize() const;
  virtual bool bufferFull() const { return bufferSize() == maxBufferSize(); }
  virtual bool bufferEmpty() const { return bufferSize() == 0; }
  // A new maximum empties the queue; the same one keeps it. Negative sizes
  // throw and change nothing.
  virtual void maxBufferSize(int32 sizeA);
  // Drops every buffered carrier.
  virtual void clear() { readE = writeE; }

  // The buffered carrier of position indexA (0 the oldest), sharing its
  // entries.
  epi_CommonDCR operator[](int32 indexA) const;

 private:
  int32 slot(int32 positionA) const {
    return (readE + positionA) % static_cast<int32>(slotsE.size());
  }

  mutable std::vector<epi_CommonDCR> slotsE;
  mutable int32 readE = 0;
  mutable int32 writeE = 0;
  mutable epi_CommonDCR outE;
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_DATACHANNEL_H_
