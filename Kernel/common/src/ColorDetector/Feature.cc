/*
 * Supplies the defaults of the abstract cascade feature. Queries and setters that a kind does not
 * override throw an error naming the actual class, while the shorter evaluate forms forward step
 * by step to the one full evaluation a kind must define. The scan stride is derived from the
 * specs.
 */
#include "Kernel/common/src/ColorDetector/Feature.h"

#include <cmath>

#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/ColorDetector/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"

const ebs_ClassId& vcf_Feature::pid() const {
  return ebs_classOf<vcf_FEATURE_ID>();
}

// After the class check the typed operator= is called, which is virtual, so a kind that overrides
// it receives the assignment here.
ebs_Object& vcf_Feature::operator=(const ebs_Object& objectA) {
  if (objectA.is(pid())) {
    if (const auto* feature = dynamic_cast<const vcf_Feature*>(&objectA)) {
      return operator=(*feature);
    }
  }
  throwCannotConvert(
      "ebs_Object& vcf_Feature::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

int32 vcf_Feature::stride() const {
  // A stored deviation may be anything a float holds: saturate instead of
  // converting a value int32 cannot hold.
  const double stride = std::floor(2.0 * specs().transDevE);
  // NaN fails both range tests below, so it has to be caught before the cast.
  if (std::isnan(stride)) return 0;
  if (stride >= 2147483647.0) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
  if (stride <= -2147483648.0) return -2147483647 - 1;
  // Floor rounds towards minus infinity: a deviation of -0.3 gives -0.6 and a stride of -1, not 0.
  return static_cast<int32>(stride);
}

// Expands to a throw, so the methods below that return a value need no return statement. TextA
// must contain one %s, filled with the class name from the virtual pid.
#define VCF_NOT_AVAILABLE(SignatureA, TextA) \
  throw ert_Error("%s:\n" TextA, SignatureA, pid().nameE)

int32 vcf_Feature::atoms() const {
  VCF_NOT_AVAILABLE("virtual int32 vcf_Feature::atoms() const",
                    "function is not available in %s");
}

int32 vcf_Feature::stages() const {
  VCF_NOT_AVAILABLE("virtual int32 vcf_Feature::stages() const",
                    "function is not available in %s");
}

int32 vcf_Feature::activeStages() const {
  VCF_NOT_AVAILABLE("virtual int32 vcf_Feature::activeStages() const",
                    "function is not available in %s");
}

float vcf_Feature::fpr(int32) const {
  VCF_NOT_AVAILABLE("virtual float vcf_Feature::fpr( int32 stagesA ) const",
                    "function is not available in %s");
}

const vcf_Specs& vcf_Feature::specs() const {
  VCF_NOT_AVAILABLE("virtual const vcf_Specs& vcf_Feature::specs() const",
                    "function is not available in %s");
}

void vcf_Feature::specs(const vcf_Specs&) {
  VCF_NOT_AVAILABLE(
      "virtual void vcf_Feature::specs( const vcf_Specs& specsA )",
      "cannot set specs in %s");
}

void vcf_Feature::activeStages(int32) {
  VCF_NOT_AVAILABLE("virtual void vcf_Feature::activeStages( int32 stagesA )",
                    "Function is not available in %s");
}

void vcf_Feature::resetActiveStages() {
  VCF_NOT_AVAILABLE("virtual void vcf_Feature::resetActiveStages()",
                    "Function is not available in %s");
}

void vcf_Feature::checkIntegrity() const {
  VCF_NOT_AVAILABLE("virtual void vcf_Feature::checkIntegrity() const",
                    "Function is not available in %s");
}

#undef VCF_NOT_AVAILABLE

int32 vcf_Feature::evaluate(const vcf_Patch& patchA) const {
  // Local to the call: what the evaluation adds to it is dropped and just the status is returned.
  vcf_Opinion opinion;
  return evaluate(patchA, opinion);
}

int32 vcf_Feature::evaluate(const vcf_Patch& patchA, float) const {
  // Goes through the one-argument form, so a kind overriding that one changes this one as well.
  return evaluate(patchA);
}

int32 vcf_Feature::evaluate(const vcf_Patch& patchA, float,
                            vcf_Opinion& opinionA) const {
  return evaluate(patchA, opinionA);
}
