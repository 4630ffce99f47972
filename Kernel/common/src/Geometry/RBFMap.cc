/*
 * Fits and evaluates point maps made of a linear transform plus a weighted sum of radial functions
 * around the source points. compute() fits the transform, fills a matrix of radial values between
 * source points and solves for the weights of the remaining offsets; mapPoint() adds both parts
 * for one point. The 2D map does this lazily behind initializedE, which its setters clear, while
 * the 3D map recomputes on assignment and reading. Streams carry the inputs of the fit and not its
 * results.
 */
#include "Kernel/common/src/Geometry/RBFMap.h"

#include <cfloat>
#include <cmath>

#include "Kernel/common/src/Stream/Field.h"

namespace {

// Indexed by the enum's value, so the order is fixed. Values start at 1, which leaves entry 0
// null.
const char* const kRbfNames[12] = {nullptr,
                                   "ege_RBF_IDENTITY",
                                   "ege_RBF_LINEAR",
                                   "ege_RBF_THIN_PLATE_SPLINE",
                                   "ege_RBF_GAUSSIAN",
                                   "ege_RBF_GAUSSIAN_AUTO",
                                   "ege_RBF_GAUSSIAN_AUTO_LOCAL",
                                   "ege_RBF_TRANS_FUNC",
                                   "ege_RBF_ONE_SIDE_CUBIC_SPLINE",
                                   "ege_RBF_HAIRY",
                                   "ege_RBF_HAIRY_AUTO",
                                   "ege_RBF_HAIRY_AUTO_LOCAL"};

// Guards the index into kRbfNames and tells whether a type read from a binary stream is defined.
bool validType(int32 typeA) { return typeA >= 1 && typeA <= 11; }

// Coordinate dA of a point.
float& coord(ets_Float2DVec& vA, int dA) { return dA == 0 ? vA.xE : vA.yE; }
float coord(const ets_Float2DVec& vA, int dA) { return dA == 0 ? vA.xE : vA.yE; }
float& coord(ets_Float3DVec& vA, int dA) {
  return dA == 0 ? vA.xE : (dA == 1 ? vA.yE : vA.zE);
}
float coord(const ets_Float3DVec& vA, int dA) {
  return dA == 0 ? vA.xE : (dA == 1 ? vA.yE : vA.zE);
}

// Squared distance in double.
template <class V>
double dist2(const V& aA, const V& bA, int dimA) {
  double s = 0;
  for (int d = 0; d < dimA; ++d) {
    // Widening before the subtraction keeps large coordinates usable: a difference of 1e20 squares
    // to 1e40, beyond a float but within a double.
    const double diff = static_cast<double>(coord(aA, d)) - coord(bA, d);
    s += diff * diff;
  }
  return s;
}

// The compactly supported types' weights at distance r for width sigma.
float transFunc(float rA, float sigmaA) {
  // Written as a negation so that a NaN distance also gives 0. Inside the width the weight falls
  // smoothly: 1 at r = 0, 0.5 at half the width, 0 at the width.
  if (!(rA <= sigmaA)) return 0;
  const float t = rA / sigmaA;
  return 1 - (3 - 2 * t) * (t * t);
}
float oneSideCubic(float rA, float sigmaA) {
  const float t = rA / sigmaA;
  // Two cubic pieces that meet at half the width: with t = 0.5 this one gives 1 + 6 * 0.25 * -0.5
  // = 0.25 and the next 2 * 0.125 = 0.25.
  if (rA <= sigmaA * 0.5f) return 1 + 6 * (t * t) * (t - 1);
  if (rA <= sigmaA) return 2 * (1 - t) * (1 - t) * (1 - t);
  return 0;
}
// At r = 0 the logarithm is minus infinity and the product would be NaN; the limit of the function
// there is 0.
float thinPlate(float r2A, float rA) { return rA == 0 ? 0.0f : r2A * std::log(rA); }

// Text streams get the label and the type's name, binary streams just the number, so readData has
// to branch in the same way.
void writeTypeField(esm_OutStream& outA, const char* labelA, int32 valueA,
                    const ebs_String& nameA) {
  if (outA.text()) {
    outA.write(labelA);
    outA.write(" = ");
    nameA.write(outA);
    esm_endl(outA);
  } else {
    outA.write(valueA);
  }
}

}  // namespace

