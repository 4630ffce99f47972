/*
 * Copies stream headers through one template that serves both the stream sets and the shard sets,
 * pairing entries by tag and index.
 */
#include "framework/header_util.h"

#include <string>
#include <utility>

namespace plenthar {
namespace {

template <typename InputSet, typename OutputSet>
absl::Status CopyHeaders(const InputSet& inputs, OutputSet* outputs) {
  for (CollectionItemId id = inputs.BeginId(); id < inputs.EndId(); ++id) {
    const std::pair<std::string, int> tag_index = inputs.TagAndIndexFromId(id);
    // Each set numbers its own entries, so an input id means nothing in outputs; GetId gives an
    // invalid id when no output matches.
    const CollectionItemId output_id =
        outputs->GetId(tag_index.first, tag_index.second);
    if (output_id.IsValid()) {
      outputs->Get(output_id).SetHeader(inputs.Get(id).Header());
    }
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status CopyInputHeadersToOutputs(const InputStreamSet& inputs,
                                       OutputStreamSet* outputs) {
  return CopyHeaders(inputs, outputs);
}

absl::Status CopyInputHeadersToOutputs(const InputStreamShardSet& inputs,
                                       OutputStreamShardSet* outputs) {
  return CopyHeaders(inputs, outputs);
}

}  // namespace plenthar
