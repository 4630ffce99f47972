// Fuzz target for the error-space payload a status carries: arbitrary
// payload bytes under any canonical code must read, print and pass through
// every status function without crashing, and a payload that names a known
// space writes back to a payload that reads the same.
//
// Input layout: byte 0 the canonical code (signed, so codes outside 0..16
// come too), then the payload bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "base/logging.h"
#include "util/task/status.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = google::GLOG_FATAL;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int code = static_cast<int8_t>(data[0]);
  const std::string payload(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The parser alone, on an exact-size copy.
  const util::status_internal::ErrorSpaceAndCode pair =
      util::status_internal::ParseErrorSpacePayload(payload);
  if (const util::ErrorSpace* space = pair.GetErrorSpace()) {
    const std::string again =
        util::status_internal::SerializeErrorSpacePayload(space, pair.code());
    const util::status_internal::ErrorSpaceAndCode reread =
        util::status_internal::ParseErrorSpacePayload(again);
    Check(reread.GetErrorSpace() == space && reread.code() == pair.code());
  }

  absl::Status status(static_cast<absl::StatusCode>(code), "m");
  status.SetPayload(util::status_internal::kErrorSpaceUrl, absl::Cord(payload));
  (void)util::StatusToString(status);
  (void)status.ToString();
  (void)util::RetrieveErrorCode(status);
  (void)util::RetrieveErrorSpace(status);
  (void)util::HasErrorCode(status, util::CanonicalErrorSpace(), code);
  (void)util::HasErrorSpace(status, util::PosixErrorSpace());
  (void)util::StatusToString(util::Annotate(status, "more"));
  (void)util::StatusToString(util::SetMessage(status, "n"));
  (void)util::StatusToString(util::StripMessage(status));
  (void)util::StatusToString(util::ToCanonical(status));
  for (absl::StatusCode to : {absl::StatusCode::kOk, absl::StatusCode::kInternal,
                              absl::StatusCode::kUnknown}) {
    absl::Status recoded = status;
    util::SetCanonicalCode(to, &recoded);
    (void)util::StatusToString(recoded);
  }
  return 0;
}
