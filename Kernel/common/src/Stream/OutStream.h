#ifndef KERNEL_COMMON_SRC_STREAM_OUTSTREAM_H_
#define KERNEL_COMMON_SRC_STREAM_OUTSTREAM_H_

#include "Kernel/common/src/Runtime/Functions.h"
#include "Kernel/common/src/Runtime/RefCounter.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/IOType.h"

// Abstract sink to which every kernel object writes itself.
//
// A concrete stream supplies the raw byte operations; this class is the
// writing layer: typed writes in the text form (kind esm_IO_ASCII: decimal
// integers, "0X%X" hexadecimal words, true/false, "%g" floats) or the binary
// form (every other kind: raw bytes in host byte order), automatic
// indentation of text lines, and the manipulators. Text forms write no
// separators: callers write labels, blanks and newlines (see Field.h).
class esm_OutStream : public ert_RefCounter {
 public:
  esm_OutStream();
  // A copy has the source's multibyte kind and is otherwise fresh.
  esm_OutStream(const esm_OutStream& streamA);
  ~esm_OutStream() override;

  // ---- Raw operations supplied by the concrete streams.
  // Hands buffered bytes to the destination. Default: nothing.
  virtual void sync();
  // Writes one byte; false (or an exception) when it cannot.
  virtual bool _put(uint8 byteA) = 0;
  // Writes bytes and returns the number written. Default: put() of each byte
  // until all are written or one is refused.
  virtual int64 _write(const void* bufA, int64 sizeA);
  virtual int64 _write(const void* bufA, int64 typeSizeA, int64 countA);
  virtual bool open() const = 0;
  // Copies the multibyte kind only.
  virtual esm_OutStream& operator=(const esm_OutStream& streamA);
  virtual const char* file() const;
  virtual const char* fileDir() const;
  virtual long handle() const;
  virtual int64 seekp(int64 indexA, int32 seekTypeA) = 0;
  virtual int64 tellp() = 0;

  // ---- Kind and indentation.
  esm_IOType ioType() const { return ioTypeE; }
  bool text() const { return ioTypeE == esm_IO_ASCII; }
  ert_MBCSType mbcsType() const { return mbcsTypeE; }
  void mbcsType(ert_MBCSType mbcsTypeA) { mbcsTypeE = mbcsTypeA; }
  int32 indentDepth() const { return indentE; }
  void indent() { ++indentE; }
  void unindent() { --indentE; }

  // Writes one byte. In text kind the first byte of a line that is not a
  // newline is preceded by one TAB per indentation level.
  bool put(uint8 byteA);

  // Does nothing; streams are released by their concrete classes.
  void free() {}

  // ---- Strings: every byte through put(), no terminator, in every kind.
  esm_OutStream& write(const char* stringA);
  // Converted with ert_convert and this stream's multibyte kind first.
  esm_OutStream& write(const wchar_t* stringA);

  // ---- Typed writes: text or binary form by the stream kind.
  esm_OutStream& write(char charA);
  esm_OutStream& write(uint8 valueA);
  esm_OutStream& write(int8 valueA);
  esm_OutStream& write(bool valueA);
  esm_OutStream& write(uint16 valueA);
  esm_OutStream& write(int16 valueA);
  esm_OutStream& write(uint32 valueA);
  esm_OutStream& write(int32 valueA);
  // long and unsigned long are 32-bit values in binary streams.
  esm_OutStream& write(long valueA);
  esm_OutStream& write(unsigned long valueA);
  esm_OutStream& write(uint64 valueA);
  esm_OutStream& write(int64 valueA);
  esm_OutStream& write(float valueA);
  esm_OutStream& write(double valueA);
  // "0X%X"; the 64-bit form always has 16 hexadecimal digits.
  esm_OutStream& writeHex(uint32 valueA);
  esm_OutStream& writeHex(uint64 valueA);

  esm_OutStream& operator<<(esm_OutStream& (*manipulatorA)(esm_OutStream&)) {
    return manipulatorA(*this);
  }

 protected:
  // Called by the concrete streams when their destination is attached.
  void open(esm_IOType ioTypeA);

 private:
  // Formats the text form of a value and writes it.
  ERT_PRINTF_FORMAT(2, 3) esm_OutStream& writeAscii(const char* formatA, ...);
  esm_OutStream& writeBinary(const void* valueA, int64 sizeA,
                             const char* messageA);
  esm_OutStream& putOrThrow(uint8 byteA, const char* messageA);

  ert_MBCSType mbcsTypeE;
  esm_IOType ioTypeE;
  int32 indentE;
  bool lineStartE;
};

// Manipulators: newline and sync; a zero byte; sync; one indentation level
// more; one less (not limited: a depth of 0 or less writes no TABs).
esm_OutStream& esm_endl(esm_OutStream& outA);
esm_OutStream& esm_ends(esm_OutStream& outA);
esm_OutStream& esm_flush(esm_OutStream& outA);
esm_OutStream& esm_ind(esm_OutStream& outA);
esm_OutStream& esm_uind(esm_OutStream& outA);

#endif  // KERNEL_COMMON_SRC_STREAM_OUTSTREAM_H_
