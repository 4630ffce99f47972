/*
 * Pins down the names, numbers, stream forms and error texts of the carrier identifiers and the
 * small module enumerations. The carrier tests walk the identifier ranges, the accepted and
 * refused words, and the conversion of old identifiers singly and in whole object sets. The
 * enumeration tests describe each type by an EnumCase of function pointers, so one loop can put
 * different C++ types through the same checks. Error messages are compared in full, so a change of
 * wording in the library shows up here.
 */
#include "Kernel/common/src/processing_modules/Types.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Functions.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;

// errorText puts the class of the caught error in front of its message, so expected texts begin
// with this.
const std::string kErr = "ert_Error ";

// Every identifier the tables name, long names first.
TEST(CarrierIdTest, EveryIdentifierHasALongNameThatParsesBack) {
  // Counts the identifiers that passed, so that a loop which skipped part of a range could not
  // succeed unnoticed.
  int named = 0;
  for (uint32 v = 0xB000; v <= 0xB225; ++v) {
    // Jumps over the gap between the stored and the temporary identifiers; the rest of the body
    // then handles 0xB200 in this same pass.
    if (v == 0xB020) v = 0xB200;
    const epi_DCRID id = static_cast<epi_DCRID>(v);
    // 0xB225 (45605) is one past the last identifier and must be refused. Leaving here keeps it
    // out of the count.
    if (v == 0xB225) {
      EXPECT_EQ(errorText([&] { epi_name(id); }),
                kErr + "const char* epi_name( epi_DCRID dcrIdA ): unhandled "
                       "type value '45605'");
      break;
    }
    const std::string name = epi_name(id);
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix.
    EXPECT_EQ(name.rfind("epi_", 0), 0u) << name;
    EXPECT_EQ(epi_dcrId(name.c_str()), id) << name;
    ++named;
  }
  // 0xB000 to 0xB01F are 32 values, 0xB200 to 0xB224 are 37.
  EXPECT_EQ(named, 32 + 37);
  EXPECT_STREQ(epi_name(epi_UNUSED), "epi_UNUSED");
  EXPECT_STREQ(epi_name(static_cast<epi_DCRID>(0xB015)), "epi_POSE_INFO");
  // Tests the first number of the gap directly, because the loop above steps over it; 0xB020 is
  // 45088.
  EXPECT_EQ(errorText([] { epi_name(static_cast<epi_DCRID>(0xB020)); }),
            kErr + "const char* epi_name( epi_DCRID dcrIdA ): unhandled type "
                   "value '45088'");
}

// Several words may lead to one identifier: two short words and one long name all give 0xB001, and
// both the old and the current pose name give 0xB015.
TEST(CarrierIdTest, ParsingTakesLongShortAndTheTwoOldWordsExactly) {
  struct Case {
    const char* word;
    uint32 id;
  } accepted[] = {
      {"MainImage", 0xB001},        {"MainByteImage", 0xB001},
      {"epi_MAIN_BYTE_IMAGE", 0xB001}, {"epi_FACE_POSE_INFO", 0xB015},
      {"epi_POSE_INFO", 0xB015},    {"Unused", 0xB000},
      {"TempImage", 0xB201},        {"TempAlt", 0xB217},
      {"MainROIMap", 0xB004},       {"ImageTrafoDCRObjList", 0xB206},
  };
  for (const Case& c : accepted) EXPECT_EQ(epi_dcrId(c.word), c.id) << c.word;
  // Refused for different reasons: wrong case, identifiers that have a long name only (the UV
  // image, the image tag, the scaled image), blanks before or after, a longer word and the empty
  // word.
  for (const char* word :
       {"epi_main_byte_image", "MainUVImage", "MainUvImage", "ImageTag",
        " MainImage", "MainImage ", "MainImages", "ScaledByteImage", ""}) {
    EXPECT_EQ(errorText([&] { epi_dcrId(word); }),
              kErr + "epi_DCRID epi_dcrId( const char* nameA ): could not "
                     "parse '" + word + "'");
  }
}

