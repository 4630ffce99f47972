/*
 * Shares one set of small-matrix arithmetic between float and double through two base templates,
 * each told its concrete class (Self) and its vector type (V). The templates hold the elements and
 * return results as Self, while the concrete classes add identity, streaming and, for float, the
 * virtual vector-map interface. Results that replace a matrix go back through assign(), which
 * copies elements only and leaves the state of the other bases alone. Members such as invert()
 * work in place and return the matrix for chaining; inverted(), transposed() and the free
 * functions hand back a new one. The array class streams whole float 3x3 matrices.
 */
#ifndef KERNEL_COMMON_SRC_TENSOR_SMALLMAT_H_
#define KERNEL_COMMON_SRC_TENSOR_SMALLMAT_H_

#include "Kernel/common/src/Runtime/RefCounter.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// The 2x2 and 3x3 matrices of float and double, stored row by row. The
// float forms are vector maps (kernel objects with a class header); the
// double forms are plain values stored without a header.
//
// A singular matrix (determinant exactly 0) inverts to zeros in float and
// stays unchanged in double; normalising a singular matrix changes nothing.

template <class T, class Self, class V>
class ets_Mat2Core {
 public:
  // Row index first, then column: m01E is row 0, column 1. The constructors and all element-wise
  // code list the elements in this order.
  T m00E, m01E, m10E, m11E;

  // A default matrix is all zeros, not the identity, so its determinant is 0 and it counts as
  // singular.
  ets_Mat2Core() : m00E(0), m01E(0), m10E(0), m11E(0) {}
  ets_Mat2Core(T m00A, T m01A, T m10A, T m11A)
      : m00E(m00A), m01E(m01A), m10E(m10A), m11E(m11A) {}

  Self operator+(const Self& mA) const {
    return Self(m00E + mA.m00E, m01E + mA.m01E, m10E + mA.m10E, m11E + mA.m11E);
  }
  Self operator-(const Self& mA) const {
    return Self(m00E - mA.m00E, m01E - mA.m01E, m10E - mA.m10E, m11E - mA.m11E);
  }
  // The full sum is built in a temporary before any element is overwritten, so adding a matrix to
  // itself gives the right result.
  Self& operator+=(const Self& mA) { return assign(*this + mA); }
  Self& operator-=(const Self& mA) { return assign(*this - mA); }
  // The factor is passed by value, so one of the matrix's own elements can be used as sA without
  // changing halfway through. The determinant grows by the square of sA: (1, 2, 3, 4) times 2
  // takes it from -2 to -8.
  Self& operator*=(T sA) {
    m00E *= sA;
    m01E *= sA;
    m10E *= sA;
    m11E *= sA;
    return self();
  }
  // Row by column, with this matrix on the left, so as a map mA acts first. For example (1, 2, 3,
  // 4) * (5, 6, 7, 8) gives (19, 22, 43, 50), and swapping the operands generally gives something
  // else.
  Self operator*(const Self& mA) const {
    return Self(m00E * mA.m00E + m01E * mA.m10E, m00E * mA.m01E + m01E * mA.m11E,
                m10E * mA.m00E + m11E * mA.m10E, m10E * mA.m01E + m11E * mA.m11E);
  }
  // The vector is treated as a column on the right: (1, 2, 3, 4) applied to (1, 1) gives (3, 7).
  V operator*(const V& vA) const {
    return V(m00E * vA.xE + m01E * vA.yE, m10E * vA.xE + m11E * vA.yE);
  }
  // Exact element equality.
  bool operator==(const Self& mA) const {
    return m00E == mA.m00E && m01E == mA.m01E && m10E == mA.m10E &&
           m11E == mA.m11E;
  }
  // For (1, 2, 3, 4) this is 1 * 4 - 2 * 3 = -2; the sign is negative when the map mirrors the
  // plane.
  T det() const { return m00E * m11E - m01E * m10E; }
  Self& invert();
  Self& normalize();

