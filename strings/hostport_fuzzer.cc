// Fuzz target for the host-and-port readers: arbitrary text read as a host
// with an optional port, as a list of them and as an address range. What
// reads is written back and reads again to the same host and port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "strings/hostport.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  for (int fallback : {-1, 80, 70000}) {
    absl::string_view host;
    uint16_t port = 0;
    if (!strings::ParseHostOptionalPort(text, fallback, &host, &port)) continue;
    Check(host.data() >= text.data() &&
          host.data() + host.size() <= text.data() + text.size());
    // A host of its own brackets or colon-free with a port writes back to
    // the same pair.
    if (!host.empty() && host.find('[') == absl::string_view::npos &&
        host.find(']') == absl::string_view::npos) {
      const std::string written = strings::HostPortString(host, port);
      std::string host_again;
      uint16_t port_again = 0;
      Check(strings::ParseHostOptionalPortString(written, -1, &host_again,
                                                 &port_again));
      Check(host_again == host && port_again == port);
    }
  }

  std::vector<strings::HostPortPair> list;
  const int count = strings::ParseHostPortList(text.c_str(), &list);
  Check(count == static_cast<int>(list.size()));
  strings::HostPortPairVectorClear(&list);

  uint32_t lo = 0, hi = 0;
  if (strings::ParseIpRange(text, &lo, &hi)) Check(lo <= hi);
  uint32_t ip = 0;
  strings::ParseIpQuarduple(text, 255, &ip);
  return 0;
}
