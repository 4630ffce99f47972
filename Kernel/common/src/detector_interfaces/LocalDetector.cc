/*
 * Runs landmark detectors on an image and a face graph, alone or combined. Both composites hold
 * their children as generic objects, so an element passes a checked cast before use and a wrong
 * class ends in an ert_Error. The parallel form gives its children the same input graph and fuses
 * what they return, while the sequence passes one graph through them in turn. Both work on local
 * graphs and assign outGraphA last, so a child that throws leaves the caller's output as it was,
 * and input and output may be the same graph.
 */
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"

#include <cfloat>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// These signature texts head the error messages. Tests compare whole messages, so spacing counts.
const char kBaseProcessG[] =
    "float vde_LocalDetector::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
// Also heads errors raised from refDepthPose(), which shares collection() and prlArrElement() with
// process().
const char kPrlArrProcessG[] =
    "float vde_LocalDetectorPrlArr::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
const char kSequenceProcessG[] =
    "float vde_LocalDetectorSequence::process( .... )";
// Versions count in hundredths: 101 appears in the text form as 1.01.
const int32 kPrlArrVersionG = 101;
const int32 kSequenceVersionG = 100;

// objectA as a local detector, null when it is none (or null).
const vde_LocalDetector* localDetector(const ebs_Object* objectA) {
  // The id test also guards the cast. The cast itself can still give null, so callers test the
  // result in either case.
  if (objectA == nullptr || !objectA->is(vde_LOCAL_DETECTOR_ID)) return nullptr;
  return dynamic_cast<const vde_LocalDetector*>(objectA);
}

const char* className(const ebs_Object* objectA) {
  return objectA == nullptr ? "NULL" : objectA->pid().nameE;
}

// The mean of the poses, (0, 0) for none.
ets_Float2DVec meanPose(const std::vector<ets_Float2DVec>& posesA) {
  ets_Float2DVec sum;
  for (const ets_Float2DVec& p : posesA) sum += p;
  // Leaves before the division below, which would divide by zero.
  if (posesA.empty()) return sum;
  // Scaling is done in double and narrowed once: (10, 20) and (30, -20) sum to (40, 0), and f =
  // 0.5 gives (20, 0).
  const double f = 1.0 / static_cast<double>(posesA.size());
  return ets_Float2DVec(static_cast<float>(sum.xE * f),
                        static_cast<float>(sum.yE * f));
}

}  // namespace

// ---- vde_LocalDetector

float vde_LocalDetector::process(const eim_Image& imageA,
                                 const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  const eim_ByteImage* bytes =
      imageA.is(eim_BYTE_IMAGE_ID) ? dynamic_cast<const eim_ByteImage*>(&imageA)
                                   : nullptr;
  // A set flag means the byte form came back here, so the class overrides neither form. Going on
  // would recurse without end.
  if (bytes == nullptr || forwardingE) {
    throw ert_Error("%s:\n%s is not handled in %s", kBaseProcessG,
                    imageA.pid().nameE, pid().nameE);
  }
  forwardingE = true;
  // Clears the flag on return and on a throw alike. Left set, it would make the detector refuse
  // its next byte image.
  struct Reset {
    bool& flagE;
    ~Reset() { flagE = false; }
  } reset{forwardingE};
  return process(*bytes, inGraphA, outGraphA);
}

float vde_LocalDetector::process(const eim_ByteImage& imageA,
                                 const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  // The cast picks the general overload. Without it the call would resolve to this same form and
  // never end.
  return process(static_cast<const eim_Image&>(imageA), inGraphA, outGraphA);
}

// ---- vde_LocalDetectorPrlArr

vde_LocalDetectorPrlArr& vde_LocalDetectorPrlArr::operator=(
    const vde_LocalDetectorPrlArr& arrA) {
  if (this == &arrA) return *this;
  arrE = arrA.arrE;
  fusionMethodE = arrA.fusionMethodE;
  return *this;
}

int32 vde_LocalDetectorPrlArr::size() const {
  // Gives 0 in the cases where collection() throws, so the size can be asked before a collection
  // is set.
  const ebs_Object* held = arrE.get();
  if (held == nullptr || !held->is(ebs_OBJECT_COLLECTION_ID)) return 0;
  return static_cast<const ebs_ObjectCollection&>(*held).size();
}

const ebs_ObjectCollection& vde_LocalDetectorPrlArr::collection() const {
  const ebs_Object* held = arrE.get();
  if (held == nullptr) throw ert_Error("%s:\narray is empty", kPrlArrProcessG);
  const ebs_ObjectCollection* c =
      held->is(ebs_OBJECT_COLLECTION_ID)
          ? dynamic_cast<const ebs_ObjectCollection*>(held)
          : nullptr;
  if (c == nullptr) {
    throw ert_Error("%s:\nwrong array object (%s)", kPrlArrProcessG,
                    held->pid().nameE);
  }
  // From here on callers may rely on at least one element: process() divides by the size and takes
  // the first result as its base.
  if (c->size() == 0) throw ert_Error("%s:\narray is empty", kPrlArrProcessG);
  return *c;
}

