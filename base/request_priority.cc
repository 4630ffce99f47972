/*
 * Prints a priority as class name, colon and criticality; the named classes are the even values 0
 * to 6, so class 3 prints just ":critical" or ":non-critical".
 */
#include "base/request_priority.h"

namespace base {

std::ostream& operator<<(std::ostream& out, const RequestPriority& priority) {
  const char* name = "";
  switch (priority.request_class()) {
    case RequestPriority::BEST_EFFORT: name = "BEST_EFFORT"; break;
    case RequestPriority::TRANSFER: name = "TRANSFER"; break;
    case RequestPriority::USER_FACING: name = "USER_FACING"; break;
    case RequestPriority::CONTROL: name = "CONTROL"; break;
    default: break;
  }
  return out << name << ":"
             << (priority.is_critical() ? "critical" : "non-critical");
}

}  // namespace base