ebs_String ege_string(ege_RBFType typeA) {
  const int32 value = static_cast<int32>(typeA);
  if (!validType(value)) {
    throw ert_Error("ets_string( ege_RBFType ): invalid type number '%i'", value);
  }
  return ebs_String(kRbfNames[value]);
}

ebs_String ets_string(ege_RBFType typeA) { return ege_string(typeA); }

ege_RBFType ege_rbfType(ebs_String textA) {
  // Starts at 1 because entry 0 is null and must not be compared. The match is on the complete
  // name.
  for (int32 v = 1; v <= 11; ++v) {
    if (textA == kRbfNames[v]) return static_cast<ege_RBFType>(v);
  }
  // Passing a null pointer to %s is undefined, hence the fallback to an empty text.
  throw ert_Error("ege_RBFType( ebs_String stringA ): invalid string '%s'",
                  textA.cStr() != nullptr ? textA.cStr() : "");
}

esm_OutStream& operator<<(esm_OutStream& outA, ege_RBFType typeA) {
  ege_string(typeA).write(outA);
  return outA;
}

esm_InStream& operator>>(esm_InStream& inA, ege_RBFType& typeA) {
  ebs_String word;
  word.readWord(inA);
  // An unknown word throws inside ege_rbfType, before the caller's value is changed.
  typeA = ege_rbfType(word);
  return inA;
}

// Shorthand for the template head and class name shared by the member definitions below; both
// macros are undefined after the instantiations.
#define EGE_RBF_TEMPLATE                                                    \
  template <class Self, class C, class V, class A, class MapBaseA, uint32 IdA, \
            int D>
#define EGE_RBF ege_RBFMapT<Self, C, V, A, MapBaseA, IdA, D>

EGE_RBF_TEMPLATE
bool EGE_RBF::operator==(const ebs_Object& objectA) const {
  // The base comparison runs first. The fields compared are the fit's inputs; weights and
  // transform are left out.
  if (!MapBaseA::operator==(objectA)) return false;
  const EGE_RBF* other = dynamic_cast<const EGE_RBF*>(&objectA);
  if (other == nullptr) return false;
  return typeE == other->typeE && altTypeE == other->altTypeE &&
         sigmaE == other->sigmaE && srcClusterE == other->srcClusterE &&
         dstClusterE == other->dstClusterE;
}

EGE_RBF_TEMPLATE
void EGE_RBF::free() {
  srcClusterE.free();
  dstClusterE.free();
  for (int d = 0; d < D; ++d) coeffsE[d].free();
}

EGE_RBF_TEMPLATE
const Self& EGE_RBF::map(const C& inA, C& outA) const {
  // When inA and outA are the same cluster this keeps the size, and the copy of each point below
  // keeps the input intact while the output is written.
  outA.size(inA.size());
  for (int32 i = 0; i < inA.size(); ++i) {
    const V in = inA[i];
    // Goes through the derived class's map(), so a 2D map that is not yet computed gets computed
    // at the first point.
    this->self().map(in, outA[i]);
  }
  return this->self();
}

// Copies the inputs and neither transform nor weights, so the caller has to recompute or mark the
// map as not computed.
EGE_RBF_TEMPLATE
void EGE_RBF::assignFields(const ege_RBFMapT& otherA) {
  srcClusterE = otherA.srcClusterE;
  dstClusterE = otherA.dstClusterE;
  typeE = otherA.typeE;
  altTypeE = otherA.altTypeE;
  sigmaE = otherA.sigmaE;
}

EGE_RBF_TEMPLATE
esm_OutStream& EGE_RBF::writeData(esm_OutStream& outA) const {
  // The label comes from the object's actual class, which lets the 2D and 3D maps share this code
  // and still store distinct names.
  const std::string versionLabel = std::string(this->pid().nameE) + " version";
  esm_writeField(outA, versionLabel.c_str(), version());
  esm_writeField(outA, "src cluster", srcClusterE);
  esm_writeField(outA, "dst cluster", dstClusterE);
  writeTypeField(outA, "type", typeE, ege_string(typeE));
  writeTypeField(outA, "alt type", altTypeE, ets_string(altTypeE));
  esm_writeField(outA, "sigma", sigmaE);
  return outA;
}