namespace {

// Element iA of the collection as a local detector.
const vde_LocalDetector& prlArrElement(const ebs_ObjectCollection& cA,
                                       int32 iA, ebs_ObjectPtr& holdA) {
  // The returned reference points into the object held by holdA, so the caller keeps holdA in
  // scope while it uses the detector.
  holdA = cA.objectPtr(iA);
  const vde_LocalDetector* d = localDetector(holdA.ptr());
  if (d == nullptr) {
    throw ert_Error("%s:\narray contains wrong detector object (%s)",
                    kPrlArrProcessG, className(holdA.ptr()));
  }
  return *d;
}

}  // namespace

ets_Float2DVec vde_LocalDetectorPrlArr::refDepthPose() const {
  // A default array answers (0, 0) here, because collection() would throw for it.
  if (arrE.empty()) return ets_Float2DVec();
  const ebs_ObjectCollection& c = collection();
  std::vector<ets_Float2DVec> poses;
  for (int32 i = 0; i < c.size(); ++i) {
    ebs_ObjectPtr hold;
    poses.push_back(prlArrElement(c, i, hold).refDepthPose());
  }
  return meanPose(poses);
}

float vde_LocalDetectorPrlArr::process(const eim_Image& imageA,
                                       const egp_SpatialGraph& inGraphA,
                                       egp_SpatialGraph& outGraphA) const {
  // Comes before the method check, so an empty array is reported as such even when the method is
  // unknown too.
  const ebs_ObjectCollection& c = collection();
  const int32 n = c.size();
  const std::string method = fusionMethodE.cStr();
  // Refused before a detector runs, so a misspelt method costs no detection.
  if (!method.empty() && method != "max conf" && method != "append nodes" &&
      method != "fuse graphs") {
    throw ert_Error("%s:\nUnhandled fusion method '%s'", kPrlArrProcessG,
                    method.c_str());
  }
  // Children write to work, not to outGraphA. Were outGraphA the same object as inGraphA, the
  // second child would otherwise see the first one's result.
  egp_SpatialGraph result;
  egp_SpatialGraph work;
  float conf = 0;
  if (method.empty() || method == "max conf") {
    // Starts below the usual confidences so that a negative one can still become best and reach
    // the fallback below.
    float best = -FLT_MAX;
    for (int32 i = 0; i < n; ++i) {
      ebs_ObjectPtr hold;
      const float c1 = prlArrElement(c, i, hold).process(imageA, inGraphA, work);
      // The strict comparison keeps the earlier detector on a tie. A NaN confidence never wins.
      if (c1 > best) {
        result = work;
        best = c1;
      }
    }
    conf = best;
  } else if (method == "append nodes") {
    float sum = 0;
    for (int32 i = 0; i < n; ++i) {
      ebs_ObjectPtr hold;
      const float c1 = prlArrElement(c, i, hold).process(imageA, inGraphA, work);
      // The first graph is taken whole, with its edges and principal matrix. Later graphs add
      // nodes alone, and equal ids are not merged.
      if (i == 0) {
        result = work;
        sum = c1;
        continue;
      }
      for (int32 k = 0; k < work.numberOfNodes(); ++k) {
        egp_SpatialNode& added =
            static_cast<egp_SpatialNode&>(result.addNode());
        added = work.spatialNode(k);
      }
      sum += c1;
    }
    // Negative confidences count in the mean: 0.1 and -0.5 give -0.2, which then falls back to the
    // input graph.
    conf = sum / static_cast<float>(n);
  } else {
    // Per node id in order of first appearance: weighted position sum and
    // weight.
    struct Fused {
      egp_SpatialNode nodeE;
      ets_Float3DVec sumE;
      float weightE;
    };
    std::vector<Fused> fused;
    ets_Float3DMat m;
    float total = 0;
    int32 count = 0;
    for (int32 i = 0; i < n; ++i) {
      ebs_ObjectPtr hold;
      const float c1 = prlArrElement(c, i, hold).process(imageA, inGraphA, work);
      // Written as a negation so that NaN is skipped as well as zero and negative values. The
      // weights summed below are therefore positive.
      if (!(c1 > 0)) continue;
      m = m + work.principalMatE * c1;
      total += c1;
      ++count;
      for (int32 k = 0; k < work.numberOfNodes(); ++k) {
        const egp_SpatialNode& node = work.spatialNode(k);
        ets_Float3DVec weighted = node.positionE;
        weighted *= c1;
        bool known = false;
        for (Fused& f : fused) {
          if (f.nodeE.idE != node.idE) continue;
          f.sumE += weighted;
          f.weightE += c1;
          known = true;
          break;
        }
        // The first detector to report an id supplies the node's other data. Later ones change
        // just its position.
        if (!known) fused.push_back(Fused{node, weighted, c1});
      }
    }
    if (count == 0) {
      // Nothing usable: the face graph stays, as with the other methods,
      // rather than an empty graph taking its place.
      outGraphA = inGraphA;
      return 0;
    }
    m = m * (1.0f / total);
    result.numberOfNodes(static_cast<int32>(fused.size()));
    for (size_t k = 0; k < fused.size(); ++k) {
      egp_SpatialNode& node = result.spatialNode(static_cast<int32>(k));
      node = fused[k].nodeE;
      ets_Float3DVec p = fused[k].sumE;
      // Divides by the node's own weight, not by total. A node at p seen once with confidence 0.3
      // has the sum 0.3p and returns to p, instead of being pulled towards the origin.
      p *= 1.0f / fused[k].weightE;
      node.positionE = p;
    }
    result.principalMatE = m;
    // Averages over the positive results, so skipped detectors do not lower the confidence.
    conf = total / static_cast<float>(count);
  }
  // Exactly 0 passes and keeps the fused graph.
  if (conf < 0) {
    result = inGraphA;
    conf = 0;
  }
  outGraphA = result;
  return conf;
}

