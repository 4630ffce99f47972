/*
 * Builds a clusterer job over given values for tests, and supplies a comparison host for plug-in
 * relators. The constructor wires a chain of raw pointers: templates feed cues, cues feed infos,
 * and the job is created last, once everything below it stands.
 */
#include "Kernel/common/src/Toolkit/testing/TableJob.h"

#include <cmath>
#include <cstring>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"

namespace e20_testing {

TableJob::TableJob(const std::vector<int32>& valuesA, float thrA,
                   const char* functionA) {
  const int32 n = static_cast<int32>(valuesA.size());
  for (int32 v : valuesA) templatesE.push_back(tableTemplate(v));
  cuesE.size(n, false);
  infosE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    // The cues and infos hold addresses into templatesE and cuesE, so neither may be resized or
    // refilled after this loop.
    cuesE[i].templatePtrE = templatesE[static_cast<size_t>(i)].data();
    infosE[i].cuePtrE = &cuesE[i];
  }
  extE.relatorE = &tableE;
  baseE.relatorPtrE = &extE;
  baseE.create(infosE, vcr_ALL_IDS);
  jobE.create(thrA, baseE, ebs_String(functionA), poolE, 0);
}

namespace {

int32 valueOf(const uint8* bodyA) {
  int32 v = 0;
  std::memcpy(&v, bodyA, sizeof(v));
  return v;
}

float compareValues(void*, int32, const uint8* body1A, int32 size1A,
                    const uint8* body2A, int32 size2A) {
  if (size1A < 4 || size2A < 4) return 0.0f;
  // Subtracting as doubles avoids int32 overflow for values far apart; equal values score 1,
  // values 3 apart 0.25.
  const double d = std::abs(double(valueOf(body1A)) - valueOf(body2A));
  return static_cast<float>(1.0 / (1.0 + d));
}

bool threadSafe(void*) { return true; }

int hostG = 0;

}  // namespace

std::vector<uint32> pluginTemplate(int32 valueA) {
  ebs_ByteArr body;
  body.size(4, false);
  std::memcpy(body.arrPtrE, &valueA, 4);
  const ebs_IntArr words = vcv_sdkTemplate(3, body, false, "pluginTemplate");
  return std::vector<uint32>(words.arrPtrE, words.arrPtrE + words.size());
}

void attachHost(vcv_RelatorPluginRelator& pluginA) {
  pluginA.init(&hostG, compareValues, threadSafe);
}

}  // namespace e20_testing
