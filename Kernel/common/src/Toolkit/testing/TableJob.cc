#include "Kernel/common/src/Toolkit/testing/TableJob.h"

namespace e20_testing {

TableJob::TableJob(const std::vector<int32>& valuesA, float thrA,
                   const char* functionA) {
  const int32 n = static_cast<int32>(valuesA.size());
  for (int32 v : valuesA) templatesE.push_back(tableTemplate(v));
  cuesE.size(n, false);
  infosE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    cuesE[i].templatePtrE = templatesE[static_cast<size_t>(i)].data();
    infosE[i].cuePtrE = &cuesE[i];
  }
  extE.relatorE = &tableE;
  baseE.relatorPtrE = &extE;
  baseE.create(infosE, vcr_ALL_IDS);
  jobE.create(thrA, baseE, ebs_String(functionA), poolE, 0);
}

}  // namespace e20_testing
