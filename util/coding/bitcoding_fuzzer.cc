// Fuzz target for the bit stream reader: arbitrary bytes read as a stream
// of bit fields, unary and gamma codes chosen by a small program; every
// value read is written again and the written stream reads back the same.
//
// Input layout: byte 0 the program length n (mod 33), n program bytes (each
// picks bits/unary/gamma by its value mod 3, and a field width from 0 to 64
// by its upper 6 bits), then the
// stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "util/coding/bitcoding.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Item {
  int kind;   // 0 bits, 1 unary, 2 gamma
  int width;  // bits only
  uint64_t value;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t program_length = data[0] % 33;
  if (size < 1 + program_length) return 0;
  const uint8_t* program = data + 1;
  const size_t stream_size = size - 1 - program_length;
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<uint8_t[]> stream(new uint8_t[stream_size]);
  if (stream_size > 0) std::memcpy(stream.get(), program + program_length, stream_size);

  std::vector<Item> items;
  util::BitDecoder decoder(stream.get(), stream_size);
  bool ok = true;
  // The program repeats until the stream ends.
  for (size_t step = 0; ok && program_length > 0 && step < 4096; ++step) {
    const uint8_t op = program[step % program_length];
    Item item{op % 3, (op >> 2) * 65 / 64, 0};
    if (item.kind == 0) {
      ok = decoder.GetBits(item.width, &item.value);
      if (ok && item.width < 64) Check(item.value >> item.width == 0);
    } else if (item.kind == 1) {
      uint32_t n = 0;
      ok = decoder.GetUnary(&n);
      if (ok) Check(n >= 1);
      item.value = n;
    } else {
      uint32_t v = 0;
      ok = decoder.GetGamma(&v);
      if (ok) Check(v >= 1);
      item.value = v;
    }
    if (ok) items.push_back(item);
  }

  util::BitEncoder encoder;
  for (const Item& item : items) {
    if (item.kind == 0) {
      encoder.PutBitsInternal(item.value, item.width);
    } else if (item.kind == 1) {
      encoder.PutUnary(static_cast<uint32_t>(item.value));
    } else {
      encoder.PutGamma(static_cast<uint32_t>(item.value));
    }
  }
  const int64_t bits = encoder.Bits();
  Check(bits <= 8 * static_cast<int64_t>(stream_size));
  encoder.Flush(false);
  const util::Encoder& written = encoder.encoder();
  Check(static_cast<int64_t>(written.length()) == (bits + 7) / 8);
  util::BitDecoder again(written.base(), written.length());
  for (const Item& item : items) {
    uint64_t value = 0;
    uint32_t small = 0;
    if (item.kind == 0) {
      Check(again.GetBits(item.width, &value) && value == item.value);
    } else if (item.kind == 1) {
      Check(again.GetUnary(&small) && small == item.value);
    } else {
      Check(again.GetGamma(&small) && small == item.value);
    }
  }
  return 0;
}
