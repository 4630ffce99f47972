/*
 * Supplies the fallback behaviour of the cascade interface and drives a cascade by text commands.
 * Optional operations end in refuse(), which throws with the signature and the object's class
 * name. The shorter evaluate() forms forward to the pure virtual one that takes an opinion, so a
 * cascade need supply only that. vlf_configure() turns a command text into virtual calls, and
 * vlf_checkSamePatch() compares two patch sizes for stream readers, treating a feature that
 * refuses to give its size as having none.
 */
#include "Kernel/common/src/LocalFeature/Feature.h"

#include <cmath>
#include <cstdlib>
#include <string>

void vlf_Feature::refuse(const char* signatureA, bool capitalA) const {
  throw ert_Error(capitalA ? "%s:\nFunction is not available in %s"
                           : "%s:\nfunction is not available in %s",
                  signatureA, pid().nameE);
}

// Rests on specs(), so a cascade without specs refuses here under the signature of specs(). A
// tolerance of 1.7 gives floor(3.4) = 3.
int32 vlf_Feature::stride() const {
  // A stored tolerance may be huge or no number: the conversion saturates
  // (no number gives 0, as a tolerance of 0 does).
  const double s = std::floor(2.0 * static_cast<double>(specs().transDevE));
  // Only NaN differs from itself. It must leave before the cast below, since converting NaN to an
  // integer is undefined in C++.
  if (!(s == s)) return 0;
  return s >= 2147483647.0 ? 2147483647 : (s <= -2147483648.0 ? -2147483647 - 1 : int32(s));
}

int32 vlf_Feature::atoms() const {
  refuse("int32 vlf_Feature::atoms() const", false);
}

int32 vlf_Feature::stages() const {
  refuse("int32 vlf_Feature::stages() const", false);
}

int32 vlf_Feature::activeStages() const {
  refuse("int32 vlf_Feature::activeStages() const", false);
}

float vlf_Feature::fpr(int32) const {
  refuse("float vlf_Feature::fpr( int32 stagesA ) const", false);
}

const vlf_Specs& vlf_Feature::specs() const {
  refuse("const vlf_Specs& vlf_Feature::specs() const", false);
}

int32 vlf_Feature::patchWidth() const {
  refuse("virtual int32 vlf_Feature::patchWidth() const", true);
}

int32 vlf_Feature::patchHeight() const {
  refuse("virtual int32 vlf_Feature::patchHeight() const", true);
}

void vlf_Feature::specs(const vlf_Specs&) {
  throw ert_Error("%s:\ncannot set specs in %s",
                  "void vlf_Feature::specs( const vlf_Specs& specsA ) const",
                  pid().nameE);
}

void vlf_Feature::activeStages(int32) {
  refuse("void vlf_Feature::activeStages( int32 stagesA )", true);
}

void vlf_Feature::resetActiveStages() {
  refuse("void vlf_Feature::resetActiveStages()", true);
}

void vlf_Feature::checkIntegrity() const {
  refuse("void vlf_Feature::checkIntegrity() const", true);
}

int32 vlf_Feature::evaluate(const vlf_Patch& patchA) const {
  vlf_Opinion opinion;
  return evaluate(patchA, opinion);
}

// Forwards through the virtual one-argument form, so an override of that form also takes effect
// here.
int32 vlf_Feature::evaluate(const vlf_Patch& patchA, float) const {
  return evaluate(patchA);
}

int32 vlf_Feature::evaluate(const vlf_Patch& patchA, float,
                            vlf_Opinion& opinionA) const {
  return evaluate(patchA, opinionA);
}

