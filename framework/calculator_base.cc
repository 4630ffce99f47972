/*
 * Finds the default source order by scanning the output shards, lowering the result from
 * Timestamp::Max() whenever a smaller bound appears.
 */
#include "framework/calculator_base.h"

namespace plenthar {

Timestamp CalculatorBase::SourceProcessOrder(const CalculatorContext* cc) const {
  Timestamp result = Timestamp::Max();
  const OutputStreamShardSet& outputs = cc->Outputs();
  for (CollectionItemId id = outputs.BeginId(); id < outputs.EndId(); ++id) {
    const Timestamp bound = outputs.Get(id).NextTimestampBound();
    if (bound < result) result = bound;
  }
  return result;
}

}  // namespace plenthar
