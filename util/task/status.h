#ifndef UTIL_TASK_STATUS_H_
#define UTIL_TASK_STATUS_H_

// The status layer over absl::Status: canonical codes, error spaces (named
// families of codes with their own texts and canonical mapping), the payload
// that carries a non-canonical space and code inside a status, and the
// functions that annotate, re-message, re-code and print statuses.

#include <string>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/types/optional.h"
#include "absl/strings/string_view.h"

namespace util {

namespace error {
// The canonical codes, numbered as absl::StatusCode; the generated
// enumeration with its values and Code_Name / Code_Parse / Code_IsValid is in
// util/task/codes.pb.h (kept out of this header, which nearly every file
// includes).
enum Code : int;

// Names for 0..16; "UNKNOWN" for everything else (20 and negatives included).
std::string CodeEnumToString(Code code);
}  // namespace error

inline absl::StatusCode ToAbslStatusCode(error::Code code) {
  return static_cast<absl::StatusCode>(code);
}
inline error::Code ToUtilErrorCode(absl::StatusCode code) {
  return static_cast<error::Code>(code);
}

// A family of error codes: its name, the text of each code and the mapping of
// each code onto a canonical code. Spaces are constant objects that live for
// the whole process and are compared by address.
class ErrorSpace {
 public:
  using SpaceNameFn = std::string (*)();
  using CodeToStringFn = std::string (*)(int);
  using CanonicalCodeFn = error::Code (*)(int);

  constexpr ErrorSpace(SpaceNameFn space_name, CodeToStringFn code_to_string,
                       CanonicalCodeFn canonical_code)
      : space_name_(space_name),
        code_to_string_(code_to_string),
        canonical_code_(canonical_code) {}
  ErrorSpace(const ErrorSpace&) = delete;
  ErrorSpace& operator=(const ErrorSpace&) = delete;

  std::string SpaceName() const { return space_name_(); }
  std::string String(int code) const { return code_to_string_(code); }
  error::Code CanonicalCode(int code) const { return canonical_code_(code); }

  // Registry by name. Spaces register themselves at load time through
  // Registerer; Find drains pending registrations on first use.
  static bool Register(const ErrorSpace* (*fn)());
  static void Register(const std::string& name, const ErrorSpace* space);
  // The space registered under `name` (the later of two with one name), or
  // null.
  static const ErrorSpace* Find(const std::string& name);

  template <typename T>
  static const ErrorSpace* GetBase();

  template <typename T>
  struct Registerer {
    static const bool register_token;
  };

 private:
  SpaceNameFn space_name_;
  CodeToStringFn code_to_string_;
  CanonicalCodeFn canonical_code_;
};

namespace internal_status {
template <typename T>
struct ErrorSpaceInstance {
  static const T value;
};
template <typename T>
const T ErrorSpaceInstance<T>::value{};
}  // namespace internal_status

// Base of a space class T with static space_name(), code_to_string(int) and
// canonical_code(int):
//   class MySpace : public util::ErrorSpaceImpl<MySpace> { ... };
template <typename T>
class ErrorSpaceImpl : public ErrorSpace {
 public:
  constexpr ErrorSpaceImpl()
      : ErrorSpace(&T::space_name, &T::code_to_string, &T::canonical_code) {}

