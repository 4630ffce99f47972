// A one-byte request priority: bit 0 critical, bits 1-7 the request class.
#ifndef BASE_REQUEST_PRIORITY_H_
#define BASE_REQUEST_PRIORITY_H_

#include <cstdint>
#include <ostream>

namespace base {

class RequestPriority {
 public:
  // Values before the shift: CONTROL, non-critical, is stored as 6 << 1 = 12, and USER_FACING,
  // critical, as 4 << 1 | 1 = 9.
  enum RequestClass : uint8_t {
    BEST_EFFORT = 0,
    TRANSFER = 2,
    USER_FACING = 4,
    CONTROL = 6,
  };

  // USER_FACING, critical.
  RequestPriority() : RequestPriority(USER_FACING, true) {}
  // The class has seven bits, 0 to 127. The cast drops higher ones, so 128 is stored as class 0.
  RequestPriority(int request_class, bool critical)
      : byte_(static_cast<uint8_t>((request_class << 1) | (critical ? 1 : 0))) {}

  void Swap(RequestPriority* other) {
    const uint8_t b = byte_;
    byte_ = other->byte_;
    other->byte_ = b;
  }
  int request_class() const { return byte_ >> 1; }
  // Keeps bit 0, and cuts the class to seven bits as the constructor does.
  void set_request_class(int request_class) {
    byte_ = static_cast<uint8_t>((request_class << 1) | (byte_ & 1));
  }
  bool is_critical() const { return (byte_ & 1) != 0; }
  // Clears bit 0 before setting it, so the class is untouched.
  void set_is_critical(bool critical) {
    byte_ = static_cast<uint8_t>((byte_ & ~1) | (critical ? 1 : 0));
  }
  uint8_t byte() const { return byte_; }

 private:
  uint8_t byte_;
};

// "CONTROL:non-critical"; an unnamed class prints nothing before ":".
std::ostream& operator<<(std::ostream& out, const RequestPriority& priority);

}  // namespace base

#endif  // BASE_REQUEST_PRIORITY_H_
