#ifndef KERNEL_COMMON_SRC_STREAM_TESTING_WARNINGS_H_
#define KERNEL_COMMON_SRC_STREAM_TESTING_WARNINGS_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"

namespace kernel_testing {

// Collects the texts of the warnings issued while it is installed, in place
// of the handler before it; that handler comes back with restore() or when
// the collector goes, also when a test returns early.
class WarningCollector {
 public:
  WarningCollector() {
    current() = &texts;
    previousE = ert_setWarningHandler(&collect);
  }
  ~WarningCollector() { restore(); }
  WarningCollector(const WarningCollector&) = delete;
  WarningCollector& operator=(const WarningCollector&) = delete;

  void restore() {
    if (!installedE) return;
    ert_setWarningHandler(previousE);
    current() = nullptr;
    installedE = false;
  }

  std::vector<std::string> texts;

 private:
  static std::vector<std::string>*& current() {
    static std::vector<std::string>* texts = nullptr;
    return texts;
  }
  static void collect(const char* textA) { current()->push_back(textA); }

  ert_WarningHandlerFPtr previousE = nullptr;
  bool installedE = true;
};

}  // namespace kernel_testing

#endif  // KERNEL_COMMON_SRC_STREAM_TESTING_WARNINGS_H_
