/*
 * Turns symbol frequencies into length-limited code lengths and moves them between memory, stored
 * blocks and encoder tables. Create scales the counts and retries TryBuild until the lengths fit.
 * The lengths are the whole state of a code: Save writes them, Restore rebuilds a code from them,
 * and InitializeEncoder derives the code bits from them alone. The order in which it hands out
 * code values is therefore part of the stored format.
 */
#include "util/coding/huffman.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>

#include "base/logging.h"
#include "util/coding/bitcoding.h"

namespace util {

namespace {

constexpr uint32_t kMagicNumber = 0x7AF663FB;
// A table entry depends on this limit: up to 27 code bits sit below bit 27, and the length fits
// the five bits above.
constexpr int kMaxLength = 27;

// The 16 smallest primes above 2^16.
constexpr uint32_t kPrimes[16] = {65537, 65539, 65543, 65551, 65557, 65563,
                                  65579, 65581, 65587, 65599, 65609, 65617,
                                  65629, 65633, 65647, 65651};

// Each statement group changes one word by the other two and can be undone, so no state is lost.
// The result reaches stored checksums, which fixes the shifts and their order.
void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

struct Group {
  int id;
  int64_t count;
  std::vector<int> members;
};

// One try at building lengths from counts; false when a length would pass
// max_length.
bool TryBuild(const std::vector<int64_t>& counts, int max_length,
              std::vector<int>* lengths) {
  const int n = static_cast<int>(counts.size());
  // Create reuses one vector for its tries, so a failed try's partial lengths are wiped here.
  lengths->assign(n, 0);
  if (n == 0) return true;
  if (n == 1) {
    (*lengths)[0] = 1;
    return true;
  }
  std::vector<Group> groups(n);
  // Smallest count first, then smallest id; ids are unique, so equal counts still give one fixed
  // result.
  auto later = [&groups](int x, int y) {
    if (groups[x].count != groups[y].count) return groups[x].count > groups[y].count;
    return groups[x].id > groups[y].id;
  };
  std::priority_queue<int, std::vector<int>, decltype(later)> queue(later);
  for (int i = 0; i < n; ++i) {
    groups[i] = {i, counts[i], {i}};
    queue.push(i);
  }
  while (queue.size() > 1) {
    const int a = queue.top();
    queue.pop();
    const int b = queue.top();
    queue.pop();
    Group& ga = groups[a];
    Group& gb = groups[b];
    gb.members.insert(gb.members.end(), ga.members.begin(), ga.members.end());
    // The extra 1 favors shallow groups: two counts of 1 merge to 3 and wait behind a plain 2.
    // Both groups are off the queue here; changing a queued count would break the heap order.
    gb.count += ga.count + 1;
    for (int m : gb.members) {
      if (++(*lengths)[m] > max_length) return false;
    }
    ga.members.clear();
    queue.push(b);
  }
  return true;
}

}  // namespace

// Folds up to six byte pairs into h, then Mix stirs h into m and c, and c starts the next 12
// bytes. An empty string returns the seed.
uint32_t Hash32StringWithSeed(const char* s, size_t len, uint32_t seed) {
  uint32_t c = seed;
  uint32_t m = 0x12F905FF;
  size_t pair = 0;
  for (size_t start = 0; start < len; start += 12) {
    const size_t end = std::min(len, start + 12);
    uint32_t h = c;
    for (size_t i = start; i < end; i += 2) {
      const uint32_t x = static_cast<uint8_t>(s[i]);
      const uint32_t y = i + 1 < end ? static_cast<uint8_t>(s[i + 1]) : 0;
      const size_t k = pair++ % 16;
      h = (h * kPrimes[k]) ^ ((y * 256 + x) * kPrimes[(k + 8) % 16]);
    }
    Mix(h, m, c);
  }
  return c;
}

uint32_t HashTo32(const char* s, size_t len) {
  const uint32_t h = Hash32StringWithSeed(s, len, 314159265);
  return h == 0xFFFFFFFFu ? 0xFFFFFFFEu : h;
}

void TableEncoder::SetTable(int n, const uint32_t* table) {
  n_ = n;
  table_.reset(table);
}

HuffmanCode* HuffmanCode::Create(const int* freqs, int N, int max_length) {
  CHECK(N >= 0);
  CHECK(max_length <= 27);
  CHECK((unsigned int)N <= (1u<<max_length));
  std::vector<int64_t> counts(N);
  std::vector<int> lengths;
  int shift_amount = 0;
  // Each round shifts the original counts one bit further, with a floor of 1 so that unused
  // symbols get a code too. Counts 1000000, 1, 1, 1 with limit 2 first fit at shift 18, where the
  // large one is 3.
  for (; shift_amount < 32; ++shift_amount) {
    for (int i = 0; i < N; ++i) {
      counts[i] = std::max<int64_t>(static_cast<int64_t>(freqs[i]) >> shift_amount, 1);
    }
    if (TryBuild(counts, max_length, &lengths)) break;
  }
  CHECK(shift_amount < 32);
  return new HuffmanCode(std::move(lengths));
}

HuffmanCode* HuffmanCode::CreateFromFreqCountPairs(const int* pairs, int num_pairs,
                                                   int num_symbols, int max_length) {
  std::vector<int> freqs(num_symbols > 0 ? num_symbols : 0, 0);
  for (int i = 0; i < num_pairs; ++i) {
    const int symbol = pairs[2 * i];
    CHECK(symbol >= 0);
    CHECK(symbol < num_symbols);
    // A symbol named twice keeps its last frequency.
    freqs[symbol] = pairs[2 * i + 1];
  }
  return Create(freqs.data(), num_symbols, max_length);
}

void HuffmanCode::Save(std::vector<char>* out) const {
  const int n = num_symbols();
  const size_t max_bytes = static_cast<size_t>(n) + 12;
  // The put calls check no bounds, so the block gets its full size first: 12 bytes hold magic,
  // count and checksum.
  std::vector<char> block(max_bytes);
  Encoder e(block.data(), block.size());
  e.put32(kMagicNumber);
  e.put32(static_cast<uint32_t>(n));
  for (int len : lengths_) e.put8(static_cast<uint8_t>(len));
  // Hashes bytes already written to the block, so it must come after the lengths.
  e.put32(HashTo32(block.data(), 8 + static_cast<size_t>(n)));
  CHECK(e.length() == max_bytes);
  out->insert(out->end(), block.begin(), block.end());
}

HuffmanCode* HuffmanCode::Restore(const char* buf, int len, int* consumed) {
  auto get32 = [buf](int offset) {
    uint32_t v;
    std::memcpy(&v, buf + offset, 4);
    return v;
  };
  auto reject = [](const char* check) -> HuffmanCode* {
    LOG(ERROR) << "Bad Huffman code block: " << check;
    return nullptr;
  };
  if (len < 12) return reject("d.avail() >= 12");
  if (get32(0) != kMagicNumber) return reject("d.get32() == kMagicNumber");
  const int num = static_cast<int32_t>(get32(4));
  if (num < 0) return reject("num >= 0");
  // Done in 64 bits because num + 4 could overflow an int. It bounds num by the input size before
  // anything is allocated.
  if (static_cast<int64_t>(len) - 8 < static_cast<int64_t>(num) + 4) {
    return reject("d.avail() >= num + 4");
  }
  std::vector<int> lengths(num);
  for (int i = 0; i < num; ++i) {
    lengths[i] = static_cast<uint8_t>(buf[8 + i]);
    if (lengths[i] > kMaxLength) return reject("len[i] <= 27");
  }
  if (HashTo32(buf, 8 + static_cast<size_t>(num)) != get32(8 + num)) {
    return reject("HashTo32(buffer, 8 + num) == checksum");
  }
  *consumed = num + 12;
  return new HuffmanCode(std::move(lengths));
}

void HuffmanCode::InitializeEncoder(TableEncoder* enc) const {
  const int n = num_symbols();
  uint32_t* table = new uint32_t[n > 0 ? n : 1];
  if (n == 1) {
    table[0] = static_cast<uint32_t>(lengths_[0]) << 27;
    enc->SetTable(n, table);
    return;
  }
  // Symbols by length, then id (stable counting sort).
  int max_len = 0;
  for (int len : lengths_) max_len = std::max(max_len, len);
  std::vector<std::vector<int>> by_length(max_len + 1);
  for (int i = 0; i < n; ++i) by_length[lengths_[i]].push_back(i);
  // The number of prefixes of the previous length already taken; doubled, it is the first free
  // value at this length. For lengths 1, 2, 2, symbol 0 gets 0 and base becomes 1, so length 2 has
  // values 2 and 3: symbol 1 takes 3, symbol 2 takes 2.
  uint32_t base = 0;
  for (int len = 1; len <= max_len; ++len) {
    const uint32_t c = static_cast<uint32_t>(by_length[len].size());
    uint32_t value = 2 * base + c;
    for (int symbol : by_length[len]) {
      --value;
      table[symbol] = static_cast<uint32_t>(len) << 27 | BitEncoder::ReverseBits(len, value);
    }
    base = 2 * base + c;
  }
  // Length 0 means no code. The loop above starts at 1, and new[] left these entries
  // uninitialized.
  for (int symbol : by_length[0]) table[symbol] = 0;
  enc->SetTable(n, table);
}

void HuffmanCode::Dump(const char* name) const {
  std::printf("Table %s:\n", name);
  for (int i = 0; i < num_symbols(); ++i) {
    std::printf("  %3d: %2d bits\n", i, lengths_[i]);
  }
}

}  // namespace util
