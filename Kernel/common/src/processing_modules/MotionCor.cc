/*
 * Runs a fixed chain for each processed carrier: check it, shift the graph's nodes by the stored
 * momenta, let the tracking module work on it, check the result, measure new momenta and update
 * the image info. The steps pass data through dcrE and stateE, which change although the methods
 * are const. From a reset state the first frame only starts the count, the second measures momenta
 * and the third is the first to be shifted. The write and read methods must keep to the same field
 * order.
 */
#include "Kernel/common/src/processing_modules/MotionCor.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Passed as the first %s argument of the errors thrown by checkDCR.
const char kMcSig[] = "void epi_MotionCor::initDCR() const: ";

const char kMcInInfo[] = "in image info id =       ";
const char kMcOutInfo[] = "out image info id =      ";
const char kMcInGraph[] = "in graph id =            ";
const char kMcOutGraph[] = "out graph id =           ";
const char kMcSelect[] = "select group mask =      ";
// Used for reading only: writeData no longer puts this field, but older data still holds it.
const char kMcMode[] = "motion correction mode =";
const char kMcFactor[] = "factor =                 ";
const char kMcTimes[] = "use time stamps = ";
const char kMcCollective[] = "estimate collective motion = ";
const char kMcModule[] = "process module =         ";

bool trackerReadable(const ebs_ObjectFRef& refA) { return refA.ptr().accessible(4); }

}  // namespace

epi_MotionCor::epi_MotionCor()
    : inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO),
      inGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      factorE(0.9f),
      selectGroupBfE(0xFFFFFFFFu),
      useTimeStampsE(false),
      estCollectiveMotionE(false) {
  reset();
}

// The tracking module's file name is copied, but its object only if it is already loaded, and then
// as a clone, so the two modules do not run one shared tracker. The self-assignment test matters
// because the reference is freed before it is refilled.
epi_MotionCor& epi_MotionCor::operator=(const epi_MotionCor& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  inImageInfoIdE = moduleA.inImageInfoIdE;
  outImageInfoIdE = moduleA.outImageInfoIdE;
  inGraphIdE = moduleA.inGraphIdE;
  outGraphIdE = moduleA.outGraphIdE;
  factorE = moduleA.factorE;
  selectGroupBfE = moduleA.selectGroupBfE;
  useTimeStampsE = moduleA.useTimeStampsE;
  estCollectiveMotionE = moduleA.estCollectiveMotionE;
  processModuleRefE.free();
  processModuleRefE.ptr().file(moduleA.processModuleRefE.ptr().file());
  if (moduleA.processModuleRefE.ptr().loaded()) {
    const ebs_ObjectPtr cloned =
        moduleA.processModuleRefE.ptr().objectPtr()->clone();
    processModuleRefE.ptr().objectPtr(cloned.ptr());
  }
  return *this;
}

bool epi_MotionCor::operator==(const ebs_Object& objectA) const {
  const auto* other = dynamic_cast<const epi_MotionCor*>(&objectA);
  if (other == nullptr) return false;
  // The factors are compared with a relative tolerance: 0.9 and 0.90005 differ by 0.00005, which
  // is within 0.00009, and count as equal. Two zero factors are equal as well, since the
  // comparison includes the limit.
  const float a = std::fabs(factorE), b = std::fabs(other->factorE);
  return inImageInfoIdE == other->inImageInfoIdE &&
         outImageInfoIdE == other->outImageInfoIdE &&
         inGraphIdE == other->inGraphIdE && outGraphIdE == other->outGraphIdE &&
         std::fabs(factorE - other->factorE) <= 1e-4f * std::max(a, b) &&
         selectGroupBfE == other->selectGroupBfE &&
         useTimeStampsE == other->useTimeStampsE &&
         processModuleRefE == other->processModuleRefE;
}

void epi_MotionCor::reset() const { stateE.reset(); }

void epi_MotionCor::collectivate() { processModuleRefE.ptr().collectivate(); }

// The reset is needed after the arrays are freed: with a count of 2 or more left over,
// applyMomenta would compare the next graph with an empty momentum array and throw.
void epi_MotionCor::free() {
  processModuleRefE.free();
  stateE.free();
  reset();
}

