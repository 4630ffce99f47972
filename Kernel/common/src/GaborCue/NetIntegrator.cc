/*
 * Reduces a graph's node similarities to one value with a net, and keeps the parameter records
 * that configure net-graph training. The integrator accepts another integrator or a bare net, and
 * sim hands the node similarities to the net it holds. The training record nests the data record
 * beside the net and learning parameters. Labels and their order in a writeData must match the
 * readData of the same class. Reads go into a local object first, which replaces the current state
 * at the end.
 */
#include "Kernel/common/src/GaborCue/NetIntegrator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// Another integrator is tried first, then a bare net, so a net can be assigned directly. No return
// follows cannotConvert, so it has to leave by an exception.
ebs_Object& egc_NetIntegrator::operator=(const ebs_Object& objectA) {
  if (const auto* other = as<egc_NetIntegrator>(objectA, egc_NET_INTEGRATOR_ID)) {
    return operator=(*other);
  }
  if (objectA.is(enn_NET_ID)) {
    netRefE = objectA;
    return *this;
  }
  cannotConvert(objectA);
}

// The similarities reach the net as they stand and in their given order, with no scaling or
// averaging here, so the net has to be trained on the same node order.
float egc_NetIntegrator::sim(const ebs_FloatArr& nodeSimArrA) const {
  const enn_Net* net = netRefE.empty() ? nullptr : dynamic_cast<const enn_Net*>(netRefE.get());
  if (net == nullptr) {
    throw ert_Error(
        "float egc_NetIntegrator::sim( const ebs_FloatArr& nodeSimArrA ) const: "
        "the integrator holds no net");
  }
  return net->activity(nodeSimArrA);
}

esm_OutStream& egc_NetIntegrator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "net ref = ", netRefE);
  return outA;
}

esm_InStream& egc_NetIntegrator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  ebs_ObjectRef net;
  esm_readField(inA, "net ref", net);
  // An empty reference is accepted, so an integrator without a net survives storing and reading.
  // The class check comes before netRefE is replaced.
  if (!net.empty() && !net.get()->is(enn_NET_ID)) {
    inA.parseError("esm_InStream& egc_NetIntegrator::read( esm_InStream& inA ): "
                   "'%s' is no net",
                   net.get()->pid().nameE);
  }
  netRefE = net;
  return inA;
}

// ---- training data

egc_TrainDataParam& egc_TrainDataParam::operator=(const egc_TrainDataParam& paramA) {
  // A new field has to be added here as well as in operator==, writeData and readData. readData
  // ends with this assignment, so a field missing here would be lost on reading even if it was
  // parsed.
  if (&paramA == this) return *this;
  imageWidthE = paramA.imageWidthE;
  imageHeightE = paramA.imageHeightE;
  gtAltTypeE = paramA.gtAltTypeE;
  pgAltTypeE = paramA.pgAltTypeE;
  pgRbfTypeE = paramA.pgRbfTypeE;
  scaleFactorE = paramA.scaleFactorE;
  gaborParamE = paramA.gaborParamE;
  return *this;
}

bool egc_TrainDataParam::operator==(const ebs_Object& objectA) const {
  // An object of another class gives null and compares unequal. The scale factors are compared
  // exactly, without a tolerance.
  const auto* other = as<egc_TrainDataParam>(objectA, egc_TRAIN_DATA_PARAM_ID);
  return other != nullptr && imageWidthE == other->imageWidthE &&
         imageHeightE == other->imageHeightE && gtAltTypeE == other->gtAltTypeE &&
         pgAltTypeE == other->pgAltTypeE && pgRbfTypeE == other->pgRbfTypeE &&
         scaleFactorE == other->scaleFactorE && gaborParamE == other->gaborParamE;
}