// Covers the overload of epi_dcrId that takes an old identifier. It is not one to one: 0x0100 and
// 0x0101 both become 0xB001.
TEST(CarrierIdTest, OldIdentifiersConvert) {
  struct Case {
    uint32 old;
    uint32 id;
  } cases[] = {{0x0000, 0xB000}, {0x0100, 0xB001}, {0x0101, 0xB001},
               {0x0105, 0xB004}, {0x0106, 0xB00D}, {0x0400, 0xB005},
               {0x0402, 0xB006}, {0x0B00, 0xB003}, {0x1A02, 0xB007},
               {0x1A0A, 0xB008}, {0x1A0E, 0xB00C}, {0x1A12, 0xB201},
               {0x1A28, 0xB217}};
  for (const Case& c : cases) {
    EXPECT_EQ(epi_dcrId(static_cast<epi_OldDCRID>(c.old)), c.id) << c.old;
    // The old names parse back to the old value.
    const char* name = epi_name(static_cast<epi_OldDCRID>(c.old));
    // Compares with the old number and not the new one, as the old names have a parser of their
    // own.
    EXPECT_EQ(epi_oldDcrId(name), c.old);
  }
  EXPECT_STREQ(epi_name(epi_OLD_TEMP_ALT), "epi_OLD_TEMP_ALT");
  EXPECT_EQ(epi_oldDcrId("TempAlt"), epi_OLD_TEMP_ALT);
  EXPECT_EQ(epi_oldDcrId("MainImage"), epi_OLD_MAIN_IMAGE);
  // 0x1A10 (6672) is a named old identifier without a current counterpart, so the message can show
  // both number and name.
  EXPECT_EQ(errorText([] { epi_dcrId(epi_OLD_MAIN_LEFT_BYTE_IMAGE); }),
            kErr + "epi_DCRID epi_dcrId( epi_OldDCRID idA ): cannot convert "
                   "old dcr id value '6672' 'epi_OLD_MAIN_LEFT_BYTE_IMAGE'");
  // 0x1A05 (6661) lies in a gap of the old numbering and has no name either, so the error that
  // surfaces is the one from epi_name.
  EXPECT_EQ(errorText([] { epi_dcrId(static_cast<epi_OldDCRID>(0x1A05)); }),
            kErr + "const char* epi_name( epi_OldDCRID oldDcrIdA ): unhandled "
                   "type value '6661'");
  // The old parser searches only the old tables; a current long name means nothing to it.
  EXPECT_EQ(errorText([] { epi_oldDcrId("epi_MAIN_BYTE_IMAGE"); }),
            kErr + "epi_OldDCRID epi_oldDcrId( const char* nameA ): could not "
                   "parse 'epi_MAIN_BYTE_IMAGE'");
}

TEST(CarrierIdTest, TemporaryIdentifiers) {
  // The boundary 0xB200 itself still counts as solid. 0x0200 falls on the same side, so the
  // leading 0xB does not decide the answer.
  for (uint32 id : {0xB000u, 0xB001u, 0xB01Fu, 0xB200u, 0x0200u}) {
    EXPECT_FALSE(epi_temporary(id)) << id;
    EXPECT_TRUE(epi_solid(id));
  }
  // The range is open upwards: 0xBFFF is temporary although no enumerator has that number.
  for (uint32 id : {0xB201u, 0xB220u, 0xB224u, 0xBFFFu, 0x0201u}) {
    EXPECT_TRUE(epi_temporary(id)) << id;
  }
  ebs_ObjectSet set;
  // Two entries on each side of the rule: 0xB001 and the boundary 0xB200 must stay, 0xB210 and
  // 0xB220 must go.
  for (int32 id : {0xB001, 0xB200, 0xB210, 0xB220}) set.insert(id, ebs_IntObj(id));
  epi_removeTempObjects(set);
  ASSERT_EQ(set.size(), 2);
  EXPECT_EQ(set.ids()[0], 0xB001);
  EXPECT_EQ(set.ids()[1], 0xB200);
}

// Conversion changes the keys and keeps the objects. References taken before the call are compared
// by address after it, so a set rebuilt from copies would fail.
TEST(CarrierIdTest, ConvertIdArrRekeysSharingObjectsOrChangesNothing) {
  ebs_ObjectSet set;
  ebs_Object& image = set.insert(0x0100, ebs_IntObj(1));
  ebs_Object& user = set.insert(0x1A0A, ebs_IntObj(2));
  epi_convertIdArr(set);
  ASSERT_EQ(set.size(), 2);
  EXPECT_EQ(&set.object(0xB001), &image);
  EXPECT_EQ(&set.object(0xB008), &user);

  // Two old ids for one new one, and an id without successor: the set keeps
  // what it had.
  for (int32 second : {0x0101, 0x1A10, 0x1A05}) {
    ebs_ObjectSet old;
    ebs_Object& first = old.insert(0x0100, ebs_IntObj(1));
    old.insert(second, ebs_IntObj(2));
    // Only the fact of a failure matters here, as the three messages differ. What counts is that
    // the ids and the first object are unchanged afterwards.
    EXPECT_NE(errorText([&] { epi_convertIdArr(old); }), "no error");
    ASSERT_EQ(old.size(), 2);
    EXPECT_EQ(old.ids()[0], 0x0100);
    EXPECT_EQ(old.ids()[1], second);
    EXPECT_EQ(&old.object(0x0100), &first);
  }
  ebs_ObjectSet clash;
  clash.insert(0x0100, ebs_IntObj(1));
  clash.insert(0x0101, ebs_IntObj(2));
  // 45057 is 0xB001, the id both entries would receive. The message comes from the object set,
  // which refuses the second one.
  EXPECT_EQ(errorText([&] { epi_convertIdArr(clash); }),
            kErr + "int32 ebs_ObjectSet::addId( int32 idA ): id = 45057 is "
                   "already in use");
}

