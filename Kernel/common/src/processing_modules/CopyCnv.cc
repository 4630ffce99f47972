/*
 * Edits the slots of a data carrier by running a stored list of small integer triples. Text lines
 * become triples in one convert and go back to lines in the other; add, readData and writeData all
 * pass through these two, so the line format lives in one place. inProcess walks the list front to
 * back on the live carrier, so a later action sees what earlier ones did, and an error part way
 * leaves the earlier changes in place.
 */
#include "Kernel/common/src/processing_modules/CopyCnv.h"

#include <sstream>
#include <string>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// A stored list longer than this is damaged data, not a module.
const int32 kCopyMaxStoredActions = 1 << 16;

// Turns an id's name into its number; a name the kernel does not know ends in an error, not in a
// default id.
uint32 idOf(const std::string& nameA) { return epi_dcrId(nameA.c_str()); }

}  // namespace

epi_CopyCnv::epi_CopyCnv() { processApprovedOnlyE = false; }

epi_CopyCnv& epi_CopyCnv::operator=(const epi_CopyCnv& cnvA) {
  if (this != &cnvA) actionListE = cnvA.actionListE;
  return *this;
}

void epi_CopyCnv::free() {
  epi_Module::free();
  actionListE.free();
}

void epi_CopyCnv::add(const ebs_String& lineA) {
  actionListE.add(convert(lineA));
}

void epi_CopyCnv::remove(const ebs_IntArr& actionA) {
  // Runs backwards so that removing element i does not shift the elements still to be visited.
  for (int32 i = actionListE.size() - 1; i >= 0; --i) {
    if (actionListE[i] == actionA) actionListE.remove(i);
  }
}

ebs_String epi_CopyCnv::convert(const ebs_IntArr& actionA) const {
  if (actionA.size() < 3) {
    throw ert_Error(
        "ebs_String epi_CopyCnv::convert( const ebs_IntArr& actionA ) "
        "const:actionA has size '%i' < 3 ",
        actionA.size());
  }
  // Ids are unsigned but stored as int32. The cast goes back through uint32 so that an id with the
  // top bit set keeps its value.
  const auto name = [](int32 idA) {
    return epi_name(static_cast<epi_DCRID>(static_cast<uint32>(idA)));
  };
  std::string line;
  // The destination is tested before the kind, so a triple with epi_UNUSED is a removal whatever
  // its kind.
  if (static_cast<uint32>(actionA[2]) == epi_UNUSED) {
    line = std::string("remove    ") + name(actionA[1]);
  } else {
    line = std::string(actionA[0] == epi_COPY ? "copy      " : "reference ") +
           name(actionA[1]) + "\tto " + name(actionA[2]);
  }
  return ebs_String(line.c_str());
}

ebs_IntArr epi_CopyCnv::convert(const ebs_String& lineA) const {
  const std::string line = lineA.cStr() != nullptr ? lineA.cStr() : "";
  std::istringstream words(line);
  std::vector<std::string> w;
  // Splits on any run of blanks or tabs. Words beyond those a command needs are ignored.
  for (std::string word; words >> word;) w.push_back(word);
  auto word = [&](size_t iA) {
    if (iA >= w.size()) {
      throw ert_Error(
          "ebs_IntArr epi_CopyCnv::convert( const ebs_String& lineA ) const: "
          "id missing in '%s'",
          line.c_str());
    }
    return w[iA];
  };
  // These defaults describe a removal: "remove X" yields (epi_COPY, X, epi_UNUSED). remove()
  // compares whole arrays, so the kind must match too.
  int32 kind = epi_COPY;
  uint32 src = 0;
  uint32 dst = epi_UNUSED;
  const std::string command = w.empty() ? "" : w[0];
  if (command == "remove") {
    src = idOf(word(1));
  } else if (command == "copy" || command == "reference") {
    kind = command == "copy" ? epi_COPY : epi_REFERENCE;
    src = idOf(word(1));
    size_t next = 2;
    // For "copy A to B" the destination is word 3, for "copy A B" word 2; "copy A to" runs past
    // the end and is refused by word().
    if (next < w.size() && w[next] == "to") ++next;
    dst = idOf(word(next));
  } else {
    throw ert_Error("unhandled command '%s'", line.c_str());
  }
  ebs_IntArr action;
  action.add(kind);
  action.add(static_cast<int32>(src));
  action.add(static_cast<int32>(dst));
  return action;
}

void epi_CopyCnv::inProcess() const {
  for (int32 i = 0; i < actionListE.size(); ++i) {
    const ebs_IntArr& action = actionListE[i];
    if (action.size() < 3) continue;
    const uint32 s = static_cast<uint32>(action[1]);
    const uint32 d = static_cast<uint32>(action[2]);
    if (d == epi_UNUSED) {
      dcrE.remove(s);
      continue;
    }
    // Holds the source object itself, so it stays alive if setting the destination replaces the
    // slot it came from.
    const ebs_ObjectPtr source = dcrE.entries().objectPtr(static_cast<int32>(s));
    if (source.isNull()) {
      // A slot without an object: the carrier's own error for the id.
      dcrE.object(s);
      continue;
    }
    // The destination slot gets the source's class first, so whatever was there before need not
    // match it.
    ebs_Object& target = dcrE.set(d, source->pid());
    if (action[0] == epi_COPY) {
      // Source and destination ids may be equal; the object is then not assigned to itself.
      if (&target != source.ptr()) target = *source;
    } else {
      dcrE.objectPtr(d, source);
    }
  }
}

esm_OutStream& epi_CopyCnv::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  epi_cnv::putVersion(outA, pid(), kVersion);
  if (outA.text()) {
    for (int32 i = 0; i < actionListE.size(); ++i) {
      outA.write(convert(actionListE[i]).cStr());
      outA.write("\n");
    }
    epi_cnv::putLine(outA, "end_of_list");
  } else {
    outA.write(actionListE.size());
    // The binary form writes the arrays as they are, extra elements included, while the text form
    // keeps three values.
    for (int32 i = 0; i < actionListE.size(); ++i) actionListE[i].write(outA);
  }
  epi_cnv::putEnd(outA, pid());
  return outA;
}

esm_InStream& epi_CopyCnv::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  free();
  epi_cnv::getVersion(inA, pid(), kVersion);
  if (inA.text()) {
    while (!inA.take("end_of_list")) {
      if (inA._eof()) inA.parseError("end_of_list expected");
      ebs_String line;
      line.readLine(inA);
      add(line);
    }
  } else {
    int32 count = 0;
    inA.read(count);
    if (count < 0 || count > kCopyMaxStoredActions) {
      inA.parseError(
          "esm_InStream& epi_CopyCnv::read( esm_InStream& inA ): %i actions "
          "is outside [0,%i]",
          count, kCopyMaxStoredActions);
    }
    for (int32 i = 0; i < count; ++i) {
      ebs_IntArr action;
      action.read(inA);
      actionListE.add(action);
    }
  }
  epi_cnv::getEnd(inA);
  return inA;
}
