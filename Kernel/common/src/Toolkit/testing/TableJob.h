#ifndef KERNEL_COMMON_SRC_TOOLKIT_TESTING_TABLEJOB_H_
#define KERNEL_COMMON_SRC_TOOLKIT_TESTING_TABLEJOB_H_

#include <vector>

#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"
#include "Kernel/common/src/Clustering/ThreadPool.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/SdkPlugins/RelatorPluginRelator.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"

namespace e20_testing {

// The similarity job a distributed clusterer hands out over table templates
// of the given values (compared by a table relator through an external
// relator, as the clusterer handles do), with everything it points to.
class TableJob {
 public:
  explicit TableJob(const std::vector<int32>& valuesA, float thrA = 0.4f,
                    const char* functionA = "createClusters");
  TableJob(const TableJob&) = delete;
  TableJob& operator=(const TableJob&) = delete;

  const vcr_DistributedClustererJob& job() const { return jobE; }

 private:
  std::vector<std::vector<uint32>> templatesE;
  ert_TmplArr<evc_ExtCue> cuesE;
  evc_CueInfoArr infosE;
  e20_TableRelator tableE;
  evc_ExtRelator extE;
  vcr_CueInfoBase baseE;
  vcr_ThreadPool poolE;
  vcr_DistributedClustererJob jobE;
};

// SDK templates for a plug-in relator: the 4-byte body holds the value.
std::vector<uint32> pluginTemplate(int32 valueA);
// Attaches the tests' host to pluginA: it compares the values of two
// templates as the table relator does.
void attachHost(vcv_RelatorPluginRelator& pluginA);

}  // namespace e20_testing

#endif  // KERNEL_COMMON_SRC_TOOLKIT_TESTING_TABLEJOB_H_
