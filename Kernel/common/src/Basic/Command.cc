/*
 * Splits a line of command text into fields and walks them, and implements the status handling of
 * ebs_DataCarrier. The walk rests on positionE, an index into textE: begin() skips blanks to the
 * start of a field, end() holds the rules for where it stops, and field(), fields() and next()
 * alternate the two. A "#" at the start of a field ends the line for all three, while one inside
 * quotes is ordinary text. The carrier part checks the class before assigning and streams the
 * status word after the base part.
 */
#include "Kernel/common/src/Basic/Command.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

bool blank(char cA) { return cA == ' ' || cA == '\t'; }
bool digit(char cA) { return cA >= '0' && cA <= '9'; }
bool letterOrDigit(char cA) {
  return digit(cA) || (cA >= 'a' && cA <= 'z') || (cA >= 'A' && cA <= 'Z');
}

}  // namespace

const ebs_ClassId& ebs_Command::pid() const {
  return ebs_classOf<ebs_COMMAND_ID>();
}

ebs_Command& ebs_Command::operator=(const ebs_String& lineA) {
  textE = lineA;
  positionE = begin(0);
  return *this;
}

ebs_Command& ebs_Command::operator=(const ebs_Command& commandA) {
  textE = commandA.textE;
  positionE = commandA.positionE;
  return *this;
}

bool ebs_Command::operator==(const ebs_Command& commandA) const {
  return textE == commandA.textE && positionE == commandA.positionE;
}

bool ebs_Command::operator==(const char* textA) const {
  return field(0) == textA;
}

bool ebs_Command::control(char cA) const {
  unsigned char c = static_cast<unsigned char>(cA);
  // Underscore (95) and the braces (123 and 125) lie outside these ranges and so belong to words:
  // a_b is a single field.
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 94);
}

int32 ebs_Command::begin(int32 indexA) const {
  // Negative indices start at 0 and the result never exceeds the length, so callers can detect the
  // end of the text by one comparison.
  int32 i = indexA < 0 ? 0 : indexA;
  while (i < textE.length() && blank(textE[i])) ++i;
  return i < textE.length() ? i : textE.length();
}

int32 ebs_Command::end(int32 indexA) const {
  int32 n = textE.length();
  int32 i = indexA;
  if (i >= n) return n;
  char first = textE[i];
  // A quoted field keeps both of its quotes. Without a closing quote it runs to the end of the
  // text.
  if (first == '"') {
    ++i;
    while (i < n && textE[i] != '"') ++i;
    return i < n ? i + 1 : n;
  }
  // Letters and points stay in a field that starts with a digit, so 3.14abc is one field, but 1e-5
  // splits into 1e, - and 5.
  if (digit(first)) {
    while (i < n && (letterOrDigit(textE[i]) || textE[i] == '.')) ++i;
    return i;
  }
  // These three stand alone when they come first, so "((" is two fields. After another control
  // character they are absorbed by the run below: "=(" is one field.
  if (first == '(' || first == ')' || first == ';') return i + 1;
  if (control(first)) {
    while (i < n && control(textE[i]) && textE[i] != '#') ++i;
    return i;
  }
  while (i < n && !blank(textE[i]) && textE[i] != '#' && !control(textE[i])) ++i;
  return i;
}

ebs_String ebs_Command::field(int32 iA) const {
  // Indices 0 and 1 both give the current field, because the loop starts at 1. From the start of
  // "x <= 2", field(3) steps twice and returns "2"; asking beyond the last field returns an empty
  // string.
  int32 start = positionE;
  for (int32 k = 1; k < iA; ++k) {
    if (start >= textE.length() || textE[start] == '#') return ebs_String();
    start = begin(end(start));
  }
  if (start >= textE.length() || textE[start] == '#') return ebs_String();
  return textE.subString(start, end(start) - start);
}

int32 ebs_Command::fields() const {
  int32 count = 0;
  int32 i = positionE;
  while (i < textE.length() && textE[i] != '#') {
    ++count;
    int32 e = end(i);
    // end() returns its own index when it stands on a blank. A position restored by read() may be
    // such a place, and without this test the loop would never advance.
    if (e <= i) break;
    i = begin(e);
  }
  return count;
}

bool ebs_Command::next() {
  if (positionE >= textE.length() || textE[positionE] == '#') return false;
  // After the last field the position comes to rest on the comment or the end of the text.
  // field(0) is then empty and further calls return false without moving.
  positionE = begin(end(positionE));
  return positionE < textE.length() && textE[positionE] != '#';
}

ebs_String ebs_Command::operator++() {
  next();
  return field(0);
}

ebs_String ebs_Command::operator++(int) {
  ebs_String current = field(0);
  next();
  return current;
}

void ebs_Command::free() {
  textE.free();
  positionE = 0;
}

esm_OutStream& ebs_Command::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("string = ");
    textE.write(outA);
    // The newline ends the string for readLine() in read(), so blanks inside the command survive
    // the round trip.
    outA.write('\n');
    outA.write("index =  ");
    outA.write(positionE);
    outA.write('\n');
  } else {
    textE.write(outA);
    outA.write(uint8(0));
    outA.write(positionE);
  }
  return outA;
}

esm_InStream& ebs_Command::read(esm_InStream& inA) {
  free();
  if (inA.text()) {
    inA.check("string =");
    esm_spc(inA);
    textE.readLine(inA);
    inA.check("index =");
  } else {
    textE.read(inA);
  }
  // The position is taken as stored, without going through begin(), so the walk resumes where it
  // was when written.
  inA.read(positionE);
  return inA;
}

void ebs_Command::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_Command::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

ebs_DataCarrier::ebs_DataCarrier(const ebs_DataCarrier&)
    : ert_RefCounter(), ebs_Object() {
  throw ert_Error(
      "ebs_DataCarrier::ebs_DataCarrier( const ebs_DataCarrier& )  : should "
      "not be called expicitely");
}

ebs_Object& ebs_DataCarrier::operator=(const ebs_Object& objectA) {
  // A foreign class and a failed cast both end as null, so one test covers them before other is
  // dereferenced.
  const ebs_DataCarrier* other =
      objectA.is(ebs_DATA_CARRIER_ID) ? dynamic_cast<const ebs_DataCarrier*>(&objectA)
                                      : nullptr;
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_DataCarrier::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  // Selects the virtual overload for carriers, which lets a derived class copy its own data along
  // with the status.
  return operator=(*other);
}

const ebs_ClassId& ebs_DataCarrier::pid() const {
  return ebs_classOf<ebs_DATA_CARRIER_ID>();
}

ebs_BitField ebs_DataCarrier::status() const {
  ebs_BitField result = statusE;
  // Works on a copy and leaves statusE untouched: a stored 0 is returned as 0x40000000, while
  // 0x80000000 comes back unchanged.
  result.setBit(30, (statusE.wordE >> 31) == 0);
  return result;
}

esm_OutStream& ebs_DataCarrier::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.text()) {
    outA.write("status = ");
    // Stores the raw word rather than status(), so the derived bit 30 does not enter the data.
    statusE.write(outA);
    outA.write('\n');
  } else {
    statusE.write(outA);
  }
  return outA;
}

esm_InStream& ebs_DataCarrier::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  if (inA.text()) inA.check("status =");
  statusE.read(inA);
  return inA;
}