void epi_MotionCor::inProcess() const {
  // Must come first, as applyMomenta takes the graph and image info from the carrier without
  // checking for them.
  checkDCR();
  applyMomenta();
  if (!trackerReadable(processModuleRefE)) {
    throw ert_Error(
        "void epi_MotionCor::inProcess() const: cannot do motion correction, "
        "no tracking module accessible ");
  }
  ebs_Object* object = processModuleRefE.ptr().get();
  const auto* tracker = dynamic_cast<const epi_Module*>(object);
  if (tracker == nullptr) {
    throw ert_Error(
        "void epi_MotionCor::inProcess() const: process module of type '%s' "
        "is no module",
        object->pid().nameE);
  }
  // Held: the tracker may be replaced while it runs on a shared reference.
  const ebs_ObjectPtr hold(object);
  tracker->in(dcrE);
  // The tracker's result replaces the carrier, so the ids and the graph class have to be checked
  // again before momenta are measured on it.
  dcrE = tracker->out();
  checkDCR();
  updateMomenta();
  finishDCR();
}

void epi_MotionCor::checkDCR() const {
  if (!dcrE.contains(inImageInfoIdE)) {
    throw ert_Error("%sinput image info '%s' not found in data carrier", kMcSig,
                    epi_name(inImageInfoIdE));
  }
  // When input and output ids differ, the output starts as a full copy of the input info.
  // finishDCR later fills in the box and polygon.
  if (outImageInfoIdE != epi_UNUSED && outImageInfoIdE != inImageInfoIdE) {
    // Copied before the output slot is made: it may hold the input's object.
    const eim_ImageInfo info(dcrE.imageInfo(inImageInfoIdE));
    auto& out = static_cast<eim_ImageInfo&>(
        dcrE.set(outImageInfoIdE, ebs_classOf<eim_IMAGE_INFO_ID>()));
    out = info;
  }
  if (!dcrE.contains(inGraphIdE)) {
    throw ert_Error("%sinput graph '%s' not found in data carrier", kMcSig,
                    epi_name(inGraphIdE));
  }
  const egp_Graph& graph = dcrE.graph(inGraphIdE);
  // Tested ahead of the general class check so that a raw graph gets its own message.
  if (graph.pid().idE == egp_RAW_GRAPH_ID) {
    throw ert_Error("%scannot determine node positions from input RAW graph",
                    kMcSig);
  }
  if (!graph.is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%sinput graph '%s' is no spatial graph", kMcSig,
                    epi_name(inGraphIdE));
  }
  // Nodes are moved in place, so the result can only go to the graph it came from.
  if (outGraphIdE != inGraphIdE) {
    throw ert_Error("%scannot write result to graph object of type '%s'", kMcSig,
                    epi_name(outGraphIdE));
  }
}

void epi_MotionCor::applyMomenta() const {
  egp_SpatialGraph& graph = dcrE.spatialGraph(inGraphIdE);
  // Saved before the nodes are shifted, so the next momentum covers prediction and tracking
  // together. With an incoming x of 10, a momentum of 2 and a tracked x of 13, the measured shift
  // is 3 and not 1.
  stateE.inSpatialGraphE = graph;
  if (useTimeStampsE) {
    stateE.timeE = dcrE.imageInfo(inImageInfoIdE).acquisitionTimeE.seconds();
  }
  // Below 2 no momentum has been measured yet. The graph copy and the time above are still taken,
  // because updateMomenta needs them from the first frame on.
  if (stateE.seqCountE < 2) return;
  const int32 n = graph.numberOfNodes();
  if (n != stateE.momentumArrE.size()) {
    throw ert_Error(
        "epi_MotionCor::applyMomenta(): incoming graph has %d nodes, but size "
        "of stored momentum array is %d ",
        n, stateE.momentumArrE.size());
  }
  // Scaling needs two positive intervals, which also rules out a division by zero. With times 0, 2
  // and 3 the last interval is half the one before, so k = 0.5. Otherwise the momentum is applied
  // unscaled.
  const bool scaled = useTimeStampsE && stateE.timeE > stateE.timeQE &&
                      stateE.timeQE > stateE.timeRE;
  const float k = scaled ? float((stateE.timeE - stateE.timeQE) /
                                 (stateE.timeQE - stateE.timeRE))
                         : 1.0f;
  for (int32 i = 0; i < n; ++i) {
    // Nodes outside the selected groups are not shifted here, but their momenta are still measured
    // in updateMomenta.
    if (!graph.groupBF(i).matchesAny(selectGroupBfE)) continue;
    ets_Float3DVec m = stateE.momentumArrE[i];
    if (scaled) m = ets_Float3DVec(m.xE * k, m.yE * k, m.zE * k);
    ets_Float3DVec& p = graph.position(i);
    p = ets_Float3DVec(p.xE + m.xE, p.yE + m.yE, p.zE + m.zE);
  }
}

