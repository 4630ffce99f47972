#ifndef KERNEL_COMMON_SRC_BASIC_COMMAND_H_
#define KERNEL_COMMON_SRC_BASIC_COMMAND_H_

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/String.h"

// One line of command text split into fields (words, numbers, quoted
// strings, punctuation), walked from a current field. "#" starts a comment.
// Stored without a class header (its id 4 is a stream tag only).
class ebs_Command : public virtual ert_RefCounter {
 public:
  ebs_String textE;
  int32 positionE;

  ebs_Command() : positionE(0) {}
  explicit ebs_Command(const ebs_String& lineA) : positionE(0) {
    operator=(lineA);
  }
  ebs_Command(const ebs_Command& commandA)
      : ert_RefCounter(), textE(commandA.textE), positionE(commandA.positionE) {}
  ~ebs_Command() override {}
  virtual const ebs_ClassId& pid() const;

  ebs_Command& operator=(const ebs_String& lineA);
  ebs_Command& operator=(const ebs_Command& commandA);
  bool operator==(const ebs_Command& commandA) const;
  // The current field equals textA.
  bool operator==(const char* textA) const;

  int32 begin(int32 indexA) const;
  int32 end(int32 indexA) const;
  bool control(char cA) const;
  ebs_String field(int32 iA) const;
  int32 fields() const;
  bool next();
  ebs_String operator++();
  ebs_String operator++(int);
  void reset() { positionE = begin(0); }
  void free();

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// Base of the data carriers (class 17): a status bit field whose bit 31
// marks valid data.
class ebs_DataCarrier : public ebs_Object {
 public:
  ebs_BitField statusE;

  ebs_DataCarrier() {}
  // Always throws: carriers are copied by assignment.
  ebs_DataCarrier(const ebs_DataCarrier&);
  ~ebs_DataCarrier() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  virtual ebs_DataCarrier& operator=(const ebs_DataCarrier& carrierA) {
    statusE = carrierA.statusE;
    return *this;
  }
  virtual explicit operator bool() const { return (statusE.wordE >> 31) != 0; }

  // The status with bit 30 set exactly when bit 31 is clear.
  ebs_BitField status() const;
};

#endif  // KERNEL_COMMON_SRC_BASIC_COMMAND_H_
