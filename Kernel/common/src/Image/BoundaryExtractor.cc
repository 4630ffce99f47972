/*
 * Turns the edge pixels of an image into a polygon: extract readies a byte image, filters it into
 * edgeImageE, takes the first positive pixel, follows the chain from there, then copies and
 * simplifies it. The steps hand data on through the mutable members workImageE, workRectE and
 * edgeImageE, so extract changes the object although it is const, and one extractor cannot serve
 * two calls at the same time. The order matters: connectNeighborVertices limits its search by the
 * rectangle that prepareWorkImage sets, and erases the pixels it traces.
 */
#include "Kernel/common/src/Image/BoundaryExtractor.h"

#include <utility>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"

namespace {

// One chain being traced: its own copy of the edge pixels and, while it
// tries the branches of a fork, the longest branch so far.
struct Trace {
  std::vector<float> pixels;
  std::vector<ets_Int2DVec> chain;
  std::vector<ets_Int2DVec> forks;  // the candidates of an open fork
  // Index in forks of the next candidate to try.
  size_t next = 0;
  bool hasBest = false;
  std::vector<ets_Int2DVec> best;
  // The mask as the best branch left it, taken over together with its points.
  std::vector<float> bestPixels;
};

}  // namespace

eim_BoundaryExtractor::eim_BoundaryExtractor() : maxArcErrorE(2.0f) {
  kernelE.size(3, 3);
  // The nine weights sum to 0, so a flat area gives 0 and is no edge. A pixel of 200 on a straight
  // border with 0 has five bright neighbours and gives 200 - 5 * 25 = 75; the dark pixel facing it
  // gives -75, so the outline lies on the bright side.
  kernelE.init(-0.125f);
  kernelE.pixels()[4] = 1.0f;
}

eim_BoundaryExtractor::eim_BoundaryExtractor(
    const eim_BoundaryExtractor& otherA)
    : eim_BoundaryExtractor() {
  // Assignment copies the max arc error alone; the kernel comes from the delegated constructor.
  operator=(otherA);
}

eim_BoundaryExtractor::eim_BoundaryExtractor(const ebs_Object& objectA)
    : eim_BoundaryExtractor() {
  operator=(objectA);
}

const ebs_ClassId& eim_BoundaryExtractor::pid() const {
  return ebs_classOf<eim_BOUNDARY_EXTRACTOR_ID>();
}

ebs_Object& eim_BoundaryExtractor::operator=(const ebs_Object& objectA) {
  if (objectA.is(eim_BOUNDARY_EXTRACTOR_ID)) {
    if (auto* other = dynamic_cast<const eim_BoundaryExtractor*>(&objectA)) {
      return operator=(*other);
    }
  }
  throwCannotConvert(
      "ebs_Object& eim_BoundaryExtractor::operator=( const ebs_Object& "
      "objectA ): cannot convert class '%s&' into '%s&'",
      objectA);
}

eim_BoundaryExtractor& eim_BoundaryExtractor::operator=(
    const eim_BoundaryExtractor& otherA) {
  maxArcErrorE = otherA.maxArcErrorE;
  return *this;
}

bool eim_BoundaryExtractor::operator==(const ebs_Object& objectA) const {
  return objectA.is(eim_BOUNDARY_EXTRACTOR_ID);
}

void eim_BoundaryExtractor::prepareWorkImage(const eim_Image& imageA) const {
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    // The cast lets the pointer hold the image without a copy; extract reads it through a const
    // reference.
    workImageE = eim_ImagePtr(const_cast<eim_Image&>(imageA));
  } else {
    workImageE.create(eim_BYTE_IMAGE);
    *workImageE = imageA;
  }
  workRectE = ets_IntRect(0, 0, imageA.width(), imageA.height());
}

bool eim_BoundaryExtractor::findOutlineVertex(const eim_FloatImage& imageA,
                                              ets_Int2DVec& vertexA) const {
  for (int32 y = 0; y < imageA.heightE; ++y) {
    const float* row = imageA.pixels() + int64(y) * imageA.widthE;
    for (int32 x = 0; x < imageA.widthE; ++x) {
      if (edgePixel(row[x])) {
        vertexA = ets_Int2DVec(x, y);
        return true;
      }
    }
  }
  return false;
}