 protected:
  // The cast is valid only if the object really is a Self that derives from this core. The core
  // must also stay a non-virtual base, because static_cast cannot go down from a virtual one.
  Self& self() { return static_cast<Self&>(*this); }
  Self& assign(const Self& mA) {
    m00E = mA.m00E;
    m01E = mA.m01E;
    m10E = mA.m10E;
    m11E = mA.m11E;
    return self();
  }
  // The body functions are protected, so outside code streams a matrix through the concrete
  // class's write() and read().
  void writeBody(esm_OutStream& outA) const;
  // strictA: the bracket pairs must be spaced exactly as written.
  void readBody(esm_InStream& inA, bool strictA);
};

// Works like the 2x2 core, with two differences to keep in mind: equality here is tolerant rather
// than exact, and != is supplied here, whereas the 2x2 core leaves it to the derived class.
template <class T, class Self, class V>
class ets_Mat3Core {
 public:
  T m00E, m01E, m02E, m10E, m11E, m12E, m20E, m21E, m22E;

  ets_Mat3Core()
      : m00E(0), m01E(0), m02E(0), m10E(0), m11E(0), m12E(0), m20E(0), m21E(0),
        m22E(0) {}
  ets_Mat3Core(T m00A, T m01A, T m02A, T m10A, T m11A, T m12A, T m20A, T m21A,
               T m22A)
      : m00E(m00A), m01E(m01A), m02E(m02A), m10E(m10A), m11E(m11A), m12E(m12A),
        m20E(m20A), m21E(m21A), m22E(m22A) {}

  Self operator+(const Self& mA) const;
  Self operator-(const Self& mA) const;
  Self& operator+=(const Self& mA) { return assign(*this + mA); }
  Self& operator-=(const Self& mA) { return assign(*this - mA); }
  Self& operator*=(T sA);
  Self operator*(const Self& mA) const;
  V operator*(const V& vA) const {
    return V(m00E * vA.xE + m01E * vA.yE + m02E * vA.zE,
             m10E * vA.xE + m11E * vA.yE + m12E * vA.zE,
             m20E * vA.xE + m21E * vA.yE + m22E * vA.zE);
  }
  // Elements agree to a relative 1e-4.
  bool operator==(const Self& mA) const;
  // Defined as the negation of the tolerant ==, so matrices that differ only within the tolerance
  // are not reported as different.
  bool operator!=(const Self& mA) const { return !operator==(mA); }
  // Expands along the first row, with the middle term subtracted. A diagonal matrix (2, 3, 4)
  // gives 2 * (3 * 4 - 0) = 24.
  T det() const {
    return m00E * (m11E * m22E - m12E * m21E) - m01E * (m10E * m22E - m12E * m20E) +
           m02E * (m10E * m21E - m11E * m20E);
  }
  // Hands the columns over where the constructor expects rows. For a pure rotation the result is
  // also the inverse.
  Self transposed() const {
    return Self(m00E, m10E, m20E, m01E, m11E, m21E, m02E, m12E, m22E);
  }
  Self& invert();
  Self& normalize();
  Self& normalizeCols();
  // The columns are the images of the unit axes: multiplying by (1, 0, 0) leaves exactly (m00E,
  // m10E, m20E).
  V xCol() const { return V(m00E, m10E, m20E); }
  V yCol() const { return V(m01E, m11E, m21E); }
  V zCol() const { return V(m02E, m12E, m22E); }

