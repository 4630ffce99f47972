/*
 * Runs processing modules over collections of sample records and works on the vectors they
 * produce. For each sample a carrier takes the image, and where needed the graph, to the module,
 * and the result is written back into the record. Detection and landmarking store a graph;
 * conversion uses that graph, replaces it with a vector or cue and removes it, so it has to come
 * after them. Comparison and mapping then read the stored cue. The records are changed in place,
 * one after the other, so an exception leaves the earlier samples already processed.
 */
#include <cmath>

#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/AbsCue.h"
#include "Kernel/common/src/GaborCue/DispCueArrThrRelator.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SimilarityMaps/EvalFunctions.h"
#include "Kernel/common/src/Stream/StdStream.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Module.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

// Heads the error text of vfs_absVec and is also handed to the id cue when its inner cue is asked
// for.
const char kAbsVecSignature[] = "ets_FloatVec vfs_absVec( const ebs_Object& cueA )";

// Returns the record itself and not a copy, so what the callers set or remove shows up in the
// collection.
ebs_ObjectSet& sampleRecord(ebs_ObjectCollection& samplesA, int32 iA) {
  ebs_ObjectSet* sample = dynamic_cast<ebs_ObjectSet*>(&samplesA.object(iA));
  if (sample == nullptr) {
    throw ert_Error("vfs: sample %i is a '%s', not a sample record", iA,
                    samplesA.object(iA).pid().nameE);
  }
  return *sample;
}

ebs_String resolved(const char* nameA) {
  return ebs_composePath(nameA, "QVM_PATH", 4, nullptr);
}

// The module stored in a file, resolved along QVM_PATH.
ebs_ObjectRef loadModule(const char* fileA) {
  ebs_ObjectRef ref;
  ref.read(resolved(fileA).cStr());
  // The empty test comes first because the class test goes through the pointer. Callers rely on
  // this check when they cast the object to epi_Module by reference.
  if (ref.empty() || !ref.get()->is(epi_MODULE_ID)) {
    throw ert_Error("vfs: '%s' holds no processing module", fileA);
  }
  return ref;
}

// A carrier holding the sample's image (key 0, resolved along QVM_PATH).
epi_CommonDCR carrierOf(const ebs_ObjectSet& sampleA) {
  // The cast is by reference, so an entry of another class under this key throws std::bad_cast
  // before any image is read.
  const ebs_StringObj& name =
      dynamic_cast<const ebs_StringObj&>(sampleA.object(vfs_SAMPLE_FILE_NAME));
  eim_ByteImage image;
  image.read(resolved(name.valueE.cStr()).cStr());
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.ready(true);  // modules process ready carriers only
  return carrier;
}

// The module run over the carrier: its input step, then its output copied
// back.
void run(const epi_Module& moduleA, epi_CommonDCR& carrierA) {
  moduleA.in(carrierA);
  moduleA >> carrierA;
}

// Appends one magnitude per coefficient: the stored value for the first cue class, the absE part
// for the second, whose phase is dropped. A cue of any other class adds nothing and raises no
// error.
void appendMagnitudes(const evc_Cue& cueA, ets_FloatVec& outA) {
  if (const egc_AbsCue* abs = dynamic_cast<const egc_AbsCue*>(&cueA)) {
    for (int32 i = 0; i < abs->size(); ++i) outA.add(abs->coefs()[i]);
  } else if (const egc_APhCue* aph = dynamic_cast<const egc_APhCue*>(&cueA)) {
    for (int32 i = 0; i < aph->size(); ++i) outA.add(aph->coefs()[i].absE);
  }
}

// With magnitudesA the sample gets a normalized vector of magnitudes, without it the module's cue
// as it is. Each sample must hold a graph when this starts.
void convertWith(ebs_ObjectCollection& samplesA, const epi_Module& moduleA,
                 bool magnitudesA) {
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ebs_ObjectSet& sample = sampleRecord(samplesA, i);
    if (magnitudesA) {
      const ebs_StringObj& name = dynamic_cast<const ebs_StringObj&>(
          sample.object(vfs_SAMPLE_FILE_NAME));
      eout.write(name.valueE.cStr());
      esm_endl(eout);
    }
    epi_CommonDCR carrier = carrierOf(sample);
    carrier.set(epi_MAIN_SPATIAL_GRAPH, sample.object(vfs_SAMPLE_GRAPH));
    run(moduleA, carrier);
    // This refers to an object inside the carrier, so the carrier has to live until the result has
    // been set in the sample.
    const ebs_Object& cue = carrier.object(epi_MAIN_VISUAL_CUE);
    if (magnitudesA) {
      sample.set(vfs_SAMPLE_VECTOR, vfs_absVec(cue).normalize());
    } else {
      sample.set(vfs_SAMPLE_VECTOR, cue);
    }
    // The graph goes last: if the module or the conversion throws, the sample still has it. A
    // second conversion needs a new graph first.
    sample.remove(vfs_SAMPLE_GRAPH);
  }
}