namespace {

// Text: the name; binary: the int32.
template <class E>
void writeEnum(esm_OutStream& outA, const char* labelA, E valueA) {
  if (outA.text()) {
    outA.write(labelA);
    outA << valueA;
    esm_endl(outA);
  } else {
    // Binary data carries no label, so the position in the stream alone tells the fields apart.
    outA.write(static_cast<int32>(valueA));
  }
}

// Binary values outside [1, lastA] are refused like unknown names.
template <class E>
void readEnum(esm_InStream& inA, const char* labelA, E& valueA, int32 lastA) {
  // In text the name is parsed by the enumeration's own operator, and lastA is not used.
  if (inA.text()) {
    inA.check(labelA);
    inA >> valueA;
    return;
  }
  int32 v = 0;
  inA.read(v);
  // The check precedes the cast, so an unlisted number is reported before it is taken for an
  // enumerator. With lastA = 11, the values 1 and 11 pass while 0 and 12 are refused.
  if (v < 1 || v > lastA) {
    inA.parseError("esm_InStream& egc_TrainDataParam::read( esm_InStream& inA ): "
                   "%s %i",
                   labelA, v);
  }
  valueA = static_cast<E>(v);
}

}  // namespace

esm_OutStream& egc_TrainDataParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "image width =  ", imageWidthE);
  esm_writeAligned(outA, "image height = ", imageHeightE);
  // The spaces after the equals sign line the values up in text; the labels used for reading leave
  // them out.
  writeEnum(outA, "gt alt type =  ", gtAltTypeE);
  writeEnum(outA, "pg alt type =  ", pgAltTypeE);
  writeEnum(outA, "pg rbf type =  ", pgRbfTypeE);
  esm_writeAligned(outA, "scale factor = ", scaleFactorE);
  esm_writeAligned(outA, "gabor param =  ", gaborParamE);
  return outA;
}

esm_InStream& egc_TrainDataParam::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  egc_TrainDataParam p;
  esm_readField(inA, "image width", p.imageWidthE);
  esm_readField(inA, "image height", p.imageHeightE);
  // The last argument is the highest value accepted in binary. An enumerator added above it needs
  // a higher limit here, or binary data holding it could be written but not read back.
  readEnum(inA, "gt alt type =", p.gtAltTypeE, 9);
  readEnum(inA, "pg alt type =", p.pgAltTypeE, 9);
  readEnum(inA, "pg rbf type =", p.pgRbfTypeE, 11);
  esm_readField(inA, "scale factor", p.scaleFactorE);
  esm_readField(inA, "gabor param", p.gaborParamE);
  *this = p;
  return inA;
}

// ---- net-graph training

egc_NetGraphTrainParam& egc_NetGraphTrainParam::operator=(
    const egc_NetGraphTrainParam& paramA) {
  if (&paramA == this) return *this;
  // The base part is copied through its own operator, then the five member records.
  evc_GraphTrainParam::operator=(paramA);
  trainDataParamE = paramA.trainDataParamE;
  activitySchemeE = paramA.activitySchemeE;
  trainParamE = paramA.trainParamE;
  learnParamE = paramA.learnParamE;
  rawNodeNetE = paramA.rawNodeNetE;
  return *this;
}

bool egc_NetGraphTrainParam::operator==(const ebs_Object& objectA) const {
  // The base comparison runs first, so a class it rejects never reaches the cast.
  if (!evc_GraphTrainParam::operator==(objectA)) return false;
  const auto* other = dynamic_cast<const egc_NetGraphTrainParam*>(&objectA);
  // A bare base record passes the base's class test alone.
  if (other == nullptr) return true;
  return trainDataParamE == other->trainDataParamE &&
         activitySchemeE == other->activitySchemeE &&
         trainParamE == other->trainParamE && learnParamE == other->learnParamE &&
         rawNodeNetE == other->rawNodeNetE;
}

esm_OutStream& egc_NetGraphTrainParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "train data param = ", trainDataParamE);
  esm_writeAligned(outA, "activity scheme =  ", activitySchemeE);
  esm_writeAligned(outA, "train param =      ", trainParamE);
  esm_writeAligned(outA, "learn param =      ", learnParamE);
  esm_writeAligned(outA, "raw node net =     ", rawNodeNetE);
  return outA;
}

esm_InStream& egc_NetGraphTrainParam::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  // The members are parsed into a fresh record and taken over together, so an exception halfway
  // leaves this object unchanged.
  egc_NetGraphTrainParam p;
  esm_readField(inA, "train data param", p.trainDataParamE);
  esm_readField(inA, "activity scheme", p.activitySchemeE);
  esm_readField(inA, "train param", p.trainParamE);
  esm_readField(inA, "learn param", p.learnParamE);
  esm_readField(inA, "raw node net", p.rawNodeNetE);
  *this = p;
  return inA;
}