void eim_BoundaryExtractor::connectNeighborVertices(
    eim_FloatImage& imageA, ert_TmplList<ets_Int2DVec>& chainA) const {
  const int32 w = imageA.widthE, h = imageA.heightE;
  const ets_IntRect rect = workRectE;
  auto index = [w](const ets_Int2DVec& pA) { return int64(pA.yE) * w + pA.xE; };
  auto inside = [&rect](int32 xA, int32 yA) {
    return xA >= rect.vecMinE.xE && xA < rect.vecMaxE.xE &&
           yA >= rect.vecMinE.yE && yA < rect.vecMaxE.yE;
  };
  // Steps and copied pixels together; beyond this many the mask holds too
  // many forks to trace.
  const int64 bound = std::max<int64>(int64(1) << 26, 64 * int64(w) * h);
  // Grows by 1 per pass and by the mask's pixel count per branch. A 400 x 6 mask adds 2,400 per
  // branch against a bound of 67,108,864.
  int64 work = 0;

  std::vector<Trace> stack(1);
  stack[0].pixels.assign(imageA.pixels(), imageA.pixels() + imageA.sizeE);
  for (int32 i = 0; i < chainA.size(); ++i) stack[0].chain.push_back(chainA[i]);
  if (stack[0].chain.empty()) return;
  std::vector<ets_Int2DVec> found;
  for (;;) {
    if (++work > bound) {
      throw ert_Error(
          "void eim_BoundaryExtractor::connectNeighborVertices( "
          "eim_FloatImage&, ert_TmplList< ets_Int2DVec >& ) const: the "
          "outline forks too often to be traced");
    }
    // Pushing or popping invalidates this reference, so each path below finishes with t before it
    // changes the stack.
    Trace& t = stack.back();
    if (t.forks.empty()) {
      // Erase the last point, then look below, right, above and left.
      const ets_Int2DVec last = t.chain.back();
      t.pixels[index(last)] = 0.0f;
      found.clear();
      const ets_Int2DVec around[4] = {
          ets_Int2DVec(last.xE, last.yE + 1), ets_Int2DVec(last.xE + 1, last.yE),
          ets_Int2DVec(last.xE, last.yE - 1), ets_Int2DVec(last.xE - 1, last.yE)};
      for (const ets_Int2DVec& c : around) {
        // The range test must come first, as it keeps the index within the mask.
        if (inside(c.xE, c.yE) && edgePixel(t.pixels[index(c)])) {
          found.push_back(c);
        }
      }
      if (found.size() == 1) {
        t.chain.push_back(found[0]);
      } else if (found.size() > 1) {
        t.forks = found;
        t.next = 0;
        t.hasBest = false;
      } else if (stack.size() > 1) {
        // A branch ends: the parent keeps it when it is the longest so far.
        Trace done = std::move(stack.back());
        stack.pop_back();
        Trace& parent = stack.back();
        // In a 4 x 4 ring the start forks down and right, and both branches hold the other 11
        // points; the strict comparison keeps the downward one, tried first.
        if (!parent.hasBest || done.chain.size() > parent.best.size()) {
          parent.best = std::move(done.chain);
          parent.bestPixels = std::move(done.pixels);
          parent.hasBest = true;
        }
      } else {
        break;
      }
    } else if (t.next < t.forks.size()) {
      Trace branch;
      branch.pixels = t.pixels;
      branch.chain.push_back(t.forks[t.next++]);
      work += int64(branch.pixels.size());
      stack.push_back(std::move(branch));
    } else {
      // All candidates are tried. The next pass looks around the best branch's end again, finds
      // nothing left in its mask and closes this trace too.
      t.chain.insert(t.chain.end(), t.best.begin(), t.best.end());
      t.pixels = std::move(t.bestPixels);
      t.best.clear();
      t.forks.clear();
    }
  }
  Trace& root = stack[0];
  std::copy(root.pixels.begin(), root.pixels.end(), imageA.pixels());
  // The root chain began as a copy of chainA, so only the points after those are added.
  for (size_t i = chainA.size(); i < root.chain.size(); ++i) {
    chainA.add(root.chain[i]);
  }
}

void eim_BoundaryExtractor::copy(const ert_TmplList<ets_Int2DVec>& chainA,
                                 ets_IntPolygon& polygonA) const {
  polygonA.size(chainA.size(), false);
  for (int32 i = 0; i < chainA.size(); ++i) polygonA[i] = chainA[i];
}

void eim_BoundaryExtractor::extract(const eim_Image& imageA,
                                    ets_IntPolygon& polygonA) const {
  // The work image may be the caller's image: let go of it on the way out,
  // so no reference outlives an image on the caller's stack.
  struct Release {
    eim_ImagePtr& ptrE;
    // Runs as well when the convolution or the tracing throws.
    ~Release() { ptrE.free(); }
  } release{workImageE};
  prepareWorkImage(imageA);
  polygonA.size(0, false);
  // An empty image has to leave here, since the convolution throws for an image smaller than the
  // kernel.
  if (workRectE.area() == 0.0f) return;
  eim_convolution(edgeImageE,
                  static_cast<const eim_ByteImage&>(*workImageE), kernelE);
  ets_Int2DVec start;
  if (!findOutlineVertex(edgeImageE, start)) return;
  ert_TmplList<ets_Int2DVec> chain;
  chain.add(start);
  connectNeighborVertices(edgeImageE, chain);
  copy(chain, polygonA);
  // The 12 outline points of a 4 x 4 block come down to its four corners at the default error.
  polygonA.simplify(maxArcErrorE);
}

esm_OutStream& eim_BoundaryExtractor::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.text()) outA.write("eim_BoundaryExtractor version = ");
  ebs_Version(100).write(outA);
  if (outA.text()) outA.write("\nmax arc error = ");
  outA.write(maxArcErrorE);
  if (outA.text()) outA.write("\n");
  return outA;
}

esm_InStream& eim_BoundaryExtractor::read(esm_InStream& inA) {
  readChecked(inA);
  if (inA.text()) inA.check("eim_BoundaryExtractor version =");
  ebs_Version version;
  version.read(inA);
  ebs_Version(100).checkNewer(version, pid());
  if (inA.text()) inA.check("max arc error =");
  // A read that throws leaves the old max arc error in place.
  float value = 0.0f;
  inA.read(value);
  maxArcErrorE = value;
  return inA;
}