esm_OutStream& vde_LocalDetectorPrlArr::writeData(esm_OutStream& outA) const {
  // Labels and line ends exist in the text form alone. The binary form relies on order, so
  // readData() must take the fields in this same sequence.
  ebs_version(outA, pid(), kPrlArrVersionG, true);
  if (outA.text()) outA.write("arr = ");
  arrE.write(outA);
  if (outA.text()) {
    esm_endl(outA);
    outA.write("fusion method = ");
  }
  fusionMethodE.writeBlock(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& vde_LocalDetectorPrlArr::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kPrlArrVersionG, true);
  // Reads into locals and commits at the end, so a failing read leaves the old collection and
  // method in place.
  ebs_ObjectRef arr;
  if (inA.text()) inA.check("arr =");
  arr.read(inA);
  // Starts from the present value, which a version 1.00 stream then leaves unchanged.
  ebs_String method = fusionMethodE;
  if (version >= 101) {
    if (inA.text()) inA.check("fusion method =");
    method.readBlock(inA);
  }
  arrE.swap(arr);
  fusionMethodE = method;
  return inA;
}

// ---- vde_LocalDetectorSequence

namespace {

const vde_LocalDetector& sequenceElement(const ebs_ObjectList& listA, int32 iA,
                                         ebs_ObjectPtr& holdA) {
  holdA = listA.objectPtr(iA);
  const vde_LocalDetector* d = localDetector(holdA.ptr());
  if (d == nullptr) {
    throw ert_Error("%s:\nsequenceE[%i] is %s (must be vde_LocalDetector)",
                    kSequenceProcessG, iA, className(holdA.ptr()));
  }
  return *d;
}

}  // namespace

ets_Float2DVec vde_LocalDetectorSequence::refDepthPose() const {
  std::vector<ets_Float2DVec> poses;
  for (int32 i = 0; i < sequenceE.size(); ++i) {
    ebs_ObjectPtr hold;
    poses.push_back(sequenceElement(sequenceE, i, hold).refDepthPose());
  }
  return meanPose(poses);
}

float vde_LocalDetectorSequence::process(const eim_Image& imageA,
                                         const egp_SpatialGraph& inGraphA,
                                         egp_SpatialGraph& outGraphA) const {
  // The working copy keeps inGraphA unchanged while the children refine.
  egp_SpatialGraph g(inGraphA);
  float sum = 0;
  const int32 n = sequenceE.size();
  for (int32 i = 0; i < n; ++i) {
    ebs_ObjectPtr hold;
    // The child gets g as input and output at once, so it must cope with both being one graph.
    // Negative confidences enter the sum unclamped, and the sequence can return a negative mean.
    sum += sequenceElement(sequenceE, i, hold).process(imageA, g, g);
  }
  outGraphA = g;
  return n > 0 ? sum / static_cast<float>(n) : 0.0f;
}

esm_OutStream& vde_LocalDetectorSequence::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kSequenceVersionG, true);
  if (outA.text()) outA.write("sequence = ");
  sequenceE.write(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& vde_LocalDetectorSequence::readData(esm_InStream& inA) {
  // Read to move past the version. Its value selects nothing, as there is one layout.
  ebs_version(inA, pid(), kSequenceVersionG, true);
  if (inA.text()) inA.check("sequence =");
  ebs_ObjectList list;
  list.read(inA);
  sequenceE = list;
  return inA;
}
