/*
 * Carries error codes of several error spaces inside absl::Status. A status in the canonical space
 * is a plain absl::Status; one from another space holds a canonical code plus a payload with the
 * space name and the original number. MakeStatus writes that payload, and the query, annotate and
 * print functions read it back through ErrorSpacePayload::Retrieve. A locked registry turns a name
 * from a payload into an ErrorSpace, and its spaces can be registered as functions that run only
 * when a lookup first needs them.
 */
#include "util/task/status.h"

#include "util/task/codes.pb.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/status/status_payload_printer.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "util/coding/varint.h"

namespace util {

namespace error {

std::string CodeEnumToString(Code code) {
  // Indexed by the code's number, so the order must follow the enum from 0 to 16.
  static const char* const kNames[] = {
      "OK",
      "CANCELLED",
      "UNKNOWN",
      "INVALID_ARGUMENT",
      "DEADLINE_EXCEEDED",
      "NOT_FOUND",
      "ALREADY_EXISTS",
      "PERMISSION_DENIED",
      "RESOURCE_EXHAUSTED",
      "FAILED_PRECONDITION",
      "ABORTED",
      "OUT_OF_RANGE",
      "UNIMPLEMENTED",
      "INTERNAL",
      "UNAVAILABLE",
      "DATA_LOSS",
      "UNAUTHENTICATED",
  };
  const int value = static_cast<int>(code);
  // Numbers outside the table give the same text as code 2, so the result does not tell them
  // apart.
  if (value < 0 || value > 16) return "UNKNOWN";
  return kNames[value];
}

}  // namespace error

// ---------------------------------------------------------------------------
// Registry.

namespace {

using SpaceFn = const ErrorSpace* (*)();

// Constant-initialized, because registration may happen in static initializers of other files,
// before any constructor here would have run.
ABSL_CONST_INIT absl::Mutex registry_lock(absl::kConstInit);

absl::Mutex& RegistryLock() { return registry_lock; }

// Both made on first need and never freed; the pending list exists only
// while registrations wait to be drained.
std::unordered_map<std::string, const ErrorSpace*>* g_space_map = nullptr;
std::vector<SpaceFn>* g_pending = nullptr;

// The caller must hold the registry lock, for reading or writing.
const ErrorSpace* FindFast_Locked(const std::string& name) {
  if (g_space_map == nullptr) return nullptr;
  auto it = g_space_map->find(name);
  return it == g_space_map->end() ? nullptr : it->second;
}

}  // namespace

// Stores the function without calling it; the space is obtained when Find drains the list. The
// constant true lets a caller register from the initializer of a static variable.
bool ErrorSpace::Register(const ErrorSpace* (*fn)()) {
  absl::WriterMutexLock lock(&RegistryLock());
  if (g_pending == nullptr) g_pending = new std::vector<SpaceFn>();
  g_pending->push_back(fn);
  return true;
}

// A second registration under the same name replaces the first.
void ErrorSpace::Register(const std::string& name, const ErrorSpace* space) {
  absl::WriterMutexLock lock(&RegistryLock());
  if (g_space_map == nullptr) {
    g_space_map = new std::unordered_map<std::string, const ErrorSpace*>();
  }
  (*g_space_map)[name] = space;
}

const ErrorSpace* ErrorSpace::Find(const std::string& name) {
  {
    absl::ReaderMutexLock lock(&RegistryLock());
    // With nothing pending the map needs no change, so a shared lock is enough and lookups can run
    // in parallel.
    if (g_space_map != nullptr && g_pending == nullptr) {
      return FindFast_Locked(name);
    }
  }
  // The shared lock was released before this one is taken, so another thread may have drained the
  // list in between. Both pointers are therefore tested again.
  absl::WriterMutexLock lock(&RegistryLock());
  if (g_space_map == nullptr) {
    g_space_map = new std::unordered_map<std::string, const ErrorSpace*>();
  }
  if (g_pending != nullptr) {
    for (SpaceFn fn : *g_pending) {
      // This runs with the write lock held. The function must not register or look up a space
      // itself, as absl::Mutex is not reentrant and the call would deadlock.
      const ErrorSpace* space = fn();
      (*g_space_map)[space->SpaceName()] = space;
    }
    delete g_pending;
    // A null list reopens the shared path above. A later registration makes a new list, which the
    // next Find drains.
    g_pending = nullptr;
  }
  return FindFast_Locked(name);
}

// ---------------------------------------------------------------------------
// The two spaces.

std::string GenericErrorSpace::space_name() { return "generic"; }

// Zero gives "OK" in capitals and the other known codes are in lower case: 5 gives "not_found". A
// number the enum does not know is printed in digits.
std::string GenericErrorSpace::code_to_string(int code) {
  if (code == 0) return "OK";
  if (error::Code_IsValid(code)) {
    return absl::AsciiStrToLower(
        error::CodeEnumToString(static_cast<error::Code>(code)));
  }
  return absl::StrCat(code);
}

error::Code GenericErrorSpace::canonical_code(int code) {
  if (code >= 0 && code <= 16) return static_cast<error::Code>(code);
  return error::UNKNOWN;
}

std::string PosixErrorSpaceImpl::space_name() {
  return "util::PosixErrorSpace";
}

std::string PosixErrorSpaceImpl::code_to_string(int code) {
  // strerror_r (GNU form) is thread-safe and gives "Unknown error N" for
  // numbers the platform does not know.
  char buffer[256];
  // strerror_r may change errno, so it is restored for callers that still want to read it after
  // formatting a message.
  const int saved_errno = errno;
  // The GNU form may return a pointer to a constant string and leave the buffer unused, so the
  // returned pointer is what counts. It is copied into the result before the buffer goes out of
  // scope.
  const char* text = strerror_r(code, buffer, sizeof(buffer));
  errno = saved_errno;
  return text;
}

error::Code PosixErrorSpaceImpl::canonical_code(int code) {
  return ErrnoToCanonicalCode(code);
}

const ErrorSpace* CanonicalErrorSpace() {
  return ErrorSpace::GetBase<GenericErrorSpace>();
}

const ErrorSpace* PosixErrorSpace() {
  return ErrorSpace::GetBase<PosixErrorSpaceImpl>();
}

// ---------------------------------------------------------------------------
// Payload.

namespace status_internal {

const char kErrorSpaceUrl[] = "type.mirrowin.local/util.ErrorSpacePayload";

// A pointer is used directly, while a name is looked up on each call. The result is null for an
// unregistered name as well as for no space at all.
const ErrorSpace* ErrorSpaceAndCode::GetErrorSpace() const {
  if (space_ != nullptr) return space_;
  if (has_name_) return ErrorSpace::Find(name_);
  return nullptr;
}

std::string ErrorSpaceAndCode::GetErrorSpaceName() const {
  if (space_ != nullptr) return space_->SpaceName();
  return name_;
}

bool ErrorSpaceAndCode::MatchErrorSpace(const ErrorSpace* space) const {
  if (space_ != nullptr) return space_ == space;
  // Comparing names lets a payload match its space even when that space is not registered.
  if (has_name_) return space != nullptr && name_ == space->SpaceName();
  return false;
}

// Writes the byte 0x08 and the code as a varint, then 0x12, the name's length as a varint and the
// name itself. Code 5 with a three-letter name takes 2 + 1 + 1 + 3 = 7 bytes. The space must not
// be null.
std::string SerializeErrorSpacePayload(const ErrorSpace* space, int code) {
  const std::string name = space->SpaceName();
  // A negative code wraps to a large unsigned value, which the parser casts back to the same
  // number.
  const uint32_t ucode = static_cast<uint32_t>(code);
  const uint32_t length = static_cast<uint32_t>(name.size());
  const size_t size = 2 + static_cast<size_t>(Varint::Length32(ucode)) +
                      static_cast<size_t>(Varint::Length32(length)) +
                      name.size();
  std::string out(size, '\0');
  char* p = &out[0];
  *p++ = 0x08;
  p = Varint::Encode32(p, ucode);
  *p++ = 0x12;
  p = Varint::Encode32(p, length);
  std::memcpy(p, name.data(), name.size());
  return out;
}

ErrorSpaceAndCode ParseErrorSpacePayload(absl::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  bool has_name = false;
  std::string name;
  // The code reported when the payload carries none.
  uint32_t code = 2;
  while (p < end) {
    const char tag = *p++;
    if (tag == 0x12) {
      uint32_t length = 0;
      const char* q = Varint::Parse32WithLimit(p, end, &length);
      // The null test must come first, since q is needed to count the bytes left. A length of 5
      // with only 3 bytes remaining is rejected here.
      if (q == nullptr || length > static_cast<uint32_t>(end - q)) {
        // A length that cannot be read or runs past the end: what follows
        // cannot be trusted, so the payload names no space.
        has_name = false;
        break;
      }
      name.assign(q, length);
      has_name = true;
      p = q + length;
    } else if (tag == 0x08) {
      uint32_t value = 0;
      const char* q = Varint::Parse32WithLimit(p, end, &value);
      if (q == nullptr) {
        // An unreadable code also discards a name that was read before it.
        has_name = false;
        break;
      }
      code = value;
      p = q;
    }
    // Any other byte is skipped.
  }
  const int signed_code = static_cast<int>(code);
  if (!has_name) return ErrorSpaceAndCode(nullptr, signed_code);
  return ErrorSpaceAndCode(std::move(name), signed_code);
}

void ErrorSpacePayload::Set(const ErrorSpace* space, int code,
                            absl::Status* status) {
  // Nothing is stored for the canonical space: the status code already says it all, and Retrieve
  // takes an absent payload to mean that space.
  if (space == CanonicalErrorSpace()) return;
  status->SetPayload(kErrorSpaceUrl,
                     absl::Cord(SerializeErrorSpacePayload(space, code)));
}

ErrorSpaceAndCode ErrorSpacePayload::Retrieve(const absl::Status& status) {
  absl::optional<absl::Cord> payload = status.GetPayload(kErrorSpaceUrl);
  if (!payload.has_value()) {
    // The raw number: Abseil keeps a code outside 0..16 and only code()
    // folds it into UNKNOWN.
    return ErrorSpaceAndCode(CanonicalErrorSpace(), status.raw_code());
  }
  return ParseErrorSpacePayload(std::string(*payload));
}

// For a code that is an error in its own space but maps to canonical OK. An OK absl::Status would
// drop both the message and the payload.
absl::Status MakeNonOkStatusWithOkCode(absl::string_view message) {
  return absl::Status(absl::StatusCode::kUnknown, message);
}

absl::optional<std::string> PrintStatusPayload(absl::string_view url,
                                               const absl::Cord& payload) {
  // Payloads of other types are declined, which leaves their printing to Abseil.
  if (url != kErrorSpaceUrl) return absl::nullopt;
  const ErrorSpaceAndCode pair = ParseErrorSpacePayload(std::string(payload));
  const ErrorSpace* space = pair.GetErrorSpace();
  if (space != nullptr) {
    return absl::StrCat(space->SpaceName(), "::", space->String(pair.code()));
  }
  // Without a registered space the bare number is printed, after the name if there is one:
  // "name::7" or "::7".
  return absl::StrCat(pair.HasSpace() ? pair.GetErrorSpaceName() : "", "::",
                      pair.code());
}

void RegisterStatusPayloadPrinter() {
  // Abseil keeps one printer per process. A program and a library it loads
  // may each carry this code; the first copy's printer serves both (they
  // print alike), and replacing it would trip Abseil's hook check.
  if (absl::status_internal::GetStatusPayloadPrinter() != nullptr) return;
  absl::status_internal::SetStatusPayloadPrinter(&PrintStatusPayload);
}

namespace {
// The initializer runs for its side effect, installing the printer during static initialization.
const bool kPrinterRegistered = [] {
  RegisterStatusPayloadPrinter();
  return true;
}();
}  // namespace

}  // namespace status_internal

// ---------------------------------------------------------------------------
// Status functions.

namespace {

// Remakes `status` with a new message: in its own space and code when that
// space is known, else (a payload naming an unknown space, or none) with its
// canonical code and every payload, the space payload included, so that no
// information is lost.
absl::Status Remessage(const absl::Status& status, absl::string_view message,
                       bool copy_payloads) {
  const status_internal::ErrorSpaceAndCode pair =
      status_internal::ErrorSpacePayload::Retrieve(status);
  const ErrorSpace* space = pair.GetErrorSpace();
  if (space != nullptr) {
    // MakeStatus derives the canonical code afresh from the space, so a code set through
    // SetCanonicalCode is lost here. Annotate puts it back.
    absl::Status result = MakeStatus(space, pair.code(), message);
    if (copy_payloads) CopyPayloads(&result, status);
    return result;
  }
  absl::Status result(static_cast<absl::StatusCode>(status.raw_code()),
                      message);
  status.ForEachPayload(
      [&](absl::string_view url, const absl::Cord& payload) {
        // The space payload is kept even when the others are dropped, because it is the only
        // record of the original space and code.
        if (copy_payloads || url == status_internal::kErrorSpaceUrl) {
          result.SetPayload(url, payload);
        }
      });
  return result;
}

}  // namespace

absl::Status MakeStatus(const ErrorSpace* space, int code,
                        absl::string_view message) {
  // Code 0 means success in every space, and the message is then dropped by absl::Status. The
  // space may be null only in this case.
  if (space == CanonicalErrorSpace() || code == 0) {
    return absl::Status(static_cast<absl::StatusCode>(code), message);
  }
  // ENOENT in the POSIX space, for example, becomes NOT_FOUND with a payload that keeps the space
  // name and the errno value.
  const error::Code canonical = space->CanonicalCode(code);
  absl::Status status =
      canonical != error::OK
          ? absl::Status(ToAbslStatusCode(canonical), message)
          : status_internal::MakeNonOkStatusWithOkCode(message);
  status_internal::ErrorSpacePayload::Set(space, code, &status);
  return status;
}

// Returns the number in the status's own space: for a POSIX ENOENT that is the errno value, not
// the canonical NOT_FOUND.
int RetrieveErrorCode(const absl::Status& status) {
  return status_internal::ErrorSpacePayload::Retrieve(status).code();
}

const ErrorSpace* RetrieveErrorSpace(const absl::Status& status) {
  return status_internal::ErrorSpacePayload::Retrieve(status).GetErrorSpace();
}

bool HasErrorCode(const absl::Status& status, const ErrorSpace* space,
                  int code) {
  // Success belongs to no particular space, so the space argument is ignored for code 0.
  if (code == 0) return status.ok();
  const status_internal::ErrorSpaceAndCode pair =
      status_internal::ErrorSpacePayload::Retrieve(status);
  return pair.code() == code && pair.MatchErrorSpace(space);
}

bool HasErrorSpace(const absl::Status& status, const ErrorSpace* space) {
  return status_internal::ErrorSpacePayload::Retrieve(status).MatchErrorSpace(
      space);
}

absl::Status SetMessage(const absl::Status& status, absl::string_view message) {
  return Remessage(status, message, /*copy_payloads=*/true);
}

// Drops the message and the payloads but keeps the space and code, so HasErrorCode still gives the
// same answer for a registered space.
absl::Status StripMessage(const absl::Status& status) {
  return Remessage(status, "", /*copy_payloads=*/false);
}

// Joins the texts with "; ", so "open failed" and "retrying" give "open failed; retrying". An OK
// status or an empty text returns the status unchanged.
absl::Status Annotate(const absl::Status& status, absl::string_view text) {
  if (status.ok()) return status;
  if (text.empty()) return status;
  const std::string message =
      status.message().empty() ? std::string(text)
                               : absl::StrCat(status.message(), "; ", text);
  absl::Status result = SetMessage(status, message);
  // SetMessage may have gone back to the space's default canonical code, so the one the status
  // came with is restored.
  SetCanonicalCode(status.code(), &result);
  return result;
}

// Changes only the canonical code of a status from another space; its space, original number,
// message and payloads stay. A status in the canonical space is left alone, since there the code
// is the error itself.
void SetCanonicalCode(absl::StatusCode code, absl::Status* status) {
  if (status->code() == code) return;
  const status_internal::ErrorSpaceAndCode pair =
      status_internal::ErrorSpacePayload::Retrieve(*status);
  if (pair.MatchErrorSpace(CanonicalErrorSpace())) return;
  if (!status->GetPayload(status_internal::kErrorSpaceUrl).has_value()) return;
  // OK is a request to return to the code that the space itself assigns. That needs the space, so
  // an unregistered one leaves the status as it is.
  if (code == absl::StatusCode::kOk) {
    const ErrorSpace* space = pair.GetErrorSpace();
    if (space == nullptr) return;
    code = ToAbslStatusCode(space->CanonicalCode(pair.code()));
    // A space that maps its code to OK cannot be shown by absl::Status.
    if (code == absl::StatusCode::kOk) code = absl::StatusCode::kUnknown;
    if (status->code() == code) return;
  }
  absl::Status result(code, status->message());
  // The payloads go into a separate object first, because the assignment below overwrites the
  // status they are read from.
  status->ForEachPayload([&](absl::string_view url, const absl::Cord& payload) {
    result.SetPayload(url, payload);
  });
  *status = std::move(result);
}

absl::Status ToCanonical(const absl::Status& status) {
  // The raw code is passed on, so a number outside 0..16 survives instead of being folded into
  // UNKNOWN.
  return SetErrorSpaceAndCode(status, CanonicalErrorSpace(),
                              status.raw_code());
}

absl::Status SetErrorSpaceAndCode(const absl::Status& status,
                                  const ErrorSpace* space, int code) {
  absl::Status result = MakeStatus(space, code, status.message());
  // The old space payload is not copied, so the one MakeStatus has just written stays in force.
  CopyPayloads(&result, status);
  return result;
}

void CopyPayloads(absl::Status* destination, const absl::Status& source) {
  // An OK status holds no payloads.
  if (destination->ok()) return;
  source.ForEachPayload([&](absl::string_view url, const absl::Cord& payload) {
    if (url != status_internal::kErrorSpaceUrl) {
      destination->SetPayload(url, payload);
    }
  });
}

// Prints "space::code: message", as in "generic::not_found: missing". The code is in words when
// the space is known and a bare number when only its name is.
std::string StatusToString(const absl::Status& status) {
  if (status.ok()) return "OK";
  const status_internal::ErrorSpaceAndCode pair =
      status_internal::ErrorSpacePayload::Retrieve(status);
  const ErrorSpace* space = pair.GetErrorSpace();
  if (space != nullptr) {
    return absl::StrCat(space->SpaceName(), "::", space->String(pair.code()),
                        ": ", status.message());
  }
  if (pair.HasSpace()) {
    // A space that is not registered here: its name and the bare number.
    return absl::StrCat(pair.GetErrorSpaceName(), "::", pair.code(), ": ",
                        status.message());
  }
  // No readable space: the canonical form of the status.
  const ErrorSpace* generic = CanonicalErrorSpace();
  return absl::StrCat(generic->SpaceName(), "::",
                      generic->String(status.raw_code()), ": ",
                      status.message());
}

// Some errno names share a value on Linux, such as EWOULDBLOCK with EAGAIN and ENOTSUP with
// EOPNOTSUPP; adding such an alias would be a duplicate case and not compile.
error::Code ErrnoToCanonicalCode(int e) {
  switch (e) {
    case 0:
      return error::OK;
    case ECANCELED:
      return error::CANCELLED;
    case E2BIG: case EFAULT: case EINVAL: case ENOTTY: case ESPIPE: case EDOM:
    case ENAMETOOLONG: case ENOSTR: case EILSEQ: case ENOTSOCK:
    case EDESTADDRREQ: case EPROTOTYPE: case ENOPROTOOPT:
      return error::INVALID_ARGUMENT;
    case ETIME: case ETIMEDOUT:
      return error::DEADLINE_EXCEEDED;
    case ENOENT: case ESRCH: case ENXIO: case ENODEV: case ENOMEDIUM:
      return error::NOT_FOUND;
    case EEXIST: case ENOTUNIQ: case EADDRNOTAVAIL: case EALREADY:
      return error::ALREADY_EXISTS;
    case EPERM: case EACCES: case EROFS: case ENOKEY:
      return error::PERMISSION_DENIED;
    case ENOMEM: case ENFILE: case EMFILE: case ENOSPC: case EMLINK:
    case ENODATA: case ENOSR: case EUSERS: case ENOBUFS: case EDQUOT:
      return error::RESOURCE_EXHAUSTED;
    case EBADF: case ECHILD: case ENOTBLK: case EBUSY: case ENOTDIR:
    case EISDIR: case ETXTBSY: case EPIPE: case ENOTEMPTY: case EUNATCH:
    case EBADFD: case EADDRINUSE: case EISCONN: case ENOTCONN: case ESHUTDOWN:
    case EISNAM:
      return error::FAILED_PRECONDITION;
    case EDEADLK: case ESTALE:
      return error::ABORTED;
    case EFBIG: case ERANGE: case ECHRNG: case EOVERFLOW:
      return error::OUT_OF_RANGE;
    case EXDEV: case ENOSYS: case ENOPKG: case EPROTONOSUPPORT:
    case ESOCKTNOSUPPORT: case EOPNOTSUPP: case EPFNOSUPPORT:
    case EAFNOSUPPORT:
      return error::UNIMPLEMENTED;
    case EINTR: case EAGAIN: case ENOLCK: case ENONET: case ENOLINK:
    case ECOMM: case ENETDOWN: case ENETUNREACH: case ENETRESET:
    case ECONNABORTED: case ECONNRESET: case ECONNREFUSED: case EHOSTDOWN:
    case EHOSTUNREACH:
      return error::UNAVAILABLE;
    // Numbers not listed above, EIO and negative values among them, end up here.
    default:
      return error::UNKNOWN;
  }
}

// The result is a plain canonical status: the errno value survives only as text after the message,
// as in "open: No such file or directory". Error number 0 gives OK, which holds no message.
absl::Status ErrnoToCanonicalStatus(int error_number,
                                    absl::string_view message) {
  return absl::Status(ToAbslStatusCode(ErrnoToCanonicalCode(error_number)),
                      absl::StrCat(message, ": ",
                                   PosixErrorSpaceImpl::code_to_string(
                                       error_number)));
}

}  // namespace util
