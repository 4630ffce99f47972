#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_TESTING_FAKEMODULES_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_TESTING_FAKEMODULES_H_

#include <functional>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Modules made for tests, in library 29 of the kernel branch (tag "29", so
// their names begin with "e29_"), which no kernel module uses. They are
// registered like real modules, so lists copy them through the registry and
// read them back from streams.
#define E29_CLASS_LIST(CLASS, ROW)                       \
  CLASS(e29_FAKE_MODULE_ID, e29_FakeModule, epi_Module)  \
  CLASS(e29_FAKE_DETECTOR_ID, e29_FakeDetector, e29_FakeModule) \
  CLASS(e29_FAKE_FINDER_ID, e29_FakeFinder, epi_Module) \
  CLASS(e29_RECORDING_MODULE_ID, e29_RecordingModule, epi_Module) \
  CLASS(e29_COLOR_MODULE_ID, e29_ColorModule, epi_Module)

// e29_init: once only, epi_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e29, 29 << 12, E29_CLASS_LIST);

// A module whose behaviour is set by its fields. inProcess appends the tag
// to an ebs_IntArr under epi_USER2 (the trace of the members that ran),
// stores it as an ebs_IntObj under epi_USER1, sets the carrier's confidence
// and ready flag and fails when asked to. A source makes a ready carrier
// holding its tag in outProcess. It accepts one command. The counters are
// working state: neither stored nor copied.
class e29_FakeModule
    : public ebs_Stored<e29_FakeModule, e29_FAKE_MODULE_ID, epi_Module> {
 public:
  int32 tagE = 0;
  float confidenceE = 0;
  bool readyE = true;
  epi_DataFlowType flowE = epi_DATA_PROCESS;
  ebs_String commandE;
  bool failE = false;

  mutable int32 inCountE = 0;
  mutable int32 outCountE = 0;
  int32 executedE = 0;

  e29_FakeModule() {}
  // A processing module with this tag and confidence.
  e29_FakeModule(int32 tagA, float confidenceA, bool readyA = true)
      : tagE(tagA), confidenceE(confidenceA), readyE(readyA) {}
  e29_FakeModule(const e29_FakeModule& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }

  e29_FakeModule& operator=(const e29_FakeModule& moduleA);
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }

  void inProcess() const override;
  void outProcess() const override;
  epi_DataFlowType dataFlowType() const override { return flowE; }
  bool executes(const ebs_String& commandA) const override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  ebs_ObjectPtr execute(const ebs_String& commandA,
                        const ebs_ObjectList& objectListA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A class derived from the fake module, for searches by class.
class e29_FakeDetector
    : public ebs_Stored<e29_FakeDetector, e29_FAKE_DETECTOR_ID,
                        e29_FakeModule> {
 public:
  e29_FakeDetector() {}
  explicit e29_FakeDetector(int32 tagA) { tagE = tagA; }
  e29_FakeDetector& operator=(const e29_FakeDetector& moduleA) {
    e29_FakeModule::operator=(moduleA);
    return *this;
  }
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const {
    return e29_FakeModule::writeData(outA);
  }
  esm_InStream& readData(esm_InStream& inA) {
    return e29_FakeModule::readData(inA);
  }
};

// A new empty carrier marked ready, which every module processes.
inline epi_CommonDCR e29_readyCarrier() {
  epi_CommonDCR carrier;
  carrier.ready(true);
  return carrier;
}

// A face finder that hands out its graphs, one ready carrier per out()
// under epi_MAIN_SPATIAL_GRAPH, for every image; it takes "set range" and
// "set roll" and keeps their values. Stored: the graphs and the values.
class e29_FakeFinder
    : public ebs_Stored<e29_FakeFinder, e29_FAKE_FINDER_ID, epi_Module> {
 public:
  ebs_ObjectList graphsE;
  float rangeE[2] = {0, 0};
  float rollE = 0;

  mutable int32 cursorE = 0;

  e29_FakeFinder() {}
  e29_FakeFinder(const e29_FakeFinder& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  e29_FakeFinder& operator=(const e29_FakeFinder& moduleA);
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }

  void inProcess() const override { cursorE = 0; }
  void outProcess() const override;
  bool executes(const ebs_String& commandA) const override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  using epi_Module::execute;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A module that knows every command and records each one it is sent with
// its argument pointer; the observer, when set, sees the argument during
// the call (the caller's value may be gone afterwards). Records and the
// observer are working state: neither stored nor copied.
class e29_RecordingModule
    : public ebs_Stored<e29_RecordingModule, e29_RECORDING_MODULE_ID,
                        epi_Module> {
 public:
  struct Command {
    std::string nameE;
    const void* argPtrE;
  };
  std::vector<Command> commandsE;
  std::function<void(const std::string&, const void*)> observerE;

  e29_RecordingModule() {}
  e29_RecordingModule(const e29_RecordingModule& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  e29_RecordingModule& operator=(const e29_RecordingModule& moduleA) {
    if (this != &moduleA) epi_Module::operator=(moduleA);
    return *this;
  }
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }

  bool executes(const ebs_String&) const override { return true; }
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  using epi_Module::execute;

  esm_OutStream& writeData(esm_OutStream& outA) const {
    return writeModuleHeader(outA);
  }
  esm_InStream& readData(esm_InStream& inA) { return readModuleHeader(inA); }
};

// A module that needs colour: its processing step refuses a carrier
// without a chroma image (epi_MAIN_UV_IMAGE) with "Color image required"
// and marks any other ready.
class e29_ColorModule
    : public ebs_Stored<e29_ColorModule, e29_COLOR_MODULE_ID, epi_Module> {
 public:
  e29_ColorModule() {}
  e29_ColorModule(const e29_ColorModule& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  e29_ColorModule& operator=(const e29_ColorModule& moduleA) {
    if (this != &moduleA) epi_Module::operator=(moduleA);
    return *this;
  }
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }

  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const {
    return writeModuleHeader(outA);
  }
  esm_InStream& readData(esm_InStream& inA) { return readModuleHeader(inA); }
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_TESTING_FAKEMODULES_H_
