// Least-squares transforms between clusters whose points pair by index.
// Every fit is closed-form; sums run in index order: squared norms and dot
// products added in double and rounded to float after every addition,
// component products added in float.
#include <cmath>

#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Statistics/Functions.h"
#include "Kernel/common/src/Stream/StdStream.h"

namespace {

// An absolute limit, compared with sums of squared coordinates (and in the 2D linear fit with a
// determinant of them), so its effect depends on the units of the points.
const float kEps = 1e-20f;

bool tiny(float xA) { return std::fabs(xA) < kEps; }

// A running sum of norms or dot products.
void addRounded(float& sumA, float termA) {
  sumA = static_cast<float>(static_cast<double>(sumA) + termA);
}

// sqrt(sumB / sumA), with 1e-20 in double for a vanishing sumA.
float spreadRatio(float sumAA, float sumBA) {
  // With sums 4 and 16 the ratio is 2. If the source has no extent the fixed divisor avoids a
  // division by zero: two zero sums give 0, while sumBA = 1 gives 1e10.
  if (tiny(sumAA)) return static_cast<float>(std::sqrt(sumBA / 1e-20));
  return std::sqrt(sumBA / sumAA);
}

// |cos| and |sin| of the angle whose tangent is qA / pA.
void angleMagnitudes(float pA, float qA, float& cA, float& sA) {
  // The signs of pA and qA are lost here, so callers must try the sign combinations. For p = 3, q
  // = -4 the tangent is -1.333, giving cos 0.6 and sin 0.8. A vanishing pA means a right angle and
  // would otherwise be a divisor.
  if (tiny(pA)) {
    cA = 0;
    sA = 1;
    return;
  }
  const float t = qA / pA;
  cA = static_cast<float>(std::sqrt(1.0 / (static_cast<double>(t) * t + 1.0)));
  sA = std::sqrt(1 - cA * cA);
}

// Scale as the ratio of root-mean-square distances from the two centres. Rotating or mirroring
// either set leaves it unchanged, so it can be computed independently of the rotation. The loop
// runs over srcA's count, so dstA must hold at least as many points.
template <class V>
float spreadOf(const ert_TmplArr<V>& srcA, const V& csA,
               const ert_TmplArr<V>& dstA, const V& cdA) {
  float sa = 0, sb = 0;
  for (int32 i = 0; i < srcA.sizeE; ++i) {
    addRounded(sa, (srcA.arrPtrE[i] - csA).norm2());
    addRounded(sb, (dstA.arrPtrE[i] - cdA).norm2());
  }
  return spreadRatio(sa, sb);
}

// The point-pair sums of the 2D rotation fits: C(row, col) = sum b.row * a.col.
struct Cross2D {
  float xx = 0, xy = 0, yx = 0, yy = 0;
  Cross2D(const ege_Cluster2D& srcA, const ets_Float2DVec& csA,
          const ege_Cluster2D& dstA, const ets_Float2DVec& cdA) {
    for (int32 i = 0; i < srcA.sizeE; ++i) {
      const ets_Float2DVec a = srcA.arrPtrE[i] - csA;
      const ets_Float2DVec b = dstA.arrPtrE[i] - cdA;
      xx += b.xE * a.xE;
      xy += b.xE * a.yE;
      yx += b.yE * a.xE;
      yy += b.yE * a.yE;
    }
  }
  // Equals the sum of b · (M a). For a rotation or reflection M the lengths of M a are fixed, so
  // the highest score is also the smallest squared error.
  float score(const ets_Float2DMat& mA) const {
    return mA.m00E * xx + mA.m01E * xy + mA.m10E * yx + mA.m11E * yy;
  }
};

ets_Float2DMat rotation(float cA, float sA) { return ets_Float2DMat(cA, -sA, sA, cA); }
// Determinant -(c² + s²), that is -1 for a unit pair, where rotation() gives +1.
ets_Float2DMat reflection(float cA, float sA) { return ets_Float2DMat(cA, sA, sA, -cA); }

// M = sigma R, v = c_d - sigma (R c_s).
ets_Float2DAlt scaledAlt(const ets_Float2DMat& rA, float sigmaA,
                         const ets_Float2DVec& csA, const ets_Float2DVec& cdA) {
  ets_Float2DAlt alt;
  alt.matE = rA * sigmaA;
  // Chosen so that the source centre lands exactly on the destination centre, whatever the
  // rotation and scale.
  alt.vecE = cdA - sigmaA * (rA * csA);
  return alt;
}

// Same centre-to-centre rule as scaledAlt, for a matrix that already contains its scale.
ets_Float2DAlt linearAlt(const ets_Float2DMat& mA, const ets_Float2DVec& csA,
                         const ets_Float2DVec& cdA) {
  ets_Float2DAlt alt;
  alt.matE = mA;
  alt.vecE = cdA - mA * csA;
  return alt;
}

// Sum of squared distances left after mapping, used to decide between the plain and the mirrored
// L2 fit.
float fitError(const ets_Float2DAlt& altA, const ege_Cluster2D& srcA,
               const ege_Cluster2D& dstA) {
  float e = 0;
  for (int32 i = 0; i < srcA.sizeE; ++i) {
    ets_Float2DVec p;
    altA.map(srcA.arrPtrE[i], p);
    addRounded(e, (p - dstA.arrPtrE[i]).norm2());
  }
  return e;
}

// Copies row by row; mA must have at least three rows and three columns.
ets_Float3DMat toMat3(const ets_FloatMat& mA) {
  return ets_Float3DMat(mA[0][0], mA[0][1], mA[0][2], mA[1][0], mA[1][1],
                        mA[1][2], mA[2][0], mA[2][1], mA[2][2]);
}

ets_Float3DMat identity3() {
  ets_Float3DMat m;
  m.setIdentity();
  return m;
}

// Below this share of the largest singular value the cross-covariance counts
// as rank-deficient: its Gram-matrix route leaves rounding noise of about
// 3e-4 of the largest value on an exactly flat set.
const float kRankCut = 2e-3f;

// The rotation U V^T of the cross-covariance K = sum b a^T. When K has rank
// two (three points, coplanar sets) the third column of U is not determined
// by the data; it becomes u1 x u2, signed so that the result is a rotation.
ets_Float3DMat rigidRotation(const ets_FloatMat& kA) {
  ets_FloatMat u, v;
  ebs_FloatArr w;
  est_svd(kA, u, w, v);
  // These tests take w as sorted from largest to smallest. With w = (5, 2, 0.004) the cut is 0.01,
  // so the third column is rebuilt; with w[2] = 0.02 it is kept. If w[1] vanishes too, u2 is no
  // reliable direction to build from and U stays as returned.
  if (w[1] > 1e-10f && w[2] <= kRankCut * w[0]) {
    const ets_Float3DVec u1(u[0][0], u[1][0], u[2][0]);
    const ets_Float3DVec u2(u[0][1], u[1][1], u[2][1]);
    ets_Float3DVec u3 = u1 % u2;
    // u1 x u2 gives U determinant +1. If V has determinant -1 the product would be a reflection,
    // so the column is flipped to make both determinants agree.
    if (toMat3(v).det() < 0) u3 *= -1.0f;
    u[0][2] = u3.xE;
    u[1][2] = u3.yE;
    u[2][2] = u3.zE;
  }
  return toMat3(u * v.transposed());
}

}  // namespace

