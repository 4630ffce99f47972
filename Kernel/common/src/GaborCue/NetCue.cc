/*
 * Compares measured jets with trained nets that stand in for reference jets. A cue copies the
 * jet's magnitudes into its scratch array and returns its net's activity on them. The array keeps
 * its nets in netArrE and lends them out through the single currentE, which also holds the bank,
 * so init has to set the bank before gaborParam() or cue() is of use. The graph reaches that bank
 * through its cue collection. Cue and array are read into locals first and take over the result
 * after the class checks.
 */
#include "Kernel/common/src/GaborCue/NetCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/AbsCue.h"
#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Net/Net.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// netInputE is left out because sim resizes and refills it before using it.
egc_AbsNetCue& egc_AbsNetCue::operator=(const egc_AbsNetCue& cueA) {
  if (&cueA == this) return *this;
  gaborParamE = cueA.gaborParamE;
  netRefE = cueA.netRefE;
  return *this;
}

float egc_AbsNetCue::sim(const evc_Cue& cueA) const {
  const uint32 id = cueA.pid().idE;
  // The id is compared for equality, so a jet of a derived class ends in the throw below; the
  // static casts rely on this exact match.
  if (id == egc_ABS_CUE_ID) {
    const auto& jet = static_cast<const egc_AbsCue&>(cueA);
    // The scratch array belongs to the cue and is written from a const method, so two threads must
    // not call sim on the same cue at once.
    netInputE.size(jet.size(), false);
    for (int32 j = 0; j < jet.size(); ++j) netInputE[j] = jet.ptrE[j];
  } else if (id == egc_APH_CUE_ID) {
    const auto& jet = static_cast<const egc_APhCue&>(cueA);
    netInputE.size(jet.size(), false);
    // The phase is dropped here, so two jets that differ in phase alone get the same activity.
    for (int32 j = 0; j < jet.size(); ++j) netInputE[j] = jet.ptrE[j].absE;
  } else {
    throw ert_Error("float egc_AbsCue::sim( const evc_Cue& cueA ) const: cannot "
                    "compare %s to %s",
                    "egc_AbsNetCue", cueA.pid().nameE);
  }
  // The empty test keeps get() from being called on an empty reference, and the dynamic cast gives
  // null for an object that is no enn_Net. Both cases end in the same error.
  const enn_Net* net = netRefE.empty() ? nullptr : dynamic_cast<const enn_Net*>(netRefE.get());
  if (net == nullptr) {
    throw ert_Error("float egc_AbsNetCue::sim( const evc_Cue& cueA ) const: the "
                    "cue holds no net");
  }
  return net->activity(netInputE);
}

// The transform is asked for magnitude jets, not for this cue's own class, since magnitudes are
// all that sim feeds to the net.
ebs_ObjectPtr egc_AbsNetCue::createTrafo(int32 precisionA) const {
  return egc_createTrafo(ebs_classOf<egc_ABS_CUE_ID>(), gaborParamE, precisionA);
}

esm_OutStream& egc_AbsNetCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "gabor param = ", gaborParamE);
  esm_writeAligned(outA, "net ref =     ", netRefE);
  return outA;
}

esm_InStream& egc_AbsNetCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  egc_AbsNetCue read;
  esm_readField(inA, "gabor param", read.gaborParamE);
  esm_readField(inA, "net ref", read.netRefE);
  // An empty reference passes, so a cue without a net can be stored and read back; it is sim that
  // refuses to work with it.
  if (!read.netRefE.empty() && !read.netRefE.get()->is(enn_NET_ID)) {
    inA.parseError("esm_InStream& egc_AbsNetCue::read( esm_InStream& inA ): "
                   "'%s' is no net",
                   read.netRefE.get()->pid().nameE);
  }
  *this = read;
  return inA;
}

// ---- net arrays

egc_AbsNetCueArr& egc_AbsNetCueArr::operator=(const egc_AbsNetCueArr& arrA) {
  if (&arrA == this) return *this;
  // init sets size and bank first; the nets are then cloned, so the two arrays do not share them.
  init(arrA.size(), arrA.gaborParam());
  netArrE.copy(arrA.netArrE, ebs_COPY_CLONE);
  return *this;
}

void egc_AbsNetCueArr::init(int32 nA, const egc_GaborParam& paramA) {
  if (nA < 0) {
    throw ert_RangeError(
        "void egc_AbsNetCueArr::init( int32 nA, const egc_GaborParam& paramA ): "
        "nA = %i",
        nA);
  }
  netArrE.size(nA);
  currentE.gaborParamE = paramA;
}

// Just the net pointer changes here, as init has already put the bank into currentE. Finish with
// one node's cue before asking for the next.
const evc_Cue& egc_AbsNetCueArr::cue(int32 iA) const {
  checkIndex(iA, "const evc_Cue& egc_AbsNetCueArr::cue( int32 iA ) const");
  currentE.netRefE.ptr(netArrE.objectPtr(iA));
  return currentE;
}

ebs_ObjectPtr egc_AbsNetCueArr::createTrafo(int32 precisionA) const {
  return egc_createTrafo(ebs_classOf<egc_ABS_CUE_ID>(), gaborParam(), precisionA);
}

esm_OutStream& egc_AbsNetCueArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "gabor param = ", currentE.gaborParamE);
  esm_writeAligned(outA, "net arr = ", netArrE);
  return outA;
}

esm_InStream& egc_AbsNetCueArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  egc_GaborParam param;
  ebs_ObjectArr nets;
  esm_readField(inA, "gabor param", param);
  esm_readField(inA, "net arr", nets);
  // Unlike a single cue, an array may not have gaps: a null element is refused as well as an
  // object of another class.
  for (int32 i = 0; i < nets.size(); ++i) {
    if (nets.objectPtr(i).isNull() || !nets.object(i).is(enn_NET_ID)) {
      inA.parseError("esm_InStream& egc_AbsNetCueArr::read( esm_InStream& inA ): "
                     "element %i is no net",
                     i);
    }
  }
  init(nets.size(), param);
  // The nets were created by this read and the local array is about to go, so sharing them by
  // reference saves a second copy.
  netArrE.copy(nets, ebs_COPY_REFERENCE);
  return inA;
}

// ---- net graphs

const egc_GaborParam& egc_AbsNetGraph::gaborParam() const {
  const evc_CueCollection* c = cueCollection();
  // A missing collection and one of another class both give null here, and the error then names an
  // empty string or the class found.
  const auto* nets = c != nullptr && c->is(egc_ABS_NET_CUE_ARR_ID)
                         ? dynamic_cast<const egc_AbsNetCueArr*>(c)
                         : nullptr;
  if (nets == nullptr) {
    throw ert_Error(
        "const egc_GaborParam& egc_AbsNetGraph::gaborParam() const: cannot "
        "extract gabor parameter form cue data collection '%s'",
        c == nullptr ? "" : c->pid().nameE);
  }
  return nets->gaborParam();
}

ebs_ObjectPtr egc_AbsNetGraph::createTrafo(int32 precisionA) const {
  return egc_createTrafo(ebs_classOf<egc_ABS_CUE_ID>(), gaborParam(), precisionA);
}

esm_OutStream& egc_AbsNetGraph::writeData(esm_OutStream& outA) const {
  // The base part comes before this class's version header, and readData has to keep the same
  // order.
  evc_CueGraph::writeData(outA);
  ebs_version(outA, pid(), 100, false);
  return outA;
}

esm_InStream& egc_AbsNetGraph::readData(esm_InStream& inA) {
  evc_CueGraph::readData(inA);
  ebs_version(inA, pid(), 100, false);
  return inA;
}