// Text output adds no separator, so the two names run together, while text input needs white space
// between words. That is why the input below is a separate string and not the output just written.
TEST(CarrierIdTest, StreamForms) {
  ByteOutStream text(esm_IO_ASCII);
  text << epi_MAIN_BYTE_IMAGE << epi_TEMP_ALT;
  EXPECT_EQ(text.bytes(), "epi_MAIN_BYTE_IMAGEepi_TEMP_ALT");

  // Long and short names mix freely in one stream, and a blank or a line break with a blank both
  // separate them.
  ByteInStream in("epi_MAIN_BYTE_IMAGE MainByteImage\n TempAlt", esm_IO_ASCII);
  epi_DCRID a = epi_UNUSED, b = epi_UNUSED, c = epi_UNUSED;
  in >> a >> b >> c;
  EXPECT_EQ(a, epi_MAIN_BYTE_IMAGE);
  EXPECT_EQ(b, epi_MAIN_BYTE_IMAGE);
  EXPECT_EQ(c, epi_TEMP_ALT);

  ByteOutStream binary(esm_IO_BINARY);
  binary << epi_MAIN_BYTE_IMAGE << epi_OLD_TEMP_ALT;
  // Binary form is the bare 32-bit number in the byte order of the machine, so the expected bytes
  // are taken from an array in memory.
  const uint32 words[] = {0xB001, 0x1A28};
  EXPECT_EQ(binary.bytes(),
            std::string(reinterpret_cast<const char*>(words), sizeof(words)));
  ByteInStream back(binary.bytes(), esm_IO_BINARY);
  epi_OldDCRID old = epi_OLD_UNUSED;
  back >> a >> old;
  EXPECT_EQ(a, epi_MAIN_BYTE_IMAGE);
  EXPECT_EQ(old, epi_OLD_TEMP_ALT);
}

// ---- The thirteen enumerations

struct EnumCase {
  // The first three texts are spelled as the library prints them and are used only to build the
  // expected messages.
  const char* type;
  const char* parse;
  const char* arg;
  // The named values must run from first to last without a gap, since the test visits every number
  // between them.
  int32 first;
  int32 last;
  // False means that the derived short words have to be refused, not that they go unchecked.
  bool shortNames;
  // epi_name of a value, the parse function, and a text stream round trip.
  const char* (*name)(int32);
  // This pointer and its neighbours trade in int32, which hides the enumeration type and lets all
  // cases share one array.
  int32 (*parseFn)(const char*);
  void (*write)(esm_OutStream&, int32);
  int32 (*read)(const std::string&);
};

// The parser is a template argument because the lambdas below may not capture anything: only a
// lambda without captures converts to a plain function pointer.
template <class E, E (*ParseA)(const char*)>
EnumCase enumCase(const char* typeA, const char* parseA, const char* argA,
                  int32 firstA, int32 lastA, bool shortA) {
  return {typeA,
          parseA,
          argA,
          firstA,
          lastA,
          shortA,
          [](int32 v) { return epi_name(static_cast<E>(v)); },
          [](const char* n) { return static_cast<int32>(ParseA(n)); },
          [](esm_OutStream& out, int32 v) { out << static_cast<E>(v); },
          [](const std::string& t) {
            ByteInStream in(t, esm_IO_ASCII);
            // Starts from a number none of the enumerations names, so a read that stored nothing
            // would return -7 and fail the comparison.
            E value = static_cast<E>(-7);
            in >> value;
            return static_cast<int32>(value);
          }};
}