EGE_RBF_TEMPLATE
esm_InStream& EGE_RBF::readData(esm_InStream& inA) {
  const std::string versionLabel = std::string(this->pid().nameE) + " version";
  ebs_Version stored;
  esm_readField(inA, versionLabel.c_str(), stored);
  version().checkNewer(stored, this->pid());
  // Everything is read into locals and assigned at the end, so a stream that fails halfway leaves
  // the map as it was.
  C src, dst;
  esm_readField(inA, "src cluster", src);
  esm_readField(inA, "dst cluster", dst);
  ege_RBFType type = ege_RBF_LINEAR;
  ets_AltType altType = ets_LINEAR;
  float sigma = 0;
  if (inA.text()) {
    inA.check("type =");
    inA >> type;
    inA.check("alt type =");
    inA >> altType;
  } else {
    int32 rawType = 0, rawAlt = 0;
    inA.read(rawType);
    inA.read(rawAlt);
    // Any int32 is a radial type (later use refuses the undefined ones); a
    // transform kind must be one of the nine.
    if (rawAlt < ets_IDENTITY || rawAlt > ets_RIGID_MIRROR_L2) {
      throw ert_RangeError("esm_InStream& %s::read( esm_InStream& inA ): invalid "
                           "alt type number '%i'",
                           this->pid().nameE, rawAlt);
    }
    type = static_cast<ege_RBFType>(rawType);
    altType = static_cast<ets_AltType>(rawAlt);
  }
  esm_readField(inA, "sigma", sigma);
  srcClusterE = src;
  dstClusterE = dst;
  typeE = type;
  altTypeE = altType;
  sigmaE = sigma;
  return inA;
}