// A detector or landmarker run: the graph and the confidence back into
// the sample.
void detectWith(ebs_ObjectCollection& samplesA, const epi_Module& moduleA,
                bool feedGraphA) {
  for (int32 i = 0; i < samplesA.size(); ++i) {
    ebs_ObjectSet& sample = sampleRecord(samplesA, i);
    epi_CommonDCR carrier = carrierOf(sample);
    // A landmarker starts from the sample's present graph, while a detector gets the image alone.
    if (feedGraphA) {
      carrier.set(epi_MAIN_SPATIAL_GRAPH, sample.object(vfs_SAMPLE_GRAPH));
    }
    run(moduleA, carrier);
    sample.object(vfs_SAMPLE_GRAPH) = carrier.object(epi_MAIN_SPATIAL_GRAPH);
    // A module that reports no confidence leaves the entry out.
    float confidence = 0.0f;
    // A separate flag is needed because 0 can be a real confidence and so cannot stand for a
    // missing one.
    bool known = true;
    try {
      confidence = carrier.confidence();
    } catch (const ert_Error&) {
      known = false;
    }
    if (known) sample.set(vfs_SAMPLE_CONFIDENCE, ebs_FloatObj(confidence));
  }
}

}  // namespace

void vfs_processFF(ebs_ObjectCollection& samplesA, const char* moduleFileA,
                   float minSizeA) {
  ebs_ObjectRef module = loadModule(moduleFileA);
  // Held as a non-const reference because the range is set on the module itself. This happens
  // before the first sample, so one range from minSizeA to 1000 holds for the whole run.
  epi_Module& finder = dynamic_cast<epi_Module&>(*module.get());
  const float range[2] = {minSizeA, 1000.0f};
  finder.execute("set range", range);
  detectWith(samplesA, finder, false);
}

// The sample's graph is fed to the module and then overwritten by its result, so each sample needs
// a graph beforehand, such as the one vfs_processFF stores.
void vfs_processLM(ebs_ObjectCollection& samplesA, const char* moduleFileA) {
  const ebs_ObjectRef module = loadModule(moduleFileA);
  detectWith(samplesA, dynamic_cast<const epi_Module&>(*module.get()), true);
}

void vfs_processCV(ebs_ObjectCollection& samplesA, const epi_Module& moduleA) {
  convertWith(samplesA, moduleA, true);
}

void vfs_processCV(ebs_ObjectCollection& samplesA, const char* moduleFileA) {
  // The reference is a local that outlives the call below, which works on the module it holds. The
  // file is read once for all samples.
  const ebs_ObjectRef module = loadModule(moduleFileA);
  vfs_processCV(samplesA, dynamic_cast<const epi_Module&>(*module.get()));
}

// Keeps the cue in its own class, which vfs_autoCompareDisp needs for its cast to evc_Cue;
// vfs_processCV stores plain magnitudes instead.
void vfs_processCVDisp(ebs_ObjectCollection& samplesA,
                       const epi_Module& moduleA) {
  convertWith(samplesA, moduleA, false);
}

void vfs_processCVDisp(ebs_ObjectCollection& samplesA,
                       const char* moduleFileA) {
  const ebs_ObjectRef module = loadModule(moduleFileA);
  vfs_processCVDisp(samplesA, dynamic_cast<const epi_Module&>(*module.get()));
}

