// The writing end of a graph input stream: the application adds packets to
// its shard on its own thread, and the stream's manager hands them to every
// input stream fed by it.

#ifndef FRAMEWORK_GRAPH_INPUT_STREAM_H_
#define FRAMEWORK_GRAPH_INPUT_STREAM_H_

#include <functional>

#include "absl/status/status.h"
#include "framework/output_stream_manager.h"
#include "framework/output_stream_shard.h"
#include "framework/packet.h"

namespace plenthar {
namespace internal {

class GraphInputStream {
 public:
  // `manager` is the graph's manager of the stream and outlives this.
  explicit GraphInputStream(OutputStreamManager* manager);
  GraphInputStream(const GraphInputStream&) = delete;
  GraphInputStream& operator=(const GraphInputStream&) = delete;

  void PrepareForRun(std::function<void(absl::Status)> error_callback);

  // Propagates the header (an empty packet says none will come) and locks
  // the stream's intro data.
  void SetHeader(const Packet& header);

  // Checks fail through the stream's error callback and drop the packet.
  void AddPacket(const Packet& packet) { shard_.AddPacket(packet); }
  void AddPacket(Packet&& packet) { shard_.AddPacket(std::move(packet)); }

  // Hands the added packets on, with the bound one past the newest.
  void PropagateUpdatesToMirrors();

  // Hands on what is still queued, then closes the stream.
  void Close();

  // The limit of every input stream fed by this stream.
  void SetMaxQueueSize(int max_queue_size);

  bool IsClosed() const { return output_manager_->IsClosed(); }
  const std::string& Name() const { return output_manager_->Name(); }

 private:
  OutputStreamManager* const output_manager_;
  OutputStreamShard shard_;
};

}  // namespace internal
}  // namespace plenthar

#endif  // FRAMEWORK_GRAPH_INPUT_STREAM_H_