// Const because lazy evaluation calls it from const methods; the transform, weights and widths it
// fills are mutable. It throws on clusters of unequal size or an undefined type, and merely warns
// when the matrix cannot be solved.
EGE_RBF_TEMPLATE
void EGE_RBF::compute(const char* sizeTextA) const {
  const int32 n = srcClusterE.size();
  if (dstClusterE.size() != n) {
    throw ert_Error(sizeTextA, n, dstClusterE.size());
  }
  // Must come before the early return: small clusters and the identity type have no weights, and
  // mapPoint then uses this transform alone.
  altE = srcClusterE.alt(dstClusterE, altTypeE);
  if (n <= affineOnlyUpTo() || typeE == ege_RBF_IDENTITY) return;
  if (!validType(typeE)) {
    throw ert_Error("estimateRBFTransform: undefined radial basis function type '%d'",
                    static_cast<int32>(typeE));
  }
  const V* p = srcClusterE.arrPtrE;
  ets_FloatMat a(n, n);
  const float sigma = sigmaE;
  float diag = 1;
  // Lower triangle first; the automatic widths need every distance.
  for (int32 i = 1; i < n; ++i) {
    // Visits each pair once: for n = 3 these are (1,0), (2,0) and (2,1). The upper half is
    // mirrored further down.
    for (int32 j = 0; j < i; ++j) {
      const double d2 = dist2(p[i], p[j], D);
      const float r2 = static_cast<float>(d2);
      const float r = static_cast<float>(std::sqrt(d2));
      float value = r2;
      switch (typeE) {
        case ege_RBF_LINEAR: value = r; break;
        case ege_RBF_THIN_PLATE_SPLINE: value = thinPlate(r2, r); break;
        case ege_RBF_GAUSSIAN: value = std::exp(-r2 / (sigma * sigma)); break;
        case ege_RBF_TRANS_FUNC: value = transFunc(r, sigma); break;
        case ege_RBF_ONE_SIDE_CUBIC_SPLINE: value = oneSideCubic(r, sigma); break;
        case ege_RBF_HAIRY:
          value = static_cast<float>(std::sqrt(d2 + static_cast<double>(sigma * sigma)));
          break;
        default: break;  // the automatic widths: r2 for now
      }
      a[i][j] = value;
    }
  }
  // The diagonal is the radial function at distance 0: 0 for the linear and thin plate types,
  // sigma for the hairy type, and the preset 1 for the Gaussian and compact ones.
  switch (typeE) {
    case ege_RBF_LINEAR:
    case ege_RBF_THIN_PLATE_SPLINE: diag = 0; break;
    case ege_RBF_HAIRY: diag = sigma; break;
    case ege_RBF_GAUSSIAN_AUTO:
    case ege_RBF_HAIRY_AUTO: {
      // The smallest squared distance of two source points becomes the common squared width. For
      // distances 3, 4 and 5 it is 9, so sigmaE becomes 3 and the Gaussian entry at distance 4 is
      // exp(-16 / 9), about 0.17.
      float d2 = 3.4028235e38f;
      for (int32 i = 1; i < n; ++i) {
        for (int32 j = 0; j < i; ++j) d2 = a[i][j] < d2 ? a[i][j] : d2;
      }
      // Overwrites the caller's sigma, because mapPoint takes the width for the automatic types
      // from this field.
      sigmaE = std::sqrt(d2);
      for (int32 i = 1; i < n; ++i) {
        for (int32 j = 0; j < i; ++j) {
          a[i][j] = typeE == ege_RBF_GAUSSIAN_AUTO ? std::exp(-a[i][j] / d2)
                                                   : std::sqrt(a[i][j] + d2);
        }
      }
      diag = typeE == ege_RBF_GAUSSIAN_AUTO ? 1.0f : sigmaE;
      break;
    }
    case ege_RBF_GAUSSIAN_AUTO_LOCAL:
    case ege_RBF_HAIRY_AUTO_LOCAL: {
      ebs_FloatArr& s = localSigma2ArrE;
      s.size(n, false);
      s.init(3.4028235e38f);
      // Row 0 has no entries in the lower triangle, so its nearest neighbour needs a pass of its
      // own.
      for (int32 k = 1; k < n; ++k) {
        const float r2 = static_cast<float>(dist2(p[0], p[k], D));
        if (r2 < s[0]) s[0] = r2;
      }
      // Other rows take the smallest squared distance to an earlier point. Points at 0, 3 and 4 on
      // a line give the squared widths 9, 9 and 1.
      for (int32 i = 1; i < n; ++i) {
        for (int32 j = 0; j < i; ++j) {
          if (a[i][j] < s[i]) s[i] = a[i][j];
        }
      }
      const bool gauss = typeE == ege_RBF_GAUSSIAN_AUTO_LOCAL;
      for (int32 i = 1; i < n; ++i) {
        for (int32 j = 0; j < i; ++j) {
          // Replaces the squared distances in place, so the widths must be complete before this
          // loop starts.
          a[i][j] = gauss ? std::exp(-a[i][j] / s[i]) : std::sqrt(a[i][j] + s[i]);
        }
      }
      // Each row has its own width and hence its own diagonal, which is why the shared diagonal
      // below skips the local types.
      for (int32 i = 0; i < n; ++i) a[i][i] = gauss ? 1.0f : std::sqrt(s[i]);
      break;
    }
    default: break;
  }
  if (typeE != ege_RBF_GAUSSIAN_AUTO_LOCAL && typeE != ege_RBF_HAIRY_AUTO_LOCAL) {
    for (int32 i = 0; i < n; ++i) a[i][i] = diag;
  }
  // Mirrors the finished lower half, since the solver gets the full matrix.
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) a[j][i] = a[i][j];
  }
  // The weights have to make up what the transform leaves over, so the offsets are taken from the
  // transformed source points. The distances above use the untransformed ones, as mapPoint does.
  C q(srcClusterE);
  q.transform(altE);
  static const char* const kWarnings[3] = {
      "init: matrix inversion failed for xCoeffs.\n",
      "init: matrix inversion failed for yCoeffs.\n",
      "init: matrix inversion failed for zCoeffs.\n"};
  // Every coordinate's offsets in one elimination: column d of b.
  ets_FloatMat b(D, n);
  for (int32 i = 0; i < n; ++i) {
    for (int d = 0; d < D; ++d) b[i][d] = coord(dstClusterE[i], d) - coord(q[i], d);
  }
  bool ok = false;
  const ets_FloatMat c = a.solve(b, &ok);
  for (int d = 0; d < D; ++d) {
    ets_FloatVec w;
    if (ok) {
      w = c.column(d);
    } else {
      // One warning per coordinate; the 2D map uses the first two texts.
      ert_warning("%s", kWarnings[d]);
      // A failed solve leaves half-reduced right sides, no weights: no
      // coordinate gets a radial part.
      w.size(n, false);
      w.init(0);
    }
    coeffsE[d] = w;
  }
}

