/*
 * Fake processing modules whose results are set through their members, so tests can drive a chain
 * of modules and see what reached each one. They work on the carrier dcrE like real modules: some
 * write entries and flags in inProcess, others supply data in outProcess. Commands go through
 * execute, and the fakes that handle just some of them pass the rest to epi_Module.
 */
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/processing_modules/Types.h"

EBS_DEFINE_CLASS_MODULE(e29, E29_CLASS_LIST);

void e29_init() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a nested call returns at once and the registration runs one
  // time.
  done = true;
  epi_init();
  e29_classRegistryInit();
}

// Copies the settings but not the call counters, so the target goes on counting its own calls.
e29_FakeModule& e29_FakeModule::operator=(const e29_FakeModule& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  tagE = moduleA.tagE;
  confidenceE = moduleA.confidenceE;
  readyE = moduleA.readyE;
  flowE = moduleA.flowE;
  commandE = moduleA.commandE;
  failE = moduleA.failE;
  return *this;
}

void e29_FakeModule::inProcess() const {
  ++inCountE;
  // Thrown after the count and before the carrier is touched: a failed run is counted but leaves
  // no entries behind.
  if (failE) throw ert_Error("fake module %i failed", tagE);
  ebs_IntArr& trace = dynamic_cast<ebs_IntArr&>(
      dcrE.set(epi_USER2, ebs_classOf<ebs_INT_ARR_ID>()));
  trace.add(tagE);
  dcrE.set(epi_USER1, ebs_IntObj(tagE));
  dcrE.confidence(confidenceE);
  dcrE.ready(readyE);
}

void e29_FakeModule::outProcess() const {
  ++outCountE;
  // Only a data source makes its own carrier; with another flow the carrier stays as it is.
  if (flowE != epi_DATA_SOURCE) return;
  dcrE = epi_CommonDCR();
  dcrE.set(epi_USER1, ebs_IntObj(tagE));
  dcrE.ready(true);
}

bool e29_FakeModule::executes(const ebs_String& commandA) const {
  // An empty commandE matches nothing, not even an empty command.
  return !commandE.empty() && commandA == commandE;
}

const void* e29_FakeModule::execute(const ebs_String& commandA,
                                    const void* argPtrA) {
  if (!executes(commandA)) return epi_Module::execute(commandA, argPtrA);
  ++executedE;
  return argPtrA;
}

ebs_ObjectPtr e29_FakeModule::execute(const ebs_String& commandA,
                                      const ebs_ObjectList& objectListA) {
  // Shares executedE with the pointer variant, so the count covers both; the result holds the tag
  // and the list is not looked at.
  if (!executes(commandA)) return epi_Module::execute(commandA, objectListA);
  ++executedE;
  ebs_ObjectPtr result;
  result.adopt(new ebs_IntObj(tagE));
  return result;
}

esm_OutStream& e29_FakeModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  esm_writeField(outA, "tag", tagE);
  esm_writeField(outA, "confidence", confidenceE);
  esm_writeField(outA, "ready", readyE);
  esm_writeField(outA, "flow", static_cast<int32>(flowE));
  esm_writeField(outA, "command", commandE);
  esm_writeField(outA, "fail", failE);
  return outA;
}

esm_InStream& e29_FakeModule::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  // The flow is stored as an int32, so it is read into a local and cast back to the enum.
  int32 flow = 0;
  esm_readField(inA, "tag", tagE);
  esm_readField(inA, "confidence", confidenceE);
  esm_readField(inA, "ready", readyE);
  esm_readField(inA, "flow", flow);
  esm_readField(inA, "command", commandE);
  esm_readField(inA, "fail", failE);
  flowE = static_cast<epi_DataFlowType>(flow);
  return inA;
}

// cursorE is not copied, so the target continues from its own position in the new graphs.
e29_FakeFinder& e29_FakeFinder::operator=(const e29_FakeFinder& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(moduleA);
  graphsE = moduleA.graphsE;
  rangeE[0] = moduleA.rangeE[0];
  rangeE[1] = moduleA.rangeE[1];
  rollE = moduleA.rollE;
  return *this;
}

// Hands out one graph per call. With two graphs the third call clears the ready flag, and an empty
// list does so at once.
void e29_FakeFinder::outProcess() const {
  if (cursorE >= graphsE.size()) {
    dcrE.ready(false);
    return;
  }
  dcrE.set(epi_MAIN_SPATIAL_GRAPH, graphsE.object(cursorE++));
  dcrE.ready(true);
}

bool e29_FakeFinder::executes(const ebs_String& commandA) const {
  return commandA == "set range" || commandA == "set roll";
}

const void* e29_FakeFinder::execute(const ebs_String& commandA,
                                    const void* argPtrA) {
  // The caller must pass two floats for "set range" and one for "set roll"; for other commands the
  // pointer is passed on unread.
  const float* v = static_cast<const float*>(argPtrA);
  if (commandA == "set range") {
    rangeE[0] = v[0];
    rangeE[1] = v[1];
    return nullptr;
  }
  if (commandA == "set roll") {
    rollE = v[0];
    return nullptr;
  }
  return epi_Module::execute(commandA, argPtrA);
}

// The cursor is not stored; the field order must match readData.
esm_OutStream& e29_FakeFinder::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  esm_writeField(outA, "graphs", graphsE);
  esm_writeField(outA, "range 0", rangeE[0]);
  esm_writeField(outA, "range 1", rangeE[1]);
  return esm_writeField(outA, "roll", rollE);
}

esm_InStream& e29_FakeFinder::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  esm_readField(inA, "graphs", graphsE);
  esm_readField(inA, "range 0", rangeE[0]);
  esm_readField(inA, "range 1", rangeE[1]);
  return esm_readField(inA, "roll", rollE);
}

const void* e29_RecordingModule::execute(const ebs_String& commandA,
                                         const void* argPtrA) {
  const std::string name = commandA.cStr();
  // Keeps the bare pointer, not the data behind it, which may be gone once a test looks; observerE
  // can read it during the call.
  commandsE.push_back({name, argPtrA});
  if (observerE) observerE(name, argPtrA);
  return argPtrA;
}

void e29_ColorModule::inProcess() const {
  // Checks presence alone, not the class of the entry.
  if (!dcrE.contains(epi_MAIN_UV_IMAGE)) {
    throw ert_Error("%s:\nColor image required",
                    "void e29_ColorModule::inProcess() const");
  }
  dcrE.ready(true);
}
