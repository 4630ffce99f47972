// Copying stream headers from a node's inputs to its outputs of the same tag
// and index, for calculators whose outputs carry their inputs' streams.

#ifndef FRAMEWORK_HEADER_UTIL_H_
#define FRAMEWORK_HEADER_UTIL_H_

#include "absl/status/status.h"
#include "framework/input_stream.h"
#include "framework/input_stream_shard.h"
#include "framework/output_stream.h"
#include "framework/output_stream_shard.h"

namespace plenthar {

// Every output that has an input of the same tag and index gets that
// input's header; other inputs and outputs are left alone. Always OK (the
// outputs report their own errors).
absl::Status CopyInputHeadersToOutputs(const InputStreamSet& inputs,
                                       OutputStreamSet* outputs);
absl::Status CopyInputHeadersToOutputs(const InputStreamShardSet& inputs,
                                       OutputStreamShardSet* outputs);

}  // namespace plenthar

#endif  // FRAMEWORK_HEADER_UTIL_H_
