/*
 * Gives the base clusterer its behaviour: setters that take only values meaning one thread and no
 * memory limit, and clustering calls that throw. The overloads taking a collection and an id array
 * are adapters: they pack both into an evc_CueInfoArr, call the virtual overload of the same name
 * that works on infos, and copy the resulting ids back. A derived class that overrides the info
 * overloads therefore gets the older form with it.
 */
#include "Kernel/common/src/VisualCue/Clusterer.h"

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Marked noreturn because its int32 callers end with this call and have no return statement.
[[noreturn]] void notSupported(const char* signatureA, const ebs_Object& selfA) {
  throw ert_Error(
      "%s:\nThis function is not supported by the current clusterer module "
      "(%s).\nYou might want to check for a newer module version.\n",
      signatureA, selfA.pid().nameE);
}

}  // namespace

void evc_Clusterer::setThreads(int32 threadsA) {
  // 1, 0 and negative counts pass but are not stored, so getThreads() of this class still answers
  // 1.
  if (threadsA >= 2) {
    throw ert_Error("%s:\nClusterer %s only supports one thread.\n",
                    "void evc_Clusterer::setThreads( int32 threadsA )",
                    pid().nameE);
  }
}

void evc_Clusterer::setMemoryLimit(int64 bytesA) {
  if (bytesA != -1) {
    throw ert_Error(
        "%s:\nSpecifying a memory limit is not supported in %s.\n",
        "void evc_Clusterer::setMemoryLimit( int64 bytesA )", pid().nameE);
  }
}

void evc_Clusterer::setMinEfficiency(float) {
  throw ert_Error("%s:\nFunction is not supported in %s\n",
                  "void evc_Clusterer::setMinEfficiency( float efficiencyA )",
                  pid().nameE);
}

void evc_Clusterer::setProcessor(ebs_Processor*) {
  throw ert_Error(
      "%s:\nThe current clusterer module (%s) does not support external "
      "processing.\nYou might want to check for a newer module version.\n",
      "virtual void evc_Clusterer::setProcessor( ebs_Processor* processorPtrA )",
      pid().nameE);
}

int32 evc_Clusterer::createClusters(const ebs_ObjectCollection& cuesA,
                                    const evc_Relator& relatorA,
                                    ebs_IntArr& idsA, float thrA,
                                    int32 maxClusterSizeA) const {
  // Tested before infos is built, so a refusal leaves idsA as it was. A size of 0 counts as a
  // limit too; only negative values such as the default -1 pass.
  if (maxClusterSizeA >= 0) {
    throw ert_Error(
        "%s: maxClusterSizeA >= 0 is not supported in %s\n",
        "int32 evc_Clusterer::createClusters( const ebs_ObjectCollection& "
        "cueArrA, const evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA "
        "= -1, int32 maxClusterSizeA = -1 ) const",
        pid().nameE);
  }
  // The infos hold ids shifted by one, so that "no cluster" is 0: ids {-1, 0, 4} go in as {0, 1,
  // 5}.
  evc_CueInfoArr infos(cuesA, idsA);
  // The argument types select the virtual info overload, so a derived class's override does the
  // work.
  const int32 result = createClusters(relatorA, thrA, infos);
  // Not reached when the call above throws, so idsA then keeps its old values.
  infos.convertOutClusterIdTo(idsA);
  return result;
}

int32 evc_Clusterer::assignClusters(const ebs_ObjectCollection& cuesA,
                                    const evc_Relator& relatorA,
                                    ebs_IntArr& idsA, float thrA) const {
  evc_CueInfoArr infos(cuesA, idsA);
  // Same route as createClusters, without a size limit to refuse first.
  const int32 result = assignClusters(relatorA, thrA, infos);
  infos.convertOutClusterIdTo(idsA);
  return result;
}

int32 evc_Clusterer::createClusters(const evc_Relator&, float,
                                    evc_CueInfoArr&) const {
  notSupported(
      "int32 evc_Clusterer::createClusters( const evc_Relator& relatorA, "
      "float thrA, evc_CueInfoArr& cueInfoArrA ) const",
      *this);
}

int32 evc_Clusterer::assignClusters(const evc_Relator&, float,
                                    evc_CueInfoArr&) const {
  notSupported(
      "int32 evc_Clusterer::assignClusters( const evc_Relator& relatorA, "
      "float thrA, evc_CueInfoArr& cueInfoArrA ) const",
      *this);
}

int32 evc_Clusterer::mergeClusters(const evc_Relator&, float,
                                   evc_CueInfoArr&) const {
  notSupported(
      "int32 evc_Clusterer::mergeClusters( const evc_Relator& relatorA, "
      "float thrA, evc_CueInfoArr& cueInfoArrA ) const",
      *this);
}