EGE_RBF_TEMPLATE
void EGE_RBF::mapPoint(const V& inA, V& outA, const char* typeTextA) const {
  // A copy, since inA and outA may be the same point. The output is written at the very end, so an
  // exception leaves it unchanged.
  const V in = inA;
  V p;
  altE.map(in, p);
  const int32 n = srcClusterE.size();
  // The same limit as in compute(). It is tested before the type, so an undefined type causes no
  // error while the cluster is this small.
  if (n <= affineOnlyUpTo()) {
    outA = p;
    return;
  }
  if (!validType(typeE)) throw ert_Error(typeTextA, static_cast<int32>(typeE));
  if (typeE == ege_RBF_IDENTITY) {
    outA = p;
    return;
  }
  const bool local =
      typeE == ege_RBF_GAUSSIAN_AUTO_LOCAL || typeE == ege_RBF_HAIRY_AUTO_LOCAL;
  for (int d = 0; d < D; ++d) {
    // The loop below indexes weights and local widths by source point, so a count that differs
    // from the cluster's would read outside the arrays.
    if (coeffsE[d].size() != n || (local && localSigma2ArrE.size() != n)) {
      throw ert_RangeError(
          "void %s::map( const vec& inA, vec& outA ) const: %i source points "
          "but %i weights: the map was not computed for its clusters",
          this->pid().nameE, n, coeffsE[d].size());
    }
  }
  const V* src = srcClusterE.arrPtrE;
  const double sigma2 = static_cast<double>(sigmaE) * sigmaE;
  for (int32 i = 0; i < n; ++i) {
    const double d2 = dist2(in, src[i], D);
    const float r = static_cast<float>(std::sqrt(d2));
    float w = 0;
    // These formulas must match the ones in compute(), or the weights would not fit. The automatic
    // types share a branch with their fixed counterparts because compute() left their width in
    // sigmaE.
    switch (typeE) {
      case ege_RBF_LINEAR: w = r; break;
      case ege_RBF_THIN_PLATE_SPLINE: w = thinPlate(r * r, r); break;
      case ege_RBF_GAUSSIAN:
      case ege_RBF_GAUSSIAN_AUTO: w = static_cast<float>(std::exp(-d2 / sigma2)); break;
      case ege_RBF_GAUSSIAN_AUTO_LOCAL:
        w = static_cast<float>(std::exp(-d2 / localSigma2ArrE[i]));
        break;
      case ege_RBF_TRANS_FUNC: w = transFunc(r, sigmaE); break;
      case ege_RBF_ONE_SIDE_CUBIC_SPLINE: w = oneSideCubic(r, sigmaE); break;
      case ege_RBF_HAIRY:
      case ege_RBF_HAIRY_AUTO: w = static_cast<float>(std::sqrt(d2 + sigma2)); break;
      case ege_RBF_HAIRY_AUTO_LOCAL:
        w = static_cast<float>(std::sqrt(localSigma2ArrE[i] + d2));
        break;
      default: break;
    }
    // One radial value serves all coordinates: with the linear type, a source point at distance 5
    // with weights 0.1 and -0.2 adds 0.5 to x and -1 to y.
    for (int d = 0; d < D; ++d) coord(p, d) += coeffsE[d][i] * w;
  }
  outA = p;
}

// The templates are defined in this file, so the 2D and 3D versions are instantiated here for
// other files to link against.
template class ege_RBFMapT<ege_RBFMap2D, ege_Cluster2D, ets_Float2DVec,
                           ets_Float2DAlt, ets_VectorMap2D, ege_RBF_MAP2D_ID, 2>;
template class ege_RBFMapT<ege_RBFMap3D, ege_Cluster3D, ets_Float3DVec,
                           ets_Float3DAlt, ets_VectorMap3D, ege_RBF_MAP3D_ID, 3>;

#undef EGE_RBF
#undef EGE_RBF_TEMPLATE

// ---- ege_RBFMap2D

ege_RBFMap2D& ege_RBFMap2D::operator=(const ege_RBFMap2D& mapA) {
  // Returning early keeps the computed state when a map is assigned to itself.
  if (this == &mapA) return *this;
  assignFields(mapA);
  // The weights were not copied, so the next use has to compute them.
  initializedE = false;
  return *this;
}

ege_RBFMap2D& ege_RBFMap2D::srcCluster(const ege_Cluster2D& clusterA, bool checkA) {
  // With checkA false, an equal cluster keeps the computed map. Cluster equality has a tolerance,
  // so tiny shifts are ignored as well; pass true to store the points regardless.
  if (!checkA && srcClusterE == clusterA) return *this;
  initializedE = false;
  srcClusterE = clusterA;
  return *this;
}

