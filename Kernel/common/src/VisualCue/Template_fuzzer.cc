// libFuzzer target: arbitrary bytes as two flat templates (the first one's
// size word says where the second begins, bounded by the input), compared
// with evc_sim, counted, tested, and imported as a compact cue or as the
// cue its class word names, and as a cue array. Refusals are expected;
// crashes, reads past the words given and leaks are not. An imported
// compact cue must export the same codes again, an imported cue array the
// same number of elements.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "Kernel/common/src/VisualCue/Functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  evc_init();
  const size_t total = sizeA / 4;
  if (total == 0 || total > (1u << 20)) return 0;
  // Exactly the input's words on the heap, so any read past them is caught.
  std::vector<uint32> words(total);
  std::memcpy(words.data(), dataA, total * 4);
  size_t first = words[0] >> 2;
  if (first == 0 || first > total) first = total;
  std::vector<uint32> a(words.begin(), words.begin() + static_cast<long>(first));
  std::vector<uint32> b(words.begin() + static_cast<long>(first), words.end());
  const int32 na = static_cast<int32>(a.size());
  const int32 nb = static_cast<int32>(b.size());

  try {
    evc_sim(a.data(), na, b.empty() ? a.data() : b.data(), b.empty() ? na : nb);
  } catch (const ert_Error&) {
  }
  try {
    evc_countCues(a.data(), na);
  } catch (const ert_Error&) {
  }
  evc_consistent(a.data(), na);
  try {
    evc_CompactCue cue;
    const int32 used = cue.importArr(a.data(), na);
    std::vector<uint32> again(static_cast<size_t>(cue.exportArrSize()));
    cue.exportArr(again.data(), static_cast<int32>(again.size()));
    // The words after the header up to the codes' end come back unchanged.
    if (used < static_cast<int32>(again.size())) __builtin_trap();
    evc_CompactCue back;
    back.importArr(again.data(), static_cast<int32>(again.size()));
    if (evc_CompactCue::rawCorrl(
            reinterpret_cast<const uint16*>(cue.dataArrE.arrPtrE), cue.sizeE,
            cue.bitsE, reinterpret_cast<const uint16*>(back.dataArrE.arrPtrE),
            back.sizeE, back.bitsE) !=
        evc_CompactCue::rawCorrl(
            reinterpret_cast<const uint16*>(cue.dataArrE.arrPtrE), cue.sizeE,
            cue.bitsE, reinterpret_cast<const uint16*>(cue.dataArrE.arrPtrE),
            cue.sizeE, cue.bitsE)) {
      __builtin_trap();
    }
  } catch (const ert_Error&) {
  }
  try {
    evc_CueArr arr;
    arr.importArr(a.data(), na);
    std::vector<uint32> again(static_cast<size_t>(arr.exportArrSize()));
    arr.exportArr(again.data(), static_cast<int32>(again.size()));
    evc_CueArr back;
    back.importArr(again.data(), static_cast<int32>(again.size()));
    if (back.size() != arr.size()) __builtin_trap();
  } catch (const ert_Error&) {
  }
  try {
    ebs_ObjectRef ref;
    evc_reconstructCue(ref, a.data(), na);
  } catch (const ert_Error&) {
  }
  return 0;
}