void epi_MotionCor::updateMomenta() const {
  const egp_SpatialGraph& tracked = dcrE.spatialGraph(inGraphIdE);
  const int32 n = tracked.numberOfNodes();
  stateE.momentumArrE.size(n, false);
  stateE.prevPosArrE.size(n, false);
  if (stateE.seqCountE > 0) {
    const egp_SpatialGraph& in = stateE.inSpatialGraphE;
    // Nodes are paired by index below, which only makes sense if tracking left the topology
    // unchanged.
    if (!in.equal(tracked, egp_EQUAL_TOPOLOGY)) {
      throw ert_Error(
          "epi_MotionCor::updateMomenta(): graph in DCR has new topology ");
    }
    for (int32 i = 0; i < in.numberOfNodes(); ++i) {
      const ets_Float3DVec& a = in.position(i);
      const ets_Float3DVec& b = tracked.position(i);
      // The shift is damped by factorE: from an incoming x of 10 to a tracked x of 12 with factor
      // 0.9 the momentum is 1.8.
      stateE.momentumArrE[i] = ets_Float3DVec(factorE * (b.xE - a.xE),
                                              factorE * (b.yE - a.yE),
                                              factorE * (b.zE - a.zE));
      stateE.prevPosArrE[i] = a;
    }
    if (estCollectiveMotionE) estCollectiveMomentum();
  }
  // Shifts the times along by one frame, oldest first. In the reverse order both would end up with
  // the current time, and applyMomenta would find no earlier interval.
  stateE.timeRE = stateE.timeQE;
  stateE.timeQE = stateE.timeE;
  // The count stops at 3, since only the steps up to 2 matter, and so cannot overflow in a long
  // sequence.
  if (stateE.seqCountE <= 2) ++stateE.seqCountE;
}

// Replaces the measured momenta by the mean shift plus a linear field in x and y, fitted by least
// squares to the nodes' incoming positions. All nodes enter the fit, whatever their group. In z
// only the mean remains.
void epi_MotionCor::estCollectiveMomentum() const {
  ets_Float3DVecArr& m = stateE.momentumArrE;
  const ets_Float3DVecArr& p = stateE.prevPosArrE;
  const int32 n = m.size();
  // No nodes: no field to fit, the (empty) momenta stay.
  if (n == 0) return;
  const float inv = 1.0f / float(n);
  ets_Float3DVec mm(0, 0, 0), pm(0, 0, 0);
  for (int32 i = 0; i < n; ++i) {
    mm = ets_Float3DVec(mm.xE + m[i].xE, mm.yE + m[i].yE, mm.zE + m[i].zE);
    pm = ets_Float3DVec(pm.xE + p[i].xE, pm.yE + p[i].yE, pm.zE + p[i].zE);
  }
  mm = ets_Float3DVec(mm.xE * inv, mm.yE * inv, mm.zE * inv);
  pm = ets_Float3DVec(pm.xE * inv, pm.yE * inv, pm.zE * inv);
  // Sums over centred values: the s terms are the position products, the r terms the products of
  // momentum and position. Centring separates the mean shift from the linear part, so a 2 x 2
  // system is enough.
  float sxx = 0, sxy = 0, syy = 0, rxdx = 0, rxdy = 0, rydx = 0, rydy = 0;
  for (int32 i = 0; i < n; ++i) {
    m[i] = ets_Float3DVec(m[i].xE - mm.xE, m[i].yE - mm.yE, m[i].zE - mm.zE);
    const float dx = p[i].xE - pm.xE, dy = p[i].yE - pm.yE;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
    rxdx += m[i].xE * dx;
    rxdy += m[i].xE * dy;
    rydx += m[i].yE * dx;
    rydy += m[i].yE * dy;
  }
  const float det = sxx * syy - sxy * sxy;
  // Positions that do not span the image plane (fewer than three nodes, or
  // all on a line) leave no linear field to fit: the measured momenta are
  // kept rather than divided by a vanishing determinant.
  if (!(std::fabs(det) > 1e-6f * std::max(1.0f, sxx * syy))) {
    for (int32 i = 0; i < n; ++i) {
      m[i] = ets_Float3DVec(m[i].xE + mm.xE, m[i].yE + mm.yE, m[i].zE + mm.zE);
    }
    return;
  }
  const float w = 1.0f / det;
  // Solves the 2 x 2 system by its inverse. For nodes at (1,0), (-1,0), (0,1) and (0,-1), where
  // only the first two move, by 0.1 and -0.1 in x, sxx = syy = 2, det = 4 and rxdx = 0.2, so a00 =
  // 0.1: a stretch along x.
  const float a00 = (syy * rxdx - sxy * rxdy) * w;
  const float a01 = (sxx * rxdy - sxy * rxdx) * w;
  const float a10 = (syy * rydx - sxy * rydy) * w;
  const float a11 = (sxx * rydy - sxy * rydx) * w;
  for (int32 i = 0; i < n; ++i) {
    const float dx = p[i].xE - pm.xE, dy = p[i].yE - pm.yE;
    m[i] = ets_Float3DVec(a00 * dx + a01 * dy + mm.xE, a10 * dx + a11 * dy + mm.yE,
                          mm.zE);
  }
}

