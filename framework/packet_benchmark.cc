// Costs of the operations that every packet on a stream goes through.

#include <utility>

#include "benchmark/benchmark.h"
#include "framework/packet.h"
#include "framework/timestamp.h"

namespace plenthar {
namespace {

void BM_CopyPacket(benchmark::State& state) {
  const Packet packet = MakePacket<int>(1).At(Timestamp(1));
  for (auto _ : state) {
    // The copy shares the payload, so a round pays for the verbose-level check, one reference
    // count increment and the decrement when the copy dies.
    Packet copy = packet;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyPacket);

void BM_AtOnTemporary(benchmark::State& state) {
  Packet packet = MakePacket<int>(1);
  int64_t t = 0;
  for (auto _ : state) {
    // The cast to an rvalue picks the overload of At() that moves the payload. The result is
    // assigned back, so the next round again starts with a packet that owns it.
    packet = std::move(packet).At(Timestamp(++t));
    benchmark::DoNotOptimize(packet);
  }
}
BENCHMARK(BM_AtOnTemporary);

void BM_AtOnKeptPacket(benchmark::State& state) {
  const Packet packet = MakePacket<int>(1);
  int64_t t = 0;
  for (auto _ : state) {
    // The source is const and stays in use, so At() has to share the payload and touch its
    // reference count.
    Packet moved = packet.At(Timestamp(++t));
    benchmark::DoNotOptimize(moved);
  }
}
BENCHMARK(BM_AtOnKeptPacket);

void BM_Get(benchmark::State& state) {
  const Packet packet = MakePacket<int>(7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(packet.Get<int>());
  }
}
BENCHMARK(BM_Get);

void BM_TimestampAdd(benchmark::State& state) {
  Timestamp t(0);
  for (auto _ : state) {
    t += TimestampDiff(3);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_TimestampAdd);

}  // namespace
}  // namespace plenthar