  Self& setRotationX(T angleA);
  Self& setRotationY(T angleA);
  Self& setRotationZ(T angleA);
  // Rotation by bA about (-sin aA, cos aA, 0).
  Self& setRotationXY(T aA, T bA);
  // Rz(v.z) * Ry(v.y) * Rx(v.x).
  Self& setRotationFromEuler(const V& vA);
  void getEulerFromRotation(V& outA) const;
  // Throws ert_Error for a matrix whose trace is too large for a rotation.
  void getAxisAngleFromRotation(V& axisA, T& angleA) const;

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  Self& assign(const Self& mA);
  // Takes all nine elements row by row, in the same order as the constructor.
  void set(T m00A, T m01A, T m02A, T m10A, T m11A, T m12A, T m20A, T m21A,
           T m22A);
  void writeBody(esm_OutStream& outA) const;
  void readBody(esm_InStream& inA, bool strictA);
};

// Elements and arithmetic come from the core, the virtual interface from the vector map. Where
// both bases declare the same operator name, using-declarations merge the overloads, since lookup
// would otherwise be ambiguous.
class ets_Float2DMat : public ets_VectorMap2D,
                       public ets_Mat2Core<float, ets_Float2DMat, ets_Float2DVec> {
 public:
  typedef ets_Mat2Core<float, ets_Float2DMat, ets_Float2DVec> Core;
  ets_Float2DMat() {}
  // Only the core is copied; the counter and map bases are default-constructed, so the copy does
  // not take over their state from the source. The counter is named here because it is a virtual
  // base, which the most derived class must construct.
  ets_Float2DMat(const ets_Float2DMat& mA)
      : ert_RefCounter(), ets_VectorMap2D(), Core(mA) {}
  ets_Float2DMat(float m00A, float m01A, float m10A, float m11A)
      : Core(m00A, m01A, m10A, m11A) {}
  // The elements are already zero when the assignment runs. The argument's static type selects the
  // ebs_Object overload, and during construction the virtual call resolves to this class's
  // version.
  explicit ets_Float2DMat(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_Float2DMat() override {}

  ets_Float2DMat& operator=(const ets_Float2DMat& mA) { return assign(mA); }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap2D& operator=(const ets_VectorMap2D& mapA) override {
    // The cast is essential: without it the call would pick this same overload again and recurse
    // without end.
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  using ets_VectorMap2D::operator==;
  using Core::operator==;
  // Needed because the 2x2 core has no != of its own; the argument type selects the core's exact
  // comparison.
  bool operator!=(const ets_Float2DMat& mA) const { return !operator==(mA); }
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;

  using Core::operator*;
  // Has the same signature as the core's vector product and therefore hides it, so the
  // using-declaration above causes no clash. The qualified call reaches the core version instead
  // of recursing.
  ets_Float2DVec operator*(const ets_Float2DVec& vA) const override {
    return Core::operator*(vA);
  }
  using ets_VectorMap2D::map;
  void map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const override {
    // The product is complete as a temporary before outA is written, so inA and outA may be the
    // same vector.
    outA = Core::operator*(inA);
  }

  ets_Float2DMat transposed() const {
    return ets_Float2DMat(m00E, m10E, m01E, m11E);
  }
  ets_Float2DMat inverted() const {
    ets_Float2DMat copy(*this);
    // Works on the local copy, so this matrix keeps its values. Since invert() returns a reference
    // to that local, the by-value return type is what makes the result outlive the call.
    return copy.invert();
  }
  ets_Float2DMat& setRotation(float angleA);
  // Angle of the first column, -pi to pi.
  float angle() const;
  // Signed singular values, larger first.
  ets_Float2DVec eigenValues() const;
};

// Has no vector-map base, so it cannot be passed where an ets_VectorMap2D is expected; pid(),
// write() and read() start their own virtual set here.
class ets_Double2DMat
    : public ets_Mat2Core<double, ets_Double2DMat, ets_Double2DVec> {
 public:
  typedef ets_Mat2Core<double, ets_Double2DMat, ets_Double2DVec> Core;
  ets_Double2DMat() {}
  ets_Double2DMat(const ets_Double2DMat& mA) : Core(mA) {}
  ets_Double2DMat(double m00A, double m01A, double m10A, double m11A)
      : Core(m00A, m01A, m10A, m11A) {}
  virtual ~ets_Double2DMat() {}
  ets_Double2DMat& operator=(const ets_Double2DMat& mA) { return assign(mA); }
  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

class ets_Float3DMat : public ets_VectorMap3D,
                       public ets_Mat3Core<float, ets_Float3DMat, ets_Float3DVec> {
 public:
  typedef ets_Mat3Core<float, ets_Float3DMat, ets_Float3DVec> Core;
  ets_Float3DMat() {}
  ets_Float3DMat(const ets_Float3DMat& mA)
      : ert_RefCounter(), ets_VectorMap3D(), Core(mA) {}
  ets_Float3DMat(float m00A, float m01A, float m02A, float m10A, float m11A,
                 float m12A, float m20A, float m21A, float m22A)
      : Core(m00A, m01A, m02A, m10A, m11A, m12A, m20A, m21A, m22A) {}
  explicit ets_Float3DMat(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_Float3DMat() override {}

  ets_Float3DMat& operator=(const ets_Float3DMat& mA) { return assign(mA); }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_VectorMap3D::operator==;
  using Core::operator==;
  using Core::operator!=;
  const ebs_ClassId& pid() const override;
  // Reads the class header only when one stands in the stream.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;

  using Core::operator*;
  // Hides the core's product of the same signature, as in the 2x2 class, so that calls through the
  // map interface and direct calls give the same result.
  ets_Float3DVec operator*(const ets_Float3DVec& vA) const override {
    return Core::operator*(vA);
  }
  using ets_VectorMap3D::map;
  void map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const override {
    outA = Core::operator*(inA);
  }

  ets_Float3DMat inverted() const {
    ets_Float3DMat copy(*this);
    return copy.invert();
  }
  ets_Float3DMat normalized() const {
    ets_Float3DMat copy(*this);
    return copy.normalize();
  }
  ets_Float3DMat normalizedCols() const {
    ets_Float3DMat copy(*this);
    return copy.normalizeCols();
  }
  // Rows, in contrast to the core's xCol(): xRow() runs along m00E, m01E, m02E. For a pure
  // rotation the rows are the columns of its inverse.
  ets_Float3DVec xRow() const { return ets_Float3DVec(m00E, m01E, m02E); }
  ets_Float3DVec yRow() const { return ets_Float3DVec(m10E, m11E, m12E); }
  // Call this when a neutral starting matrix is needed, since default construction gives zeros.
  ets_Float3DMat& setIdentity() {
    set(1, 0, 0, 0, 1, 0, 0, 0, 1);
    return *this;
  }
  // Fills every element, so init(1) is a singular matrix of ones and not the identity.
  ets_Float3DMat& init(float valueA) {
    set(valueA, valueA, valueA, valueA, valueA, valueA, valueA, valueA, valueA);
    return *this;
  }
  // Rotation by |vA| about vA.
  ets_Float3DMat& setRotation(const ets_Float3DVec& vA);
};

// Reference-counted like the float form but not a vector map, so it offers no map() and only the
// core's arithmetic.
class ets_Double3DMat
    : public ert_RefCounter,
      public ets_Mat3Core<double, ets_Double3DMat, ets_Double3DVec> {
 public:
  typedef ets_Mat3Core<double, ets_Double3DMat, ets_Double3DVec> Core;
  ets_Double3DMat() {}
  ets_Double3DMat(const ets_Double3DMat& mA) : ert_RefCounter(), Core(mA) {}
  ets_Double3DMat(double m00A, double m01A, double m02A, double m10A, double m11A,
                  double m12A, double m20A, double m21A, double m22A)
      : Core(m00A, m01A, m02A, m10A, m11A, m12A, m20A, m21A, m22A) {}
  ~ets_Double3DMat() override {}
  ets_Double3DMat& operator=(const ets_Double3DMat& mA) { return assign(mA); }
  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// Text: "size = n", then each matrix as a whole object on its own line.
class ets_Float3DMatArr : public ert_TmplArr<ets_Float3DMat>, public ebs_Object {
 public:
  typedef ert_TmplArr<ets_Float3DMat> Arr;
  ets_Float3DMatArr() {}
  ets_Float3DMatArr(const ets_Float3DMatArr& arrA)
      : ert_RefCounter(), Arr(), ebs_Object() {
    // Starts from an empty array and lets the base array's assignment do the copying, so
    // construction and assignment treat the elements alike.
    Arr::operator=(arrA);
  }
  explicit ets_Float3DMatArr(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_Float3DMatArr() override {}
  ets_Float3DMatArr& operator=(const ets_Float3DMatArr& arrA) {
    Arr::operator=(arrA);
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ets_Float3DMatArr& arrA) const;
  const ebs_ClassId& pid() const override;
  // Routes a virtual free() call to the array's deletePtrs().
  void free() override { Arr::deletePtrs(); }
  // Negative counts are parse errors; the array grows as matrices arrive.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
};

// The cores scale only in place with *=, so these give the scaled matrix as a new value. The
// factor may stand on either side for 3x3, but only on the right for 2x2.
ets_Float2DMat operator*(const ets_Float2DMat& mA, float fA);
ets_Float3DMat operator*(const ets_Float3DMat& mA, float fA);
ets_Float3DMat operator*(float fA, const ets_Float3DMat& mA);

// Unlike the members of the same name, these take a const matrix and return the result, leaving
// the argument as it was.
ets_Float2DMat normalize(const ets_Float2DMat& mA);
ets_Double2DMat normalize(const ets_Double2DMat& mA);
ets_Float3DMat ets_normalize(const ets_Float3DMat& mA);
ets_Double3DMat ets_normalize(const ets_Double3DMat& mA);
ets_Float2DMat invert(const ets_Float2DMat& mA);
ets_Double2DMat invert(const ets_Double2DMat& mA);
ets_Float3DMat ets_invert(const ets_Float3DMat& mA);
ets_Double3DMat ets_invert(const ets_Double3DMat& mA);

// Tilt of the z axis, its direction, and the in-plane angle left after
// undoing the tilt. The two-matrix forms measure the first relative to the
// second.
float ets_zTheta(const ets_Float3DMat& rA);
float ets_zPhi(const ets_Float3DMat& rA);
float ets_zAngle(const ets_Float3DMat& rA);
float ets_scaleX(const ets_Float3DMat& rA);
float ets_scaleY(const ets_Float3DMat& rA);
// Argument order matters: bA is the reference, so exchanging the two measures the opposite
// relation.
float ets_zTheta(const ets_Float3DMat& aA, const ets_Float3DMat& bA);
float ets_zPhi(const ets_Float3DMat& aA, const ets_Float3DMat& bA);
float ets_zAngle(const ets_Float3DMat& aA, const ets_Float3DMat& bA);
float ets_scaleX(const ets_Float3DMat& aA, const ets_Float3DMat& bA);
float ets_scaleY(const ets_Float3DMat& aA, const ets_Float3DMat& bA);
// The double forms cover the three angles only; the scale functions exist just for float.
double ets_zTheta(const ets_Double3DMat& rA);
double ets_zPhi(const ets_Double3DMat& rA);
double ets_zAngle(const ets_Double3DMat& rA);
double ets_zTheta(const ets_Double3DMat& aA, const ets_Double3DMat& bA);
double ets_zPhi(const ets_Double3DMat& aA, const ets_Double3DMat& bA);
double ets_zAngle(const ets_Double3DMat& aA, const ets_Double3DMat& bA);
// (x, y, z) with M = Rz(z) * Ry(y) * Rx(x).
ets_Float3DVec ets_eulerAngles(ets_Float3DMat mA);

#endif  // KERNEL_COMMON_SRC_TENSOR_SMALLMAT_H_