// Mixed case without prefix and underscores: EPI_LINEAR_RANSAC -> LinearRansac.
std::string shortForm(const std::string& longA) {
  std::string result;
  bool upper = true;
  // Begins at 4 to skip "epi_". For epi_BEST_SIM the letters B and S are kept as capitals, the
  // others are lowered and the underscore is dropped, giving "BestSim".
  for (size_t i = 4; i < longA.size(); ++i) {
    const char c = longA[i];
    if (c == '_') {
      upper = true;
      continue;
    }
    result += upper ? c : static_cast<char>(std::tolower(c));
    upper = false;
  }
  return result;
}

// For each enumeration, numbers outside its range must be refused by name and by text stream, and
// each number inside must survive naming, parsing, writing and reading. The first and last values
// of a case are literals, so extending an enumeration means updating its line here.
TEST(ModuleEnumTest, EveryEnumerationNamesParsesAndRefuses) {
  const EnumCase cases[] = {
      enumCase<epi_ImageFormatType, epi_imageFormatType>(
          "epi_ImageFormatType", "epi_imageFormatType", "imageFormatTypeA", 1,
          6, false),
      enumCase<epi_DataFlowType, epi_dataFlowType>(
          "epi_DataFlowType", "epi_dataFlowType", "dataFlowTypeA", 1, 4, true),
      enumCase<epi_ActionType, epi_actionType>(
          "epi_ActionType", "epi_actionType", "actionTypeA", 1, 3, true),
      enumCase<epi_OutputStorageType, epi_outputStorageType>(
          "epi_OutputStorageType", "epi_outputStorageType",
          "outputStorageTypeA", 1, 5, true),
      enumCase<epi_ModuleListMode, epi_moduleListMode>(
          "epi_ModuleListMode", "epi_moduleListMode", "moduleListModeA", 1, 4,
          true),
      enumCase<epi_FeatureTrackerMode, epi_featureTrackerMode>(
          "epi_FeatureTrackerMode", "epi_featureTrackerMode",
          "featureTrackerModeA", 1, 2, true),
      enumCase<epi_MotionCorMode, epi_motionCorMode>(
          "epi_MotionCorMode", "epi_motionCorMode", "motionCorModeA", 1, 2,
          true),
      enumCase<epi_PoseEstMode, epi_poseEstMode>(
          "epi_PoseEstMode", "epi_poseEstMode", "poseEstModeA", 1, 1, true),
      enumCase<epi_CopyActionType, epi_copyActionType>(
          "epi_CopyActionType", "epi_copyActionType", "copyActionTypeA", 1, 2,
          true),
      enumCase<epi_IdentifierConfType, epi_identifierConfType>(
          "epi_IdentifierConfType", "epi_identifierConfType",
          "identifierConfTypeA", 1, 2, true),
      enumCase<epi_GalleryType, epi_galleryType>(
          "epi_GalleryType", "epi_galleryType", "galleryTypeA", 1, 2, true),
      enumCase<epi_ScanType, epi_scanType>("epi_ScanType", "epi_scanType",
                                           "scanTypeA", 0, 16, false),
      enumCase<epi_ImageSectionType, epi_imageSectionType>(
          "epi_ImageSectionType", "epi_imageSectionType", "imageSectionTypeA",
          1, 6, true),
  };
  for (const EnumCase& c : cases) {
    // Adds the type name to a failure inside the loop, which would otherwise not tell which
    // enumeration was at fault.
    SCOPED_TRACE(c.type);
    const std::string nameError =
        kErr + "const char* epi_name( " + c.type + " " + c.arg +
        " ): unhandled type value '";
    // Probes just below, just above and -1. For epi_ScanType, which starts at 0, the first and the
    // third are the same number.
    for (int32 v : {c.first - 1, c.last + 1, -1}) {
      // A negative value is printed through uint32, so -1 appears as 4294967295; the other probes
      // are not negative.
      const std::string shown = v == -1 ? "4294967295" : std::to_string(v);
      EXPECT_EQ(errorText([&] { c.name(v); }), nameError + shown + "'");
      // Nothing of a value without a name reaches a text stream.
      ByteOutStream out(esm_IO_ASCII);
      EXPECT_EQ(errorText([&] { c.write(out, v); }), nameError + shown + "'");
      EXPECT_EQ(out.bytes(), "");
    }
    for (int32 v = c.first; v <= c.last; ++v) {
      const std::string name = c.name(v);
      EXPECT_EQ(name.rfind("epi_", 0), 0u) << name;
      EXPECT_EQ(c.parseFn(name.c_str()), v);
      ByteOutStream out(esm_IO_ASCII);
      c.write(out, v);
      EXPECT_EQ(out.bytes(), name);
      EXPECT_EQ(c.read(name + "\n"), v);
      // The short form is a name exactly where the enumeration has them.
      const std::string shortName = shortForm(name);
      const std::string parseError = kErr + c.type + " " + c.parse +
                                     "( const char* nameA ): could not parse '";
      // Where no short names exist, the word built by the same rule must fail and be quoted
      // unchanged in the message.
      if (c.shortNames) {
        EXPECT_EQ(c.parseFn(shortName.c_str()), v) << shortName;
      } else {
        EXPECT_EQ(errorText([&] { c.parseFn(shortName.c_str()); }),
                  parseError + shortName + "'");
      }
      // Case, blanks and extensions matter.
      std::string lower = name;
      // The prefix is already lower case, so only the part after it changes; that alone must be
      // enough for a refusal.
      for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
      // The parser itself does not trim, even though reading from a stream skips leading blanks.
      for (const std::string& word :
           {lower, " " + name, name + "X", name + ",", std::string()}) {
        EXPECT_EQ(errorText([&] { c.parseFn(word.c_str()); }),
                  parseError + word + "'");
      }
    }
  }
}

