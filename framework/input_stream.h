// InputStream: what a calculator reads of one input stream during one
// invocation. The runtime's shards implement it; calculators of the legacy
// interface reach their inputs through an InputStreamSet of pointers to it.

#ifndef FRAMEWORK_INPUT_STREAM_H_
#define FRAMEWORK_INPUT_STREAM_H_

#include "framework/collection.h"
#include "framework/packet.h"

namespace plenthar {

class InputStream {
 public:
  InputStream() = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The packet of the current invocation, or an empty packet.
  virtual const Packet& Value() const = 0;
  virtual Packet& Value() = 0;
  // Whether the stream has ended.
  virtual bool IsDone() const = 0;

  virtual ~InputStream() = default;

  // The payload of the current packet; dies as Packet::Get does when the
  // packet is empty or holds another type.
  template <typename T>
  const T& Get() const {
    return Value().Get<T>();
  }

  const Packet& Header() const { return header_; }

 protected:
  // Set when the stream is connected to its node.
  Packet header_;
};

using InputStreamSet =
    internal::Collection<InputStream, internal::CollectionStorage::kByPointer>;

}  // namespace plenthar

#endif  // FRAMEWORK_INPUT_STREAM_H_