// Finds the transform that takes this cluster's points onto those of clusterA. The requested type
// is first lowered to what the number of points can determine, then fitted about the two centres.
ets_Float2DAlt ege_Cluster2D::alt(const ege_Cluster2D& clusterA,
                                  ets_AltType altTypeA) const {
  ets_Float2DAlt result;
  result.setIdentity();
  if (clusterA.sizeE != sizeE) {
    throw ert_Error(
        "ets_Float2DAlt ege_Cluster2D::alt( const ege_Cluster2D& clusterA, "
        "ets_AltType altTypeA ) const: clusterA.size() = '%i' differs from "
        "size() = '%i' ",
        clusterA.sizeE, sizeE);
  }
  const int32 n = sizeE;
  ets_AltType type = altTypeA;
  // Two points lie on one line, which fixes neither a general matrix nor a mirror side. The order
  // of the two tests matters: ets_LINEAR with one point becomes ets_RIGID here and ets_TRANS
  // below. The L2 types are not lowered; their own zero-spread test covers a single point.
  if ((type == ets_LINEAR || type == ets_RIGID_MIRROR) && n < 3) type = ets_RIGID;
  if ((type == ets_TRANS_SCALE || type == ets_RIGID || type == ets_RIGID_MIRROR) &&
      n <= 1) {
    type = ets_TRANS;
  }
  // Must precede center(), since an empty cluster has no mean.
  if (n == 0 || type == ets_IDENTITY) return result;
  const ets_Float2DVec cs = center();
  const ets_Float2DVec cd = clusterA.center();
  const ets_Float2DMat id(1, 0, 0, 1);
  switch (type) {
    case ets_TRANS:
      result.vecE = cd - cs;
      return result;
    case ets_TRANS_SCALE:
      return scaledAlt(id, spreadOf(*this, cs, clusterA, cd), cs, cd);
    case ets_RIGID: {
      const Cross2D c(*this, cs, clusterA, cd);
      // The score of a rotation is p cos + q sin, which peaks where the tangent is q / p.
      const float p = c.xx + c.yy, q = c.yx - c.xy;
      float cosA, sinA;
      angleMagnitudes(p, q, cosA, sinA);
      // Restores the lost signs by trying all four. For p = -3, q = 4 the scores are 1.4, -5, 5
      // and -1.4, so (-0.6, 0.8) wins.
      const float cand[4][2] = {
          {cosA, sinA}, {cosA, -sinA}, {-cosA, sinA}, {-cosA, -sinA}};
      float score[4];
      for (int k = 0; k < 4; ++k) score[k] = cand[k][0] * p + cand[k][1] * q;
      // Index 3 doubles as "nothing found yet". The first candidate that no other beats is taken,
      // so ties go to the lower index.
      int pick = 3;
      for (int k = 0; k < 3 && pick == 3; ++k) {
        bool atLeast = true;
        for (int j = 0; j < 4; ++j) atLeast = atLeast && score[k] >= score[j];
        if (atLeast) pick = k;
      }
      return scaledAlt(rotation(cand[pick][0], cand[pick][1]),
                       spreadOf(*this, cs, clusterA, cd), cs, cd);
    }
    case ets_LINEAR: {
      float axx = 0, axy = 0, ayy = 0, kxx = 0, kxy = 0, kyx = 0, kyy = 0;
      for (int32 i = 0; i < n; ++i) {
        const ets_Float2DVec a = arrPtrE[i] - cs;
        // Subtracting cs instead of cd does not alter the sums in exact arithmetic: the a vectors
        // add up to zero about their mean, so a constant offset in b cancels out.
        const ets_Float2DVec b = clusterA.arrPtrE[i] - cs;
        axx += a.xE * a.xE;
        axy += a.xE * a.yE;
        ayy += a.yE * a.yE;
        kxx += b.xE * a.xE;
        kxy += b.xE * a.yE;
        kyx += b.yE * a.xE;
        kyy += b.yE * a.yE;
      }
      const float det = axx * ayy - axy * axy;
      // Source points on one line leave the matrix undetermined, so the fit falls back to a pure
      // translation without scale.
      if (tiny(det)) return linearAlt(id, cs, cd);
      // K times the inverse of the symmetric matrix A, written out. With axx = ayy = 2, axy = 0
      // and kxx = 4 the first entry is 4 * 2 / 4 = 2.
      const ets_Float2DMat m((kxx * ayy - axy * kxy) / det,
                             (kxy * axx - axy * kxx) / det,
                             (kyx * ayy - axy * kyy) / det,
                             (kyy * axx - axy * kyx) / det);
      return linearAlt(m, cs, cd);
    }
    case ets_RIGID_MIRROR: {
      const Cross2D c(*this, cs, clusterA, cd);
      float cosA, sinA, cosF, sinF;
      angleMagnitudes(c.xx + c.yy, c.yx - c.xy, cosA, sinA);
      // A reflection scores (xx - yy) cos + (xy + yx) sin. Both terms are negated here, which
      // leaves their quotient, and so the magnitudes, unchanged.
      angleMagnitudes(c.yy - c.xx, -c.yx - c.xy, cosF, sinF);
      const ets_Float2DMat cand[8] = {
          rotation(cosA, sinA),    rotation(cosA, -sinA),
          rotation(-cosA, sinA),   rotation(-cosA, -sinA),
          reflection(-cosF, -sinF), reflection(-cosF, sinF),
          reflection(cosF, -sinF), reflection(cosF, sinF)};
      int pick = 0;
      float best = -3.4028235e38f;
      for (int k = 0; k < 8; ++k) {
        const float s = c.score(cand[k]);
        // The strict comparison keeps the earlier candidate on a tie. As rotations come first, a
        // reflection is chosen only when it scores higher.
        if (s > best) {
          best = s;
          pick = k;
        }
      }
      return scaledAlt(cand[pick], spreadOf(*this, cs, clusterA, cd), cs, cd);
    }
    case ets_RIGID_L2:
    case ets_RIGID_MIRROR_L2: {
      // Rotation and scale are solved together here, so no spreadOf is needed: s is the source
      // spread, d and x the cosine and sine parts, dm and xm the same for a mirrored source.
      float s = 0, d = 0, x = 0, dm = 0, xm = 0;
      for (int32 i = 0; i < n; ++i) {
        const ets_Float2DVec a = arrPtrE[i] - cs;
        const ets_Float2DVec b = clusterA.arrPtrE[i] - cd;
        addRounded(s, a.norm2());
        addRounded(d, a * b);
        addRounded(x, a.yE * b.xE - a.xE * b.yE);
        addRounded(dm, ets_Float2DVec(-a.xE, a.yE) * b);
        addRounded(xm, a.yE * b.xE + a.xE * b.yE);
      }
      ets_Float2DMat plain = id, mirrored = id;
      // Coincident source points, including a single one, keep the identity matrices and so yield
      // a translation.
      if (!tiny(s)) {
        const float inv = 1 / s;
        const float p = d * inv, q = inv * x;
        // The scale is the length of (p, q). Source points (1, 0), (-1, 0) and targets (0, 2), (0,
        // -2) give s = 2, d = 0, x = -4, hence p = 0, q = -2: a quarter turn with scale 2.
        plain = ets_Float2DMat(p, q, -q, p);
        const float pm = dm / s, qm = xm / s;
        mirrored = ets_Float2DMat(-pm, qm, qm, pm);
      }
      const ets_Float2DAlt t1 = linearAlt(plain, cs, cd);
      if (type == ets_RIGID_L2) return t1;
      const ets_Float2DAlt t2 = linearAlt(mirrored, cs, cd);
      // Equal errors select the mirrored fit, unlike ets_RIGID_MIRROR, where ties favour the
      // rotation.
      return fitError(t2, *this, clusterA) > fitError(t1, *this, clusterA) ? t1 : t2;
    }
    default:
      throw ert_Error(
          "ets_Float2DAlt ege_Cluster2D::alt( const ege_Cluster2D& clusterA, "
          "ets_AltType altTypeA ) const: altType '%s' is not handled",
          ets_string(type).cStr());
  }
}