TEST(ModuleEnumTest, StreamForms) {
  ByteOutStream out(esm_IO_ASCII);
  out << epi_SELECT_FIRST_APPROVAL;
  EXPECT_EQ(out.bytes(), "epi_SELECT_FIRST_APPROVAL");
  epi_ModuleListMode mode = epi_SEQUENTIAL_PROCESSING;
  // Leading blanks are skipped by the word reader before the parser sees the word, and a short
  // name is accepted.
  ByteInStream in("  SelectFirstApproval", esm_IO_ASCII);
  in >> mode;
  EXPECT_EQ(mode, epi_SELECT_FIRST_APPROVAL);

  EXPECT_EQ(epi_actionType("Waive"), epi_WAIVE);
  EXPECT_EQ(epi_actionType("epi_ENFORCE"), epi_ENFORCE);
  EXPECT_EQ(epi_poseEstMode("LinearRansac"), epi_LINEAR_RANSAC);
  EXPECT_STREQ(epi_name(epi_SCAN_DETECT), "epi_SCAN_DETECT");
  EXPECT_STREQ(epi_name(epi_YUV_444_888_NV21), "epi_YUV_444_888_NV21");
  EXPECT_STREQ(epi_name(epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT),
               "epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT");

  // Binary forms pass any number; text refuses what has no name.
  const epi_ActionType nine = static_cast<epi_ActionType>(9);
  ByteOutStream binary(esm_IO_BINARY);
  // Neither 9 nor -1 is named in its enumeration, yet both must come back unchanged, because
  // binary streams do not consult the tables.
  binary << nine << static_cast<epi_ScanType>(-1);
  ByteInStream back(binary.bytes(), esm_IO_BINARY);
  epi_ActionType action = epi_WAIVE;
  epi_ScanType scan = epi_SCAN_DETECT;
  back >> action >> scan;
  EXPECT_EQ(action, nine);
  EXPECT_EQ(scan, -1);
  ByteOutStream text(esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { text << nine; }),
            kErr + "const char* epi_name( epi_ActionType actionTypeA ): "
                   "unhandled type value '9'");
  // The name is looked up before anything is written, so the refused value leaves no partial
  // output.
  EXPECT_EQ(text.bytes(), "");

  // A word runs up to white space; a failed read keeps the value.
  struct Case {
    const char* text;
    const char* error;
  } reads[] = {
      {"epi_WAIVE,", "could not parse 'epi_WAIVE,'"},
      {"", "could not parse ''"},
      {"   \n", "could not parse ''"},
  };
  for (const Case& c : reads) {
    ByteInStream words(c.text, esm_IO_ASCII);
    // Set anew for each case to a value that none of the inputs names, so an assignment made
    // despite the error would be seen.
    action = epi_FALLBACK;
    EXPECT_EQ(errorText([&] { words >> action; }),
              kErr + "epi_ActionType epi_actionType( const char* nameA ): " +
                  c.error);
    EXPECT_EQ(action, epi_FALLBACK);
  }
  // The second read starts at the line break left behind by the first and must skip it; the word
  // after epi_ENFORCE is not touched.
  ByteInStream two("epi_WAIVE\nepi_ENFORCE rest", esm_IO_ASCII);
  two >> action;
  EXPECT_EQ(action, epi_WAIVE);
  two >> action;
  EXPECT_EQ(action, epi_ENFORCE);
}

}  // namespace
