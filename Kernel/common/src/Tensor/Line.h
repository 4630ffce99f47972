#ifndef KERNEL_COMMON_SRC_TENSOR_LINE_H_
#define KERNEL_COMMON_SRC_TENSOR_LINE_H_

#include "Kernel/common/src/Tensor/SmallVec.h"

// A plane line in double precision: a start point and a direction; the
// parameter t counts in units of the direction. A value with a class id but
// no object base, stored without a header: text "start = ( x, y )\n
// direction = ( x, y )\n", binary four doubles.
class ets_Line {
 public:
  ets_Double2DVec startE;
  ets_Double2DVec directionE;

  ets_Line() {}
  ets_Line(const ets_Line& lineA) : startE(lineA.startE), directionE(lineA.directionE) {}
  ets_Line(const ets_Double2DVec& startA, const ets_Double2DVec& directionA)
      : startE(startA), directionE(directionA) {}
  virtual ~ets_Line() {}
  virtual const ebs_ClassId& pid() const { return ebs_classOf<ets_LINE_ID>(); }
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

  ets_Line& operator=(const ets_Line& lineA) {
    startE = lineA.startE;
    directionE = lineA.directionE;
    return *this;
  }
  void create(const ets_Double2DVec& startA, const ets_Double2DVec& directionA) {
    startE = startA;
    directionE = directionA;
  }
  void rawInit() {}

  ets_Double2DVec point(double tA) const { return startE + directionE * tA; }
  // The parameter t at which point(t) lies on otherA; parallel lines give
  // the largest float value, 3.4028234663852886e38.
  double intersection(const ets_Line& otherA) const;
};

#endif  // KERNEL_COMMON_SRC_TENSOR_LINE_H_
