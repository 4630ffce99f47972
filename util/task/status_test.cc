/*
 * Checks how an error space and its own code travel with an absl::Status. A status of a space
 * other than the canonical one carries a payload with its number and the space's name, and the
 * functions that print, query and rewrite statuses read it back. Tests compare results as well as
 * raw payload bytes, and hand-written bytes cover input that MakeStatus would not produce. The
 * registry test depends on the order of its registrations, because a later space replaces an
 * earlier one of the same name.
 */
#include "util/task/status.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/codes.pb.h"

namespace util {
namespace {

using ::testing::HasSubstr;

std::string Payload(const absl::Status& s) {
  auto p = s.GetPayload(status_internal::kErrorSpaceUrl);
  return p.has_value() ? std::string(*p) : "<none>";
}

// Builds a status with message "m" and exactly these payload bytes, bypassing MakeStatus so that
// malformed or unregistered content can be stored. The code must be an error, because absl ignores
// SetPayload on an OK status.
absl::Status WithSpacePayload(absl::StatusCode code, absl::string_view bytes) {
  absl::Status s(code, "m");
  s.SetPayload(status_internal::kErrorSpaceUrl, absl::Cord(bytes));
  return s;
}

TEST(StatusToStringTest, CanonicalCodesAndPosix) {
  EXPECT_EQ(StatusToString(absl::OkStatus()), "OK");
  const char* const names[] = {
      "cancelled",          "unknown",         "invalid_argument",
      "deadline_exceeded",  "not_found",       "already_exists",
      "permission_denied",  "resource_exhausted", "failed_precondition",
      "aborted",            "out_of_range",    "unimplemented",
      "internal",           "unavailable",     "data_loss",
      "unauthenticated"};
  // Code 0 is left out because it is OK and prints without space or message; names[] therefore
  // starts at code 1.
  for (int code = 1; code <= 16; ++code) {
    EXPECT_EQ(StatusToString(absl::Status(static_cast<absl::StatusCode>(code), "m")),
              absl::StrCat("generic::", names[code - 1], ": m"));
  }
  // A canonical code outside 1..16 keeps its number (code() alone folds it
  // into UNKNOWN), printed as digits, also when it travels in a payload.
  for (int code : {17, 42, -3}) {
    const absl::Status s(static_cast<absl::StatusCode>(code), "m");
    EXPECT_EQ(StatusToString(s), absl::StrCat("generic::", code, ": m"));
    EXPECT_EQ(RetrieveErrorCode(s), code);
    EXPECT_TRUE(HasErrorCode(s, CanonicalErrorSpace(), code));
    // Re-messaging and annotating keep the number too.
    EXPECT_EQ(StatusToString(Annotate(s, "more")),
              absl::StrCat("generic::", code, ": m; more"));
    EXPECT_EQ(RetrieveErrorCode(SetMessage(s, "n")), code);
  }
  // The payload's code wins over code(): 0x11 is 17 and 0x07 is the length of "generic", so the
  // result prints 17 although the status itself is UNKNOWN.
  EXPECT_EQ(StatusToString(WithSpacePayload(absl::StatusCode::kUnknown,
                                            std::string("\x08\x11\x12\x07", 4) +
                                                "generic")),
            "generic::17: m");
  // The expected text calls strerror as well, so the check does not depend on the wording of the C
  // library.
  EXPECT_EQ(StatusToString(MakeStatus(PosixErrorSpace(), ENOENT, "m")),
            absl::StrCat("util::PosixErrorSpace::", std::strerror(ENOENT), ": m"));
}

TEST(CodeTest, NameTables) {
  EXPECT_FALSE(error::Code_IsValid(17));
  EXPECT_FALSE(error::Code_IsValid(-1));
  // 20 is a declared enumerator although 17 is not, so validity is not a simple range check.
  EXPECT_TRUE(error::Code_IsValid(20));
  EXPECT_EQ(error::Code_Name(error::INVALID_ARGUMENT), "INVALID_ARGUMENT");
  EXPECT_EQ(error::Code_Name(static_cast<error::Code>(20)),
            "DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_");
  // An undeclared number has an empty Code_Name, while CodeEnumToString gives "UNKNOWN" for it and
  // for 20.
  EXPECT_EQ(error::Code_Name(static_cast<error::Code>(17)), "");
  EXPECT_EQ(error::CodeEnumToString(static_cast<error::Code>(20)), "UNKNOWN");
  EXPECT_EQ(error::CodeEnumToString(static_cast<error::Code>(-3)), "UNKNOWN");
  EXPECT_EQ(error::CodeEnumToString(error::UNAUTHENTICATED), "UNAUTHENTICATED");
  // Starts from a value that neither parse would give, to show that a failed parse leaves the
  // output alone. Matching is case-sensitive: "not_found" is refused.
  error::Code parsed = error::ABORTED;
  EXPECT_FALSE(error::Code_Parse("not_found", &parsed));
  EXPECT_EQ(parsed, error::ABORTED);
  EXPECT_TRUE(error::Code_Parse("NOT_FOUND", &parsed));
  EXPECT_EQ(parsed, error::NOT_FOUND);
}

TEST(GenericSpaceTest, TextsAndCanonicalCodes) {
  const ErrorSpace* generic = CanonicalErrorSpace();
  EXPECT_EQ(generic->SpaceName(), "generic");
  EXPECT_EQ(generic->String(0), "OK");
  EXPECT_EQ(generic->String(3), "invalid_argument");
  // 20 has a text of its own, whereas numbers without an enumerator, such as 17 and -5, print as
  // digits.
  EXPECT_EQ(generic->String(20), "unknown");
  EXPECT_EQ(generic->String(17), "17");
  EXPECT_EQ(generic->String(-5), "-5");
  EXPECT_EQ(generic->CanonicalCode(16), error::UNAUTHENTICATED);
  // Whatever is not a usable canonical code maps to UNKNOWN, be it the reserved 20 or a negative
  // number.
  EXPECT_EQ(generic->CanonicalCode(20), error::UNKNOWN);
  EXPECT_EQ(generic->CanonicalCode(-1), error::UNKNOWN);
}

TEST(ErrnoTest, CanonicalCodes) {
  struct Case {
    int e;
    error::Code code;
  } cases[] = {
      {0, error::OK},
      {125, error::CANCELLED},
      {126, error::PERMISSION_DENIED},
      {EADDRNOTAVAIL, error::ALREADY_EXISTS},
      {ENODATA, error::RESOURCE_EXHAUSTED},
      {ENOENT, error::NOT_FOUND},
      {EINVAL, error::INVALID_ARGUMENT},
      {ETIMEDOUT, error::DEADLINE_EXCEEDED},
      {EBUSY, error::FAILED_PRECONDITION},
      {EDEADLK, error::ABORTED},
      {ERANGE, error::OUT_OF_RANGE},
      {ENOSYS, error::UNIMPLEMENTED},
      {EAGAIN, error::UNAVAILABLE},
      {EIO, error::UNKNOWN},
      {41, error::UNKNOWN},
      {58, error::UNKNOWN},
      {127, error::UNKNOWN},
      {-1, error::UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrnoToCanonicalCode(c.e), c.code) << c.e;
  }
  // Sweeps beyond both ends of the table's values: no errno from -2 to 199 may map to INTERNAL,
  // DATA_LOSS or UNAUTHENTICATED.
  for (int e = -2; e < 200; ++e) {
    const error::Code code = ErrnoToCanonicalCode(e);
    EXPECT_TRUE(code != error::INTERNAL && code != error::DATA_LOSS &&
                code != error::UNAUTHENTICATED)
        << e;
  }
}

TEST(ErrnoTest, CanonicalStatusCarriesNoSpace) {
  // Unlike MakeStatus with the posix space, this keeps the errno only as text in the message; the
  // number itself cannot be retrieved afterwards.
  const absl::Status s = ErrnoToCanonicalStatus(EACCES, "open");
  EXPECT_EQ(s, absl::PermissionDeniedError(
                   absl::StrCat("open: ", std::strerror(EACCES))));
  EXPECT_EQ(Payload(s), "<none>");
}

TEST(MakeStatusTest, PosixSpace) {
  const absl::Status s = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  // code() is the canonical mapping of ENOENT, while RetrieveErrorCode below returns the number in
  // the posix space.
  EXPECT_EQ(s.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(s.message(), "m");
  EXPECT_EQ(RetrieveErrorCode(s), ENOENT);
  EXPECT_EQ(RetrieveErrorSpace(s), PosixErrorSpace());
  EXPECT_TRUE(HasErrorCode(s, PosixErrorSpace(), ENOENT));
  // The space has to match along with the number, so an equal number in the canonical space is not
  // enough.
  EXPECT_FALSE(HasErrorCode(s, CanonicalErrorSpace(), ENOENT));
  EXPECT_TRUE(HasErrorSpace(s, PosixErrorSpace()));
  // The payload is the code followed by the name: 0x02 is ENOENT and 0x15 is 21, the length of
  // "util::PosixErrorSpace".
  EXPECT_EQ(Payload(s), std::string("\x08\x02\x12\x15", 4) + "util::PosixErrorSpace");

  // Code 0 is OK in any space; HasErrorCode with 0 asks only for OK.
  EXPECT_TRUE(MakeStatus(PosixErrorSpace(), 0, "dropped").ok());
  EXPECT_TRUE(HasErrorCode(absl::OkStatus(), PosixErrorSpace(), 0));
  EXPECT_FALSE(HasErrorCode(s, PosixErrorSpace(), 0));

  // The canonical space adds no payload.
  const absl::Status generic = MakeStatus(CanonicalErrorSpace(), 5, "m");
  EXPECT_EQ(generic, absl::NotFoundError("m"));
  EXPECT_EQ(RetrieveErrorSpace(generic), CanonicalErrorSpace());
  EXPECT_EQ(RetrieveErrorCode(generic), 5);
}

TEST(MakeStatusTest, NegativeCodeIsAFiveByteVarint) {
  const absl::Status s = MakeStatus(PosixErrorSpace(), -1, "m");
  EXPECT_EQ(s.code(), absl::StatusCode::kUnknown);
  // The code is encoded as an unsigned 32-bit value: four 0xff bytes carry 7 bits each, 28 in all,
  // and 0x0f holds the remaining 4. A sign-extended 64-bit varint would take ten bytes instead.
  EXPECT_EQ(Payload(s), std::string("\x08\xff\xff\xff\xff\x0f\x12\x15", 8) +
                            "util::PosixErrorSpace");
  EXPECT_EQ(RetrieveErrorCode(s), -1);
  EXPECT_EQ(StatusToString(s), "util::PosixErrorSpace::Unknown error -1: m");
}

TEST(PayloadTest, ParsesWellFormedAndMalformedBytes) {
  const std::string posix = "util::PosixErrorSpace";
  struct Case {
    const char* label;
    // Tails such as "abc" are added as separate strings, because a hex escape takes in every hex
    // digit that follows it and "\x7fabc" would be one escape.
    std::string bytes;
    bool has_space;
    // 2, the number of UNKNOWN, is expected when no code was read and also when parsing fails. In
    // the six-byte varint row a valid name comes first, yet the late failure discards it, so there
    // is no space either. In the "later field wins" row, 7 replaces 5 and the posix name replaces
    // "x".
    int code;
  } cases[] = {
      {"name only", std::string("\x12\x15", 2) + posix, true, 2},
      {"later field wins",
       std::string("\x08\x05\x12\x01x\x08\x07\x12\x15", 9) + posix, true, 7},
      {"unknown bytes skipped", std::string("\x01\x08\x02\x12\x15", 5) + posix,
       true, 2},
      {"length past the end", std::string("\x08\x02\x12\x7f", 4) + "abc", false,
       2},
      {"huge length", std::string("\x12\xff\xff\xff\xff\x0f", 6) + "abc", false,
       2},
      {"code varint of six bytes",
       std::string("\x12\x15", 2) + posix +
           std::string("\x08\xff\xff\xff\xff\xff\x01", 7),
       false, 2},
      {"code varint cut at the end", std::string("\x08\x80", 2), false, 2},
      {"length varint cut at the end", std::string("\x12", 1), false, 2},
      {"empty", "", false, 2},
  };
  for (const Case& c : cases) {
    // Adds the row's label to failure messages, since the byte strings are hard to tell apart.
    SCOPED_TRACE(c.label);
    // An exact-size heap copy, so that a read past the end is caught by the
    // address sanitizer.
    std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
    std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    const auto pair = status_internal::ParseErrorSpacePayload(
        absl::string_view(exact.get(), c.bytes.size()));
    EXPECT_EQ(pair.HasSpace(), c.has_space);
    EXPECT_EQ(pair.code(), c.code);
    // The name is compared only for rows that yield a space, and each of those ends up with the
    // posix name.
    if (c.has_space) {
      EXPECT_EQ(pair.GetErrorSpaceName(), posix);
    }
  }
}

TEST(PayloadTest, StatusWithMalformedPayloadReadsAsCanonical) {
  const absl::Status s =
      WithSpacePayload(absl::StatusCode::kAborted, std::string("\x08\x02\x12\x7f", 4));
  // Null, not the canonical space: a payload is present but names nothing usable.
  EXPECT_EQ(RetrieveErrorSpace(s), nullptr);
  EXPECT_FALSE(HasErrorSpace(s, PosixErrorSpace()));
  // Printing falls back to the status's own code, so the 2 inside the broken payload does not
  // show.
  EXPECT_EQ(StatusToString(s), "generic::aborted: m");
  // Re-messaging keeps code and payload rather than guessing a space.
  const absl::Status annotated = Annotate(s, "t");
  EXPECT_EQ(annotated.code(), absl::StatusCode::kAborted);
  EXPECT_EQ(annotated.message(), "m; t");
  // The broken bytes are carried over unchanged, neither repaired nor dropped.
  EXPECT_EQ(Payload(annotated), Payload(s));
}

TEST(PayloadTest, UnregisteredSpaceIsKnownByName) {
  const absl::Status s = WithSpacePayload(
      absl::StatusCode::kInternal, std::string("\x08\x09\x12\x0b", 4) + "test::Alien");
  // Null here means that the name is not in the registry; the payload itself is well formed, with
  // 0x0b the length of "test::Alien".
  EXPECT_EQ(RetrieveErrorSpace(s), nullptr);
  // The number comes from the payload, 0x09, and not from the status's INTERNAL.
  EXPECT_EQ(RetrieveErrorCode(s), 9);
  // The name can be printed from the payload, but without a space object there is no text for the
  // code, so its digits stand in.
  EXPECT_EQ(StatusToString(s), "test::Alien::9: m");
}

TEST(PayloadTest, PrinterShowsTheSpaceInAbslText) {
  const absl::Status s = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  // Only a substring is checked, because absl's own text for the code, the message and the payload
  // surrounds it.
  EXPECT_THAT(s.ToString(), HasSubstr(absl::StrCat("util::PosixErrorSpace::",
                                                   std::strerror(ENOENT))));
}

// Shares its name with SharedSpaceB but differs in code text and canonical code, so either one
// reveals which of the two was used.
class SharedSpaceA : public ErrorSpaceImpl<SharedSpaceA> {
 public:
  static std::string space_name() { return "test::Shared"; }
  static std::string code_to_string(int code) { return absl::StrCat("a", code); }
  static error::Code canonical_code(int) { return error::ABORTED; }
};
class SharedSpaceB : public ErrorSpaceImpl<SharedSpaceB> {
 public:
  static std::string space_name() { return "test::Shared"; }
  static std::string code_to_string(int code) { return absl::StrCat("b", code); }
  static error::Code canonical_code(int) { return error::INTERNAL; }
};

TEST(RegistryTest, FindsRegisteredSpacesAndTheLaterOfTwoNames) {
  EXPECT_EQ(ErrorSpace::Find("generic"), CanonicalErrorSpace());
  EXPECT_EQ(ErrorSpace::Find("util::PosixErrorSpace"), PosixErrorSpace());
  EXPECT_EQ(ErrorSpace::Find("no such space"), nullptr);

  // This overload gets a function and no name, so the name has to come from the space itself.
  ErrorSpace::Register(&ErrorSpace::GetBase<SharedSpaceA>);
  ErrorSpace::Register(&ErrorSpace::GetBase<SharedSpaceB>);
  EXPECT_EQ(ErrorSpace::Find("test::Shared"), SharedSpaceB::Get());
  // Registering under an explicit name also replaces the current holder, which puts SharedSpaceA
  // back for the lookups that follow.
  ErrorSpace::Register("test::Shared", SharedSpaceA::Get());
  EXPECT_EQ(ErrorSpace::Find("test::Shared"), SharedSpaceA::Get());

  // A status of a space known by name matches that space by name.
  const absl::Status s = MakeStatus(SharedSpaceA::Get(), 4, "m");
  EXPECT_EQ(s.code(), absl::StatusCode::kAborted);
  EXPECT_TRUE(HasErrorSpace(s, SharedSpaceB::Get()));  // same name
  // "a4" is SharedSpaceA's text for code 4; SharedSpaceB would have given "b4".
  EXPECT_EQ(StatusToString(s), "test::Shared::a4: m");
}

TEST(StatusFunctionsTest, AnnotateJoinsMessages) {
  EXPECT_EQ(Annotate(absl::NotFoundError("m"), "t"), absl::NotFoundError("m; t"));
  EXPECT_EQ(Annotate(absl::NotFoundError(""), "t"), absl::NotFoundError("t"));
  EXPECT_EQ(Annotate(absl::NotFoundError("m"), ""), absl::NotFoundError("m"));
  // An OK status has no message to extend, so the text is dropped and the result stays OK.
  EXPECT_TRUE(Annotate(absl::OkStatus(), "t").ok());

  absl::Status posix = MakeStatus(PosixErrorSpace(), EACCES, "m");
  posix.SetPayload("type.example/extra", absl::Cord("x"));
  const absl::Status annotated = Annotate(posix, "t");
  EXPECT_EQ(annotated.message(), "m; t");
  // Annotating changes the message alone; the posix code and the unrelated payload both survive.
  EXPECT_TRUE(HasErrorCode(annotated, PosixErrorSpace(), EACCES));
  EXPECT_EQ(annotated.GetPayload("type.example/extra"), absl::Cord("x"));
}

TEST(StatusFunctionsTest, SetCanonicalCode) {
  absl::Status plain = absl::NotFoundError("m");
  SetCanonicalCode(absl::StatusCode::kInternal, &plain);
  // Without an error-space payload there is no separate code to preserve, and the status stays as
  // it was, NOT_FOUND included.
  EXPECT_EQ(plain, absl::NotFoundError("m"));

  absl::Status posix = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  SetCanonicalCode(absl::StatusCode::kInternal, &posix);
  // Only the canonical code is overridden. The payload still holds ENOENT, which is what lets the
  // next call go back to NOT_FOUND.
  EXPECT_EQ(posix.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(posix.message(), "m");
  EXPECT_TRUE(HasErrorCode(posix, PosixErrorSpace(), ENOENT));
  // Code 0 restores the space's own mapping.
  SetCanonicalCode(absl::StatusCode::kOk, &posix);
  EXPECT_EQ(posix.code(), absl::StatusCode::kNotFound);
  EXPECT_TRUE(HasErrorCode(posix, PosixErrorSpace(), ENOENT));
}

TEST(StatusFunctionsTest, MessageAndPayloadFunctions) {
  absl::Status posix = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  posix.SetPayload("type.example/extra", absl::Cord("x"));

  const absl::Status set = SetMessage(posix, "n");
  EXPECT_EQ(set.message(), "n");
  EXPECT_TRUE(HasErrorCode(set, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(set.GetPayload("type.example/extra"), absl::Cord("x"));

  // Stripping removes more than the message: the unrelated payload goes too, and only the code and
  // its space remain.
  const absl::Status stripped = StripMessage(posix);
  EXPECT_EQ(stripped.message(), "");
  EXPECT_TRUE(HasErrorCode(stripped, PosixErrorSpace(), ENOENT));
  EXPECT_FALSE(stripped.GetPayload("type.example/extra").has_value());

  // The reverse selection: the error-space payload is dropped, while the message, the canonical
  // code and the unrelated payload stay.
  const absl::Status canonical = ToCanonical(posix);
  EXPECT_EQ(canonical.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(canonical.message(), "m");
  EXPECT_EQ(Payload(canonical), "<none>");
  EXPECT_EQ(canonical.GetPayload("type.example/extra"), absl::Cord("x"));

  absl::Status destination = absl::AbortedError("d");
  // An old value under the same URL shows that copying overwrites it.
  destination.SetPayload("type.example/extra", absl::Cord("old"));
  CopyPayloads(&destination, posix);
  EXPECT_EQ(destination.GetPayload("type.example/extra"), absl::Cord("x"));
  // The error-space payload is not copied, so the destination does not take on the posix code of
  // the source.
  EXPECT_EQ(Payload(destination), "<none>");
}

}  // namespace
}  // namespace util