namespace {

// An optional sign and the leading decimal digits; 0 without digits.
// Values beyond int32 saturate.
int32 leadingInt(const std::string& textA) {
  size_t i = 0;
  bool negative = false;
  if (i < textA.size() && (textA[i] == '+' || textA[i] == '-')) {
    negative = textA[i] == '-';
    ++i;
  }
  int64 value = 0;
  for (; i < textA.size() && textA[i] >= '0' && textA[i] <= '9'; ++i) {
    value = value * 10 + (textA[i] - '0');
    // Clamping at 2^31 in each round keeps value * 10 far inside int64 for any number of digits.
    // The clamp is one above the int32 maximum so that a minus sign can still give -2147483648.
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<int32>(value);
}

// A leading decimal floating-point number; 0 when the text starts with none.
float leadingFloat(const std::string& textA) {
  const char* start = textA.c_str();
  const char c = *start;
  // Without this test strtod would also accept a text starting with "inf" or "nan".
  if (!(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'))) return 0;
  return static_cast<float>(std::strtod(start, nullptr));
}

}  // namespace

void vlf_configure(vlf_Feature& featureA, const ebs_String& commandA) {
  static const char kWhere[] =
      "void vlf_configure( vlf_Feature& featureA, const ebs_String& commandA )";
  std::string text;
  for (const char* p = commandA.cStr(); p != nullptr && *p != 0; ++p) {
    if (*p != ' ' && *p != '\t') text += *p;
  }
  // Nothing but blanks: nothing to apply (and no last character to test).
  if (text.empty()) return;
  // Tested before the loop, so a missing terminator is reported before any command has been
  // applied. It also guarantees that the loop finds an end for the last command.
  if (text.back() != ';') {
    throw ert_Error("%s:\ncommand '%s' must terminate with ';'", kWhere,
                    text.c_str());
  }
  size_t start = 0;
  for (size_t end = text.find(';'); end != std::string::npos;
       start = end + 1, end = text.find(';', start)) {
    // An empty command, as in ";;", matches none of the tests and ends in the throw.
    const std::string c = text.substr(start, end - start);
    auto has = [&c](const char* keyA) { return c.find(keyA) != std::string::npos; };
    if (c == "mirrorhor") {
      featureA.mirror(0);
    } else if (c == "mirrorver") {
      featureA.mirror(90);
    } else if (has("specsroll=")) {
      // This test must stand before the one for "roll", which "specsroll=" also contains. The
      // specs are copied, changed in one angle and set as a whole, so the other fields survive.
      vlf_Specs s(featureA.specs());
      s.rollE = static_cast<float>(leadingInt(c.substr(10)));
      featureA.specs(s);
    } else if (has("roll")) {
      featureA.roll(leadingFloat(c.substr(4)));
    } else if (has("activestages=all")) {
      // Tested before the numeric form, which would read "all" as 0 stages.
      featureA.resetActiveStages();
    } else if (has("activestages=")) {
      featureA.activeStages(leadingInt(c.substr(13)));
    } else if (has("clipstages=")) {
      // Counts from the total: with 10 stages, "clipstages=2" leaves 8 active.
      featureA.activeStages(featureA.stages() - leadingInt(c.substr(11)));
    } else if (has("specspan=")) {
      vlf_Specs s(featureA.specs());
      s.panE = static_cast<float>(leadingInt(c.substr(9)));
      featureA.specs(s);
    } else if (has("specstilt=")) {
      vlf_Specs s(featureA.specs());
      s.tiltE = static_cast<float>(leadingInt(c.substr(10)));
      featureA.specs(s);
    } else {
      throw ert_Error(
          "%s:\nCould not parse \"%s\"\nValid commads are:\nmirror "
          "[hor|vert]\nroll <angle(deg)>\nactive stages = [all|<number>]\nclip "
          "stages = <number>\nspecs [pan|tilt|roll] = <angle(deg)>\n",
          kWhere, text.c_str());
    }
  }
}

namespace {

// featureA's patch size; false when it has none.
bool patchSizeOf(const vlf_Feature& featureA, int32& wA, int32& hA) {
  // The base versions of these calls throw, which is taken as having no size. On false the outputs
  // may be partly written and must not be used.
  try {
    wA = featureA.patchWidth();
    hA = featureA.patchHeight();
  } catch (const ert_Error&) {
    return false;
  }
  return wA != 0 || hA != 0;
}

}  // namespace

void vlf_checkSamePatch(esm_InStream& inA, const char* signatureA,
                        const vlf_Feature& firstA, const vlf_Feature& partA,
                        const char* whatA) {
  int32 w = 0, h = 0, partW = 0, partH = 0;
  if (!patchSizeOf(firstA, w, h) || !patchSizeOf(partA, partW, partH)) return;
  if (partW != w || partH != h) {
    inA.parseError("%s: %s works on %ix%i patches, the whole on %ix%i",
                   signatureA, whatA, partW, partH, w, h);
  }
}
