/*
 * Computes pseudo-random sequences without stored state: each result is the seed for the next
 * call.
 */
#include "Kernel/common/src/Basic/Random.h"

#include <cmath>

uint16 ebs_shiftRegister16(uint16 stateA) {
  uint32 x = stateA;
  for (int i = 0; i < 16; ++i) {
    // Keeps the tapped bits and folds them together until bit 0 holds their parity, which enters
    // at the top.
    uint32 t = x & 0x8013u;
    t ^= t >> 8;
    t ^= t >> 4;
    t ^= t >> 2;
    t ^= t >> 1;
    x = ((t & 1u) << 15) | (x >> 1);
  }
  return static_cast<uint16>(x);
}

int32 ebs_random(int32 seedA) {
  // The shift by one avoids state 0, which would repeat forever; seed 65535 wraps to 0 and becomes
  // 1.
  uint16 x = static_cast<uint16>(static_cast<uint32>(seedA) + 1u);
  if (x == 0) x = 1;
  return static_cast<int32>(ebs_shiftRegister16(x)) - 1;
}

float ebs_random(float xA) {
  int32 k = static_cast<int32>(std::floor(xA * 65535.0f + 0.5f));
  return static_cast<float>(ebs_random(k)) / 65535.0f;
}

uint32 ebs_random32(uint32 seedA) {
  uint64 s = seedA == 0 ? 1 : seedA;
  if (s > 0x7ffffffe) s = 0x7ffffffe;
  return static_cast<uint32>((s * 16807u) % 0x7fffffffu);
}

double ebs_random32(double xA) {
  double scaled = std::floor(xA * 2147483647.0 + 0.5);
  uint32 k = scaled >= 0 && scaled < 18446744073709551616.0
                 ? static_cast<uint32>(static_cast<uint64>(scaled))
                 : 0;
  return static_cast<double>(ebs_random32(k)) / 2147483647.0;
}
