/*
 * Returns the similarity unchanged in both directions, for any size.
 */
#include "Kernel/common/src/WeightedModel/ModelSimMap.h"

double vmm_ModelSimMap::fwdMap(double simA, double) const { return simA; }

double vmm_ModelSimMap::bwdMap(double simA, double) const { return simA; }
