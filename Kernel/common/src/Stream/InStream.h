#ifndef KERNEL_COMMON_SRC_STREAM_INSTREAM_H_
#define KERNEL_COMMON_SRC_STREAM_INSTREAM_H_

#include "Kernel/common/src/Runtime/Functions.h"
#include "Kernel/common/src/Runtime/RefCounter.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/IOType.h"

// Abstract source from which every kernel object reads itself.
//
// A concrete stream (file, memory block, forwarding reference) supplies the
// raw byte operations (the virtual functions starting with '_', plus open,
// seekg and tellg); this class is the reading layer on top of them: typed
// reads that switch between the text form (kind esm_IO_ASCII) and the binary
// form (every other kind, raw bytes in host byte order), the scanners of the
// text form, white-space and '#'-comment skipping, literals, a line counter,
// and parse errors naming the file and line.
//
// A labelled field of the text form is read as check(label) followed by a
// typed read; Field.h has the helpers that do both for either form.
class esm_InStream : public ert_RefCounter {
 public:
  esm_InStream();
  // A copy has the source's multibyte kind and is otherwise fresh.
  esm_InStream(const esm_InStream& streamA);
  ~esm_InStream() override;

  // ---- Raw operations supplied by the concrete streams.
  // No more bytes.
  virtual bool _eof() const = 0;
  // The next byte, consumed; 0 at the end (nothing is consumed then).
  virtual uint8 _get() = 0;
  // The next byte, not consumed; 0 at the end.
  virtual uint8 _peek() = 0;
  // Steps back by one byte; the byte read again is the one at that position
  // of the source.
  virtual void _putBack(uint8 byteA) = 0;
  // Reads up to sizeA bytes and returns the number read. Default: byte by
  // byte through get().
  virtual int64 _read(void* bufA, int64 sizeA);
  // Copies up to sizeA bytes without consuming them. Default: throws
  // ert_NotImplementedError.
  virtual int64 _peek(void* bufA, int64 sizeA);
  // Whether the stream has a source.
  virtual bool open() const = 0;
  // Copies the multibyte kind only.
  virtual esm_InStream& operator=(const esm_InStream& streamA);
  // Name and directory of the file read, or null.
  virtual const char* file() const;
  virtual const char* fileDir() const;
  // System file descriptor, or 0.
  virtual long handle() const;
  // seekTypeA: 0 from the start, 1 from the current position, 2 from the end.
  virtual int64 seekg(int64 indexA, int32 seekTypeA) = 0;
  virtual int64 tellg() = 0;

  // ---- Kind and counters.
  esm_IOType ioType() const { return ioTypeE; }
  bool text() const { return ioTypeE == esm_IO_ASCII; }
  // Set when kind recognition found a legacy binary stream (first byte 1, 2
  // or 3).
  bool legacyBinary() const { return legacyBinaryE; }
  // Newline bytes consumed since the stream was opened.
  int32 lineCount() const { return lineCounterE; }
  ert_MBCSType mbcsType() const { return mbcsTypeE; }
  void mbcsType(ert_MBCSType mbcsTypeA) { mbcsTypeE = mbcsTypeA; }

  // Recognises the kind from the file extension and the first bytes; leaves
  // the read position unchanged. Needs four bytes of look-back.
  esm_IOType detectIOType();

  // ---- Bytes.
  // _get(), counting newlines.
  uint8 get();
  // Steps back over byteA, uncounting a newline.
  void putBack(uint8 byteA);
  // False at the end; otherwise reads one byte into charA.
  bool get(char& charA);

  // ---- Skipping.
  // Skips bytes of whiteA and comments that start with a byte of commentA and
  // run to (not including) the next newline.
  void removeWhitespaces(const char* whiteA, const char* commentA);
  // Reads up to charA (or any byte of setA) and leaves it to be read next.
  void removeUntil(char charA);
  void removeUntil(const char* setA);

  // ---- Literals (each first skips " \t\n\r" and '#' comments).
  // Consumes the literal when it follows exactly; otherwise puts back what it
  // read and returns false. A null literal is always taken.
  bool take(const char* literalA);
  // Tests for the literal without consuming it.
  bool match(const char* literalA);
  // take(), raising a parse error that shows the rest of the line when the
  // literal does not follow.
  void check(const char* literalA);