  // The single instance of the space.
  static const ErrorSpace* Get() { return GetBase<T>(); }
};

template <typename T>
const ErrorSpace* ErrorSpace::GetBase() {
  (void)Registerer<T>::register_token;
  return &internal_status::ErrorSpaceInstance<T>::value;
}

template <typename T>
const bool ErrorSpace::Registerer<T>::register_token =
    ErrorSpace::Register(&ErrorSpace::GetBase<T>);

// The canonical codes themselves ("generic").
class GenericErrorSpace : public ErrorSpaceImpl<GenericErrorSpace> {
 public:
  static std::string space_name();
  static std::string code_to_string(int code);
  static error::Code canonical_code(int code);
};

// POSIX error numbers ("util::PosixErrorSpace").
class PosixErrorSpaceImpl : public ErrorSpaceImpl<PosixErrorSpaceImpl> {
 public:
  static std::string space_name();
  static std::string code_to_string(int code);
  static error::Code canonical_code(int code);
};

const ErrorSpace* CanonicalErrorSpace();
const ErrorSpace* PosixErrorSpace();

// A status of `code` in `space` with `message`. Code 0 gives OK.
absl::Status MakeStatus(const ErrorSpace* space, int code,
                        absl::string_view message);

// The space's own code and the space of a status: from its space payload when
// it has one, else its canonical code in the canonical space. The space is
// null when the payload names a space that is not registered (or none).
int RetrieveErrorCode(const absl::Status& status);
const ErrorSpace* RetrieveErrorSpace(const absl::Status& status);

bool HasErrorCode(const absl::Status& status, const ErrorSpace* space,
                  int code);
bool HasErrorSpace(const absl::Status& status, const ErrorSpace* space);

absl::Status SetMessage(const absl::Status& status, absl::string_view message);
absl::Status StripMessage(const absl::Status& status);
// Appends `text` to the message ("m; text", or "text" for an empty message).
absl::Status Annotate(const absl::Status& status, absl::string_view text);
void SetCanonicalCode(absl::StatusCode code, absl::Status* status);
absl::Status ToCanonical(const absl::Status& status);
absl::Status SetErrorSpaceAndCode(const absl::Status& status,
                                  const ErrorSpace* space, int code);
// Copies every payload but the space payload.
void CopyPayloads(absl::Status* destination, const absl::Status& source);

// "OK", or space name, "::", code text, ": ", message.
std::string StatusToString(const absl::Status& status);

error::Code ErrnoToCanonicalCode(int error_number);
// A canonical status: message, ": " and the platform's text of the number.
absl::Status ErrnoToCanonicalStatus(int error_number,
                                    absl::string_view message);

namespace status_internal {

extern const char kErrorSpaceUrl[];

// The decoded (space, code) pair of a status. The space is held by address,
// by name (decoded from a payload), or not at all (a payload without a
// readable name).
class ErrorSpaceAndCode {
 public:
  ErrorSpaceAndCode() = default;
  ErrorSpaceAndCode(const ErrorSpace* space, int code)
      : space_(space), code_(code) {}
  ErrorSpaceAndCode(std::string name, int code)
      : has_name_(true), name_(std::move(name)), code_(code) {}

  const ErrorSpace* GetErrorSpace() const;
  std::string GetErrorSpaceName() const;
  bool MatchErrorSpace(const ErrorSpace* space) const;
  bool HasSpace() const { return space_ != nullptr || has_name_; }
  int code() const { return code_; }

 private:
  const ErrorSpace* space_ = nullptr;
  bool has_name_ = false;
  std::string name_;
  int code_ = 2;
};

// Payload bytes: 0x08 <varint code> 0x12 <varint length> <name>.
std::string SerializeErrorSpacePayload(const ErrorSpace* space, int code);
// Reads payload bytes without ever reading past their end; a malformed field
// (a varint that does not end within five bytes or before the end, a length
// that runs past the end) ends the parse and the name read so far is dropped.
ErrorSpaceAndCode ParseErrorSpacePayload(absl::string_view bytes);

struct ErrorSpacePayload {
  static void Set(const ErrorSpace* space, int code, absl::Status* status);
  static ErrorSpaceAndCode Retrieve(const absl::Status& status);
};

// A status that is not OK although its canonical code is. absl::Status cannot
// hold one; no space of this system maps a non-zero code to OK, so this
// yields UNKNOWN with the message.
absl::Status MakeNonOkStatusWithOkCode(absl::string_view message);

// Text of a payload for absl::Status::ToString: the space payload prints as
// space name, "::" and the code's text.
absl::optional<std::string> PrintStatusPayload(absl::string_view url,
                                               const absl::Cord& payload);
void RegisterStatusPayloadPrinter();

}  // namespace status_internal
}  // namespace util

#endif  // UTIL_TASK_STATUS_H_
