// OutputStream: what a calculator writes to one output stream during one
// invocation. The runtime's shards implement it; calculators of the legacy
// interface reach their outputs through an OutputStreamSet of pointers to it.

#ifndef FRAMEWORK_OUTPUT_STREAM_H_
#define FRAMEWORK_OUTPUT_STREAM_H_

#include <string>

#include "framework/collection.h"
#include "framework/packet.h"
#include "framework/timestamp.h"

namespace plenthar {

class OutputStream {
 public:
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  virtual const std::string& Name() const = 0;
  virtual void AddPacket(const Packet& packet) = 0;
  virtual void AddPacket(Packet&& packet) = 0;
  virtual void SetNextTimestampBound(Timestamp timestamp) = 0;
  virtual Timestamp NextTimestampBound() const = 0;
  virtual void Close() = 0;
  virtual bool IsClosed() const = 0;
  virtual void SetOffset(TimestampDiff offset) = 0;
  virtual bool OffsetEnabled() const = 0;
  virtual TimestampDiff Offset() const = 0;
  virtual void SetHeader(const Packet& header) = 0;
  virtual const Packet& Header() const = 0;

  virtual ~OutputStream() = default;
};

using OutputStreamSet =
    internal::Collection<OutputStream, internal::CollectionStorage::kByPointer>;

}  // namespace plenthar

#endif  // FRAMEWORK_OUTPUT_STREAM_H_