void epi_MotionCor::finishDCR() const {
  if (outImageInfoIdE == epi_UNUSED) return;
  // Held: making the info slot could otherwise release the graph.
  const ebs_ObjectPtr graphHold =
      dcrE.entries().objectPtr(static_cast<int32>(inGraphIdE));
  const egp_SpatialGraph& graph = dcrE.spatialGraph(inGraphIdE);
  auto& info = static_cast<eim_ImageInfo&>(
      dcrE.set(outImageInfoIdE, ebs_classOf<eim_IMAGE_INFO_ID>()));
  info.boundingBoxE = graph.boundingBoxXY(ebs_BitField(0xFFFFFFFFu));
  info.boundingPolygonE = graph.boundingPolygonXY();
}

esm_OutStream& epi_MotionCor::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  if (outA.text()) outA.write("epi_MotionCor version =  ");
  ebs_Version(kVersion).write(outA);
  if (outA.text()) outA.write("\n");
  epi_cnv::put(outA, kMcInInfo, inImageInfoIdE);
  epi_cnv::put(outA, kMcOutInfo, outImageInfoIdE);
  epi_cnv::put(outA, kMcInGraph, inGraphIdE);
  epi_cnv::put(outA, kMcOutGraph, outGraphIdE);
  epi_cnv::put(outA, kMcSelect, selectGroupBfE);
  epi_cnv::put(outA, kMcFactor, factorE);
  epi_cnv::put(outA, kMcTimes, useTimeStampsE);
  epi_cnv::put(outA, kMcCollective, estCollectiveMotionE);
  epi_cnv::put(outA, kMcModule, processModuleRefE);
  epi_cnv::putEnd(outA, pid());
  return outA;
}

esm_InStream& epi_MotionCor::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  const int32 version = epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, kMcInInfo, inImageInfoIdE);
  epi_cnv::get(inA, kMcOutInfo, outImageInfoIdE);
  epi_cnv::get(inA, kMcInGraph, inGraphIdE);
  epi_cnv::get(inA, kMcOutGraph, outGraphIdE);
  epi_cnv::get(inA, kMcSelect, selectGroupBfE);
  // The old mode field is read to move past it, and its value is dropped. Text data holds it up to
  // version 202, binary data only up to 19, so the same version number can mean different layouts.
  if (inA.text() ? version <= 202 : version <= 19) {
    epi_MotionCorMode dropped = epi_STD_MOMENTUM;
    epi_cnv::get(inA, kMcMode, dropped);
  }
  epi_cnv::get(inA, kMcFactor, factorE);
  epi_cnv::get(inA, kMcTimes, useTimeStampsE);
  // Set first, so that data up to version 200, which lacks the field, does not leave an old value
  // in a reused object.
  estCollectiveMotionE = false;
  if (version > 200) epi_cnv::get(inA, kMcCollective, estCollectiveMotionE);
  // From version 202 on the module is read like the other fields. Older text uses a shorter label,
  // and older binary data goes through a separate pointer reader.
  if (version > 201) {
    epi_cnv::get(inA, kMcModule, processModuleRefE);
  } else if (inA.text()) {
    epi_cnv::get(inA, "process module", processModuleRefE);
  } else {
    ebs_ObjectFRPtr read;
    ebs_read_deprecated(inA, read);
    processModuleRefE.ptr() = read;
  }
  epi_cnv::getEnd(inA);
  return inA;
}