// The 3D counterpart: the cases after the plain translation produce a matrix m, and the
// translation follows from it and the two centres.
ets_Float3DAlt ege_Cluster3D::alt(const ege_Cluster3D& clusterA,
                                  ets_AltType altTypeA) const {
  ets_Float3DAlt result;
  result.setIdentity();
  if (clusterA.sizeE != sizeE) {
    throw ert_Error(
        "ets_Float3DAlt ege_Cluster3D::alt( const ege_Cluster3D& clusterA, "
        "ets_AltType altTypeA ) const: clusterA.size() = '%i' differs from "
        "size() = '%i' ",
        clusterA.sizeE, sizeE);
  }
  const int32 n = sizeE;
  ets_AltType type = altTypeA;
  // Centred on their mean, n points span at most n - 1 dimensions, hence the limits 4 and 3. The
  // tests must run in this order so that a type can drop several steps: ets_LINEAR with two points
  // becomes ets_RIGID, then ets_TRANS_SCALE.
  if (type == ets_LINEAR && n < 4) type = ets_RIGID;
  if (type == ets_RIGID && n < 3) type = ets_TRANS_SCALE;
  if (type == ets_TRANS_SCALE && n < 2) type = ets_TRANS;
  if (n == 0 || type == ets_IDENTITY) return result;
  const ets_Float3DVec cs = center();
  const ets_Float3DVec cd = clusterA.center();
  if (type == ets_TRANS) {
    result.vecE = cd - cs;
    return result;
  }
  float sigma = 1;
  // ets_LINEAR is included because its fallback for a singular matrix needs the scale.
  if (type == ets_TRANS_SCALE || type == ets_RIGID || type == ets_LINEAR) {
    sigma = spreadOf(*this, cs, clusterA, cd);
  }
  ets_Float3DMat m;
  switch (type) {
    case ets_TRANS_SCALE:
      m = identity3() * sigma;
      result.matE = m;
      result.vecE = cd - sigma * cs;
      return result;
    case ets_RIGID:
    case ets_LINEAR: {
      ets_FloatMat a(3, 3), k(3, 3);
      a.init(0);
      k.init(0);
      for (int32 i = 0; i < n; ++i) {
        const ets_Float3DVec ai = arrPtrE[i] - cs;
        const ets_Float3DVec bi = clusterA.arrPtrE[i] - cd;
        const float av[3] = {ai.xE, ai.yE, ai.zE};
        const float bv[3] = {bi.xE, bi.yE, bi.zE};
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) {
            // Row from the destination, column from the source, so that k * a and the rotation map
            // source to destination.
            k[r][c] += bv[r] * av[c];
            if (type == ets_LINEAR) a[r][c] += av[r] * av[c];
          }
        }
      }
      if (type == ets_RIGID) {
        m = rigidRotation(k) * sigma;
      } else {
        bool ok = false;
        // Replaces a with its inverse. Coplanar source points make it singular, in which case a
        // notice is printed and a uniform scale without rotation is used.
        a.invert(&ok);
        if (ok) {
          m = toMat3(k * a);
        } else {
          eout.write("no success");
          esm_endl(eout);
          m = identity3() * sigma;
        }
      }
      break;
    }
    // Each axis gets its own spread ratio and there is no rotation. The ratios are square roots,
    // so an axis is not flipped, and an axis without extent in both sets gets scale 0.
    case ets_TRANS_SCALE_XYZ: {
      float sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
      for (int32 i = 0; i < n; ++i) {
        const ets_Float3DVec ai = arrPtrE[i] - cs;
        const ets_Float3DVec bi = clusterA.arrPtrE[i] - cd;
        sa[0] += ai.xE * ai.xE;
        sa[1] += ai.yE * ai.yE;
        sa[2] += ai.zE * ai.zE;
        sb[0] += bi.xE * bi.xE;
        sb[1] += bi.yE * bi.yE;
        sb[2] += bi.zE * bi.zE;
      }
      m = ets_Float3DMat(spreadRatio(sa[0], sb[0]), 0, 0, 0,
                         spreadRatio(sa[1], sb[1]), 0, 0, 0,
                         spreadRatio(sa[2], sb[2]));
      break;
    }
    default:
      // The mirror and L2 types handled in 2D end here. Empty clusters have already returned the
      // identity.
      throw ert_Error(
          "ets_Float3DAlt ege_Cluster3D::alt( const ege_Cluster3D& clusterA, "
          "ets_AltType altTypeA ) const: altType '%s' is not handled",
          ets_string(type).cStr());
  }
  result.matE = m;
  result.vecE = cd - m * cs;
  return result;
}