// Flattens a cue to one vector by its class: an id cue is unwrapped by recursion, a collection is
// joined in order, a float cue is copied and a compact cue is expanded first. Any other class
// throws. The result is not normalized here; convertWith does that.
ets_FloatVec vfs_absVec(const ebs_Object& cueA) {
  if (cueA.is(evc_ID_CUE_ID)) {
    return vfs_absVec(dynamic_cast<const evc_IdCue&>(cueA).cue(kAbsVecSignature));
  }
  if (cueA.is(evc_CUE_COLLECTION_ID)) {
    // The values are collected as they come: a collection of any length.
    const evc_CueCollection& collection =
        dynamic_cast<const evc_CueCollection&>(cueA);
    ets_FloatVec out;
    for (int32 i = 0; i < collection.size(); ++i) {
      appendMagnitudes(collection.cue(i), out);
    }
    return out;
  }
  if (cueA.is(evc_FLOAT_CUE_ID)) {
    return dynamic_cast<const evc_FloatCue&>(cueA).vecE;
  }
  if (cueA.is(evc_COMPACT_CUE_ID)) {
    evc_FloatCue expanded;
    dynamic_cast<const evc_CompactCue&>(cueA).exportIt(expanded);
    return expanded.vecE;
  }
  throw ert_Error("%s:\nCannot convert cue of type %s", kAbsVecSignature,
                  cueA.pid().nameE);
}

// Compares each pair once and stores the upper triangle: sample i gets n - 1 - i values, with the
// one for sample j at j - i - 1. Of 4 samples, sample 1 has a row of 2 and finds sample 3 at index
// 1; the last sample gets an empty row.
void vfs_autoCompareDisp(ebs_ObjectCollection& samplesA) {
  const egc_DispCueArrThrRelator relator;
  const int32 n = samplesA.size();
  for (int32 i = 0; i < n; ++i) {
    const evc_Cue& a =
        dynamic_cast<const evc_Cue&>(sampleRecord(samplesA, i).object(vfs_SAMPLE_VECTOR));
    ebs_ShortArr row;
    row.size(n - 1 - i, false);
    for (int32 j = i + 1; j < n; ++j) {
      const evc_Cue& b = dynamic_cast<const evc_Cue&>(
          sampleRecord(samplesA, j).object(vfs_SAMPLE_VECTOR));
      // Similarities are stored as 16-bit fixed point: 0.5 becomes 16384, while 1.0 gives 32768
      // and is cut to 32767.
      const float scaled = std::nearbyint(relator.sim(a, b) * 32768.0f);
      // The limits are applied before the cast, since converting a float outside int16 is
      // undefined. The negated test also sends NaN to -32768.
      row[j - i - 1] = static_cast<int16>(
          !(scaled > -32768.0f) ? -32768 : (scaled > 32767.0f ? 32767 : scaled));
    }
    sampleRecord(samplesA, i).set(vfs_SAMPLE_SIM_ROW, row);
  }
}

void vfs_mapAPhAbs(ebs_ObjectCollection& samplesA, const ets_FloatAlt& altA) {
  for (int32 s = 0; s < samplesA.size(); ++s) {
    ebs_ObjectSet& sample = sampleRecord(samplesA, s);
    // Samples without a vector, or with one of another class, are passed over unchanged.
    if (!sample.contains(vfs_SAMPLE_VECTOR) ||
        !sample.object(vfs_SAMPLE_VECTOR).is(egc_APH_HOM_CUE_ARR_ID)) {
      continue;
    }
    const egc_APhHomCueArr& jets =
        dynamic_cast<const egc_APhHomCueArr&>(sample.object(vfs_SAMPLE_VECTOR));
    // The coefficients of all jets are joined into one real and one imaginary vector. A real
    // matrix acts on the two parts independently, so mapping them apart equals mapping the complex
    // vector.
    ets_FloatVec re;
    ets_FloatVec im;
    for (int32 j = 0; j < jets.size(); ++j) {
      const egc_APhCue& jet = dynamic_cast<const egc_APhCue&>(jets.cue(j));
      for (int32 k = 0; k < jet.size(); ++k) {
        re.add(jet.coefs()[k].real());
        im.add(jet.coefs()[k].imag());
      }
    }
    // Only the matrix of altA is applied; its other part plays no role here.
    const ets_FloatVec mappedRe = altA.matE.map(re);
    const ets_FloatVec mappedIm = altA.matE.map(im);
    ets_FloatVec magnitudes;
    magnitudes.size(mappedRe.size(), false);
    for (int32 i = 0; i < mappedRe.size(); ++i) {
      // The magnitude is taken after the mapping, so phases still count in the sums the matrix
      // forms. Mapped parts 3 and 4 give 5.
      magnitudes[i] = std::sqrt(mappedRe[i] * mappedRe[i] + mappedIm[i] * mappedIm[i]);
    }
    // The jets are read from this same entry, so it may be replaced only once nothing refers to
    // them any more.
    sample.set(vfs_SAMPLE_VECTOR, magnitudes.normalize());
  }
}
