/*
 * Lets the constant test classifiers be registered and streamed. Each write method has a read
 * method using the same field name, and the two must stay in step. Members without a field here
 * are not written.
 */
#include "Kernel/common/src/Classifier/testing/FakeClassifiers.h"

#include "Kernel/common/src/Stream/Field.h"

EBS_DEFINE_CLASS_MODULE(e17, E17_CLASS_LIST);

void e17_init() {
  static bool done = false;
  if (done) return;
  done = true;
  // The registered classes derive from vcl_ classes, so that module is set up first.
  vcl_init();
  e17_classRegistryInit();
}

esm_OutStream& e17_ConstantClassifier::writeData(esm_OutStream& outA) const {
  return esm_writeField(outA, "value", valueE);
}

esm_InStream& e17_ConstantClassifier::readData(esm_InStream& inA) {
  return esm_readField(inA, "value", valueE);
}

esm_OutStream& e17_ConstantSwitch::writeData(esm_OutStream& outA) const {
  return esm_writeField(outA, "outcome", outcomeE);
}

esm_InStream& e17_ConstantSwitch::readData(esm_InStream& inA) {
  return esm_readField(inA, "outcome", outcomeE);
}

esm_OutStream& e17_ConstantMultiClassifier::writeData(esm_OutStream& outA) const {
  return esm_writeField(outA, "conf", confE);
}

esm_InStream& e17_ConstantMultiClassifier::readData(esm_InStream& inA) {
  return esm_readField(inA, "conf", confE);
}
