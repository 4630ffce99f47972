// Structural UTF-8 validation of 1 MiB of text, ASCII and mixed; lowering
// 1 MiB of mostly ASCII text.

#include <string>

#include "benchmark/benchmark.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

std::string MakeText(bool mixed) {
  // Mixed: Latin with accents, Cyrillic, CJK and an emoji per line.
  const std::string line =
      mixed ? "Gr\xC3\xBC\xC3\x9F" "e, \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
              "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80 and some plain words.\n"
            : "The quick brown fox jumps over the lazy dog, 0123456789.\n";
  std::string text;
  while (text.size() < (1 << 20)) text += line;
  text.resize(1 << 20);
  // Never end inside a character.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
  return text;
}

void BM_SpnStructurallyValid(benchmark::State& state) {
  const std::string text = MakeText(state.range(0) != 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(UTF8SpnStructurallyValid(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetLabel(state.range(0) ? "mixed" : "ascii");
}
BENCHMARK(BM_SpnStructurallyValid)->Arg(0)->Arg(1);

void BM_ToLower(benchmark::State& state) {
  // Mostly ASCII with capitals, an accented word now and then.
  std::string text;
  const std::string line = "The Quick Brown Fox Jumps Over The LAZY DOG near \xC3\x89" "COLE.\n";
  while (text.size() + line.size() <= (1 << 20)) text += line;
  for (auto _ : state) {
    benchmark::DoNotOptimize(UniLib::ToLower(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ToLower);

}  // namespace