// Fits a scaled rotation whose first two rows project the 3D points onto the 2D ones. An
// unconstrained least-squares solution comes first; its two rows are then made perpendicular and
// of unit length, and their former lengths supply the scale.
ets_Float3DAlt ege_rigidAlt(const ege_Cluster3D& srcA, const ege_Cluster2D& dstA) {
  if (srcA.sizeE != dstA.sizeE) {
    throw ert_Error("%s:\ncluster-sizes differ",
                    "ets_Float3DAlt ege_rigidAlt( const ege_Cluster3D& srcA, "
                    "const ege_Cluster2D& dstA )");
  }
  const ets_Float3DVec m = srcA.center();
  const ets_Float2DVec o = dstA.center();
  float sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
  float kxx = 0, kxy = 0, kxz = 0, kyx = 0, kyy = 0, kyz = 0;
  for (int32 i = 0; i < srcA.sizeE; ++i) {
    const ets_Float3DVec a = srcA.arrPtrE[i] - m;
    const ets_Float2DVec b = dstA.arrPtrE[i] - o;
    sxx += a.xE * a.xE;
    syy += a.yE * a.yE;
    szz += a.zE * a.zE;
    sxy += a.xE * a.yE;
    sxz += a.xE * a.zE;
    syz += a.yE * a.zE;
    kxx += b.xE * a.xE;
    kxy += b.xE * a.yE;
    kxz += b.xE * a.zE;
    kyx += b.yE * a.xE;
    kyy += b.yE * a.yE;
    kyz += b.yE * a.zE;
  }
  // A model lying in a plane of constant z would make the matrix singular. The z row and column
  // are then replaced by those of the identity. For example, sxx + syy = 200 and szz = 1e-6 count
  // as flat, because 200 exceeds 100.
  const bool flat = static_cast<double>(sxx + syy) > 1e8 * static_cast<double>(szz);
  const ets_Float3DMat s = flat ? ets_Float3DMat(sxx, sxy, 0, sxy, syy, 0, 0, 0, 1)
                                : ets_Float3DMat(sxx, sxy, sxz, sxy, syy, syz,
                                                 sxz, syz, szz);
  const ets_Float3DMat k(kxx, kxy, kxz, kyx, kyy, kyz, 0, 0, 0);
  const ets_Float3DMat l = k * s.inverted();
  ets_Float3DVec r1(l.m00E, l.m01E, l.m02E), r2(l.m10E, l.m11E, l.m12E);
  ets_Float3DVec w = r1 + r2;
  const double ww = static_cast<double>(w.xE) * w.xE +
                    static_cast<double>(w.yE) * w.yE +
                    static_cast<double>(w.zE) * w.zE;
  // Subtracting lambda * w from both rows makes their product zero when lambda² - lambda + g / ww
  // = 0; the smaller root moves them least. For (1, 0, 0) and (0.6, 0.8, 0), g / ww = 0.6 / 3.2 =
  // 0.1875 and lambda = 0.25, giving (0.6, -0.2, 0) and (0.2, 0.6, 0). Rows that cancel out are
  // skipped, since ww is a divisor.
  if (!(ww < 1e-20)) {
    const float g = r1 * r2;
    const double inner = 0.25 - static_cast<float>(g / ww);
    // Exactly, inner is |r1 - r2|² / (4 ww) and cannot be negative; the clamp catches rounding
    // when the rows are nearly equal.
    const float lambda =
        static_cast<float>(0.5 - std::sqrt(inner > 0 ? inner : 0.0));
    w *= lambda;
    r1 -= w;
    r2 -= w;
  }
  // Taken before normalizing, because the scale below needs the original lengths. A vanishing row
  // is left as it is, having no direction to normalize.
  const float n1 = r1.norm2(), n2 = r2.norm2();
  if (!(n1 < 1e-20f)) r1.normalize();
  if (!(n2 < 1e-20f)) r2.normalize();
  // Completes a right-handed set when r1 and r2 are perpendicular unit vectors.
  const ets_Float3DVec r3 = r1 % r2;
  const ets_Float3DMat rot(r1.xE, r1.yE, r1.zE, r2.xE, r2.yE, r2.zE, r3.xE,
                           r3.yE, r3.zE);
  // Root mean square of the two row lengths: squared lengths 4 and 16 give sqrt(10), about 3.16.
  const float scale =
      static_cast<float>(std::sqrt((static_cast<double>(n1) + n2) * 0.5));
  ets_Float3DAlt result;
  result.matE = rot * scale;
  // The 2D points are taken to lie at z = 0, so the model's centre maps to (o.xE, o.yE, 0).
  result.vecE = ets_Float3DVec(o.xE, o.yE, 0) - result.matE * m;
  return result;
}