  // ---- Raw blocks.
  int64 read(void* bufA, int64 sizeA, int64 countA);
  int64 peek(void* bufA, int64 sizeA, int64 countA);
  // Reads at most nA - 1 bytes, stopping before stopA (left to be read next),
  // and NUL-terminates the buffer. nA <= 0 does nothing.
  void read(char* bufA, int32 nA, char stopA);
  void read(char* bufA, int32 nA, const char* stopsA);
  // The same, then puts every byte back.
  void peek(char* bufA, int32 nA, char stopA);
  void peek(char* bufA, int32 nA, const char* stopsA);

  // ---- Typed reads: text or binary form by the stream kind.
  esm_InStream& read(char& valueA);
  esm_InStream& read(uint8& valueA);
  esm_InStream& read(int8& valueA);
  esm_InStream& read(bool& valueA);
  esm_InStream& read(uint16& valueA);
  esm_InStream& read(int16& valueA);
  esm_InStream& read(uint32& valueA);
  esm_InStream& read(int32& valueA);
  // long and unsigned long are 32-bit values in every stream.
  esm_InStream& read(long& valueA);
  esm_InStream& read(unsigned long& valueA);
  esm_InStream& read(uint64& valueA);
  esm_InStream& read(int64& valueA);
  esm_InStream& read(float& valueA);
  esm_InStream& read(double& valueA);
  esm_InStream& operator>>(bool& valueA) { return read(valueA); }
  esm_InStream& operator>>(esm_InStream& (*manipulatorA)(esm_InStream&)) {
    return manipulatorA(*this);
  }

  // ---- Text scanners.
  // Digits at the current position (no white space skipped): "0x"/"0X" and
  // hexadecimal digits, or decimal digits. Unsigned 64-bit arithmetic that
  // wraps. hexA receives whether the number was hexadecimal, byteCountA how
  // many bytes it took.
  uint64 readIntegerAscii(bool* hexA, int32* byteCountA);
  // Skips white space and comments; consumes '+' (+1) or '-' (-1).
  int32 readSignAscii();
  // A minus sign gives 0 and leaves the digits unread.
  uint64 readUInt64Ascii();
  int64 readInt64Ascii();
  // "e"/"E", a sign and digits; 0 without consuming anything otherwise.
  int32 readExponentAscii();
  double readDoubleAscii();
  // "true", "TRUE", "false", "FALSE", "1" or "0"; anything else throws
  // esm_Error.
  esm_InStream& readBoolAscii(bool& valueA);

  // Throws ert_Error "esm_InStream parse error", the position where known
  // (file name; line in text streams) and the formatted text.
  ERT_PRINTF_FORMAT(2, 3) [[noreturn]] void parseError(const char* formatA, ...);

 protected:
  // Called by the concrete streams once their source is attached: a request
  // to recognise (esm_IO_DETECT) is replaced by the recognised kind; the line
  // counter restarts.
  void open(esm_IOType ioTypeA);

 private:
  template <class T>
  esm_InStream& readBinary(T& valueA, const char* messageA);
  // The raw-block reads: returns the number of bytes stored (and consumed)
  // before the terminating 0.
  int32 readUpTo(char* bufA, int32 nA, const char* stopsA, bool stopAtNulA);
  uint64 scanDigits(bool* hexA, int32* byteCountA, int32* digitCountA,
                    double* approxA);

  ert_MBCSType mbcsTypeE;
  esm_IOType ioTypeE;
  bool legacyBinaryE;
  int32 lineCounterE;
};

// Manipulators: skip " \t\n\r"; skip " \t"; skip " \t\n\r" and '#' comments.
esm_InStream& esm_ws(esm_InStream& inA);
esm_InStream& esm_spc(esm_InStream& inA);
esm_InStream& esm_cws(esm_InStream& inA);

#endif  // KERNEL_COMMON_SRC_STREAM_INSTREAM_H_