ege_RBFMap2D& ege_RBFMap2D::dstCluster(const ege_Cluster2D& clusterA, bool checkA) {
  // Follows the same rule as srcCluster.
  if (!checkA && dstClusterE == clusterA) return *this;
  initializedE = false;
  dstClusterE = clusterA;
  return *this;
}

ege_RBFMap2D& ege_RBFMap2D::type(ege_RBFType typeA) {
  if (typeA != typeE) {
    initializedE = false;
    typeE = typeA;
  }
  return *this;
}

ege_RBFMap2D& ege_RBFMap2D::altType(ets_AltType altTypeA) {
  if (altTypeA != altTypeE) {
    initializedE = false;
    altTypeE = altTypeA;
  }
  return *this;
}

ege_RBFMap2D& ege_RBFMap2D::sigma(float sigmaA) {
  sigmaE = sigmaA;
  // These four types take their width from the caller, so weights fitted with the old one no
  // longer apply.
  if (typeE == ege_RBF_GAUSSIAN || typeE == ege_RBF_TRANS_FUNC ||
      typeE == ege_RBF_ONE_SIDE_CUBIC_SPLINE || typeE == ege_RBF_HAIRY) {
    initializedE = false;
  }
  return *this;
}

void ege_RBFMap2D::init() const {
  compute(
      "void ege_RBFMap2D::init() const: source and destination clusters have "
      "incompatible size '%d' '%d'");
  // Set after compute() has returned: if it throws, the flag stays false and the next use tries
  // again.
  initializedE = true;
}

const ets_Float2DAlt& ege_RBFMap2D::alt() const {
  // The transform is a result of the fit, so asking for it can trigger the computation and its
  // errors.
  if (!initializedE) init();
  return altE;
}

void ege_RBFMap2D::map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const {
  if (!initializedE) init();
  mapPoint(inA, outA, "ege_RBFMap2D::project: undefined radial basis function type %d");
}

esm_InStream& ege_RBFMap2D::readData(esm_InStream& inA) {
  ege_RBFMapT::readData(inA);
  // The stream holds no weights, so those of the previous contents must not be used with the new
  // clusters.
  initializedE = false;
  return inA;
}

// ---- ege_RBFMap3D

ege_RBFMap3D& ege_RBFMap3D::operator=(const ege_RBFMap3D& mapA) {
  if (this == &mapA) return *this;
  assignFields(mapA);
  // Computed at once because the 3D map() does not check for a missing fit. Assigning a map whose
  // clusters differ in size therefore throws here.
  initialize();
  return *this;
}

// The result is true whenever it returns; failures arrive as exceptions from compute().
bool ege_RBFMap3D::initialize() const {
  compute(
      "void ege_RBFMap3D::init() const: source and destination clusters have "
      "incompatible size '%d' '%d'");
  return true;
}

void ege_RBFMap3D::map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const {
  // Expects initialize() to have run since the last change of the fields. The count check in
  // mapPoint notices a different number of points but not moved ones.
  mapPoint(inA, outA, "ege_RBFMap3D::map: undefined radial basis function type %d");
}

esm_InStream& ege_RBFMap3D::readData(esm_InStream& inA) {
  ege_RBFMapT::readData(inA);
  // Reading can fail here after the fields were replaced, for example when the stored clusters
  // differ in size.
  initialize();
  return inA;
}

// ---- cluster map builders

ege_RBFMap2D ege_Cluster2D::map(const ege_Cluster2D& dstA, ets_AltType altTypeA,
                                ege_RBFType rbfTypeA) const {
  ege_RBFMap2D rbf;
  rbf.type(rbfTypeA);
  rbf.altType(altTypeA);
  // Passing true skips the comparison with the new map's own cluster.
  rbf.srcCluster(*this, true);
  rbf.dstCluster(dstA, true);
  // Computing now makes size and type errors appear in this call and not at the first mapped
  // point.
  rbf.init();
  return rbf;
}

ege_RBFMap3D ege_Cluster3D::map(const ege_Cluster3D& dstA, ets_AltType altTypeA,
                                ege_RBFType rbfTypeA) const {
  ege_RBFMap3D rbf;
  rbf.typeE = rbfTypeA;
  rbf.altTypeE = altTypeA;
  rbf.srcClusterE = *this;
  rbf.dstClusterE = dstA;
  // The fields are set directly, without setters, so this has to come after the last of them.
  rbf.initialize();
  return rbf;
}
