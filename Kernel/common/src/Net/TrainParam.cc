/*
 * Copies, compares and stores two parameter records, and decides when a training run ends. Each
 * readData fills a local record and assigns it to the object after the last field, so a read that
 * throws midway leaves the object as it was. Labels and field order must stay the same between
 * writeData and readData. A new field has to be added to assignment, comparison and both stream
 * methods.
 */
#include "Kernel/common/src/Net/TrainParam.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

// The copy constructor and readData also go through here, so a field left out would be lost in
// those paths too.
enn_TrainParam& enn_TrainParam::operator=(const enn_TrainParam& paramA) {
  noImproveEpochsE = paramA.noImproveEpochsE;
  maxEpochsE = paramA.maxEpochsE;
  minErrorE = paramA.minErrorE;
  testFractionE = paramA.testFractionE;
  shuffleE = paramA.shuffleE;
  return *this;
}

bool enn_TrainParam::operator==(const ebs_Object& objectA) const {
  // Has to come first: the static_cast below relies on this comparison having turned away objects
  // of other classes.
  if (!ebs_Object::operator==(objectA)) return false;
  const auto& other = static_cast<const enn_TrainParam&>(objectA);
  return noImproveEpochsE == other.noImproveEpochsE &&
         maxEpochsE == other.maxEpochsE && minErrorE == other.minErrorE &&
         testFractionE == other.testFractionE && shuffleE == other.shuffleE;
}

bool enn_TrainParam::terminate(int32 epochA, float errorA,
                               int32 noImproveEpochsA) const {
  // Any one limit ends the run, and all comparisons are strict. With the defaults, epoch 100 goes
  // on and 101 ends; 50 epochs without improvement go on and 51 end; an error of exactly 0 does
  // not end it. An epoch limit of 0 is still active, as just negative values switch it off.
  return (maxEpochsE >= 0 && maxEpochsE < epochA) || errorA < minErrorE ||
         (noImproveEpochsE >= 0 && noImproveEpochsE < noImproveEpochsA);
}

esm_OutStream& enn_TrainParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 101, false);
  esm_writeAligned(outA, "no improve epochs = ", noImproveEpochsE);
  esm_writeAligned(outA, "max epochs =        ", maxEpochsE);
  esm_writeAligned(outA, "min error =         ", minErrorE);
  esm_writeAligned(outA, "test fraction =     ", testFractionE);
  esm_writeAligned(outA, "shuffle =           ", shuffleE);
  return outA;
}

esm_InStream& enn_TrainParam::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 101, false);
  // Starts from the current values, not the defaults, so data of version 1.00 leave the test
  // fraction and shuffle flag of this object as they were.
  enn_TrainParam read(*this);
  esm_readField(inA, "no improve epochs", read.noImproveEpochsE);
  esm_readField(inA, "max epochs", read.maxEpochsE);
  esm_readField(inA, "min error", read.minErrorE);
  // Data of 1.00 have no such fields; reading on would run into whatever follows the record.
  if (version >= 101) {
    esm_readField(inA, "test fraction", read.testFractionE);
    esm_readField(inA, "shuffle", read.shuffleE);
  }
  *this = read;
  return inA;
}

enn_ActivityScheme& enn_ActivityScheme::operator=(
    const enn_ActivityScheme& schemeA) {
  if (this == &schemeA) return *this;
  posDistanceE = schemeA.posDistanceE;
  negDistanceE = schemeA.negDistanceE;
  patternTypeE = schemeA.patternTypeE;
  positionsE = schemeA.positionsE;
  borderDistanceE = schemeA.borderDistanceE;
  return *this;
}

bool enn_ActivityScheme::operator==(const ebs_Object& objectA) const {
  const enn_ActivityScheme* other =
      as<enn_ActivityScheme>(objectA, enn_ACTIVITY_SCHEME_ID);
  // The null test must stand first: as() gives null for an object that is not an activity scheme,
  // and && then skips the field reads.
  return other != nullptr && posDistanceE == other->posDistanceE &&
         negDistanceE == other->negDistanceE &&
         patternTypeE == other->patternTypeE &&
         positionsE == other->positionsE &&
         borderDistanceE == other->borderDistanceE;
}

esm_OutStream& enn_ActivityScheme::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "pos distance =    ", posDistanceE);
  esm_writeAligned(outA, "neg distance =    ", negDistanceE);
  esm_writeAligned(outA, "pattern type =    ", patternTypeE);
  esm_writeAligned(outA, "positions =        ", positionsE);
  esm_writeAligned(outA, "border distance = ", borderDistanceE);
  return outA;
}

esm_InStream& enn_ActivityScheme::readData(esm_InStream& inA) {
  // The returned version is not needed, since there is one field layout.
  ebs_version(inA, pid(), 100, false);
  // Defaults are enough as a start because every field is read below.
  enn_ActivityScheme read;
  esm_readField(inA, "pos distance", read.posDistanceE);
  esm_readField(inA, "neg distance", read.negDistanceE);
  esm_readField(inA, "pattern type", read.patternTypeE);
  esm_readField(inA, "positions", read.positionsE);
  esm_readField(inA, "border distance", read.borderDistanceE);
  *this = read;
  return inA;
}
