// Host-and-port texts ("host:80", "[::1]:8080"), lists of them and dotted
// IPv4 address ranges.

#ifndef STRINGS_HOSTPORT_H_
#define STRINGS_HOSTPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace strings {

// A host (malloc'ed, released by whoever holds the list) and a port.
struct HostPortPair {
  char* host;
  uint16_t port;
};

// Reads "host", "host:port", "[v6]" or "[v6]:port"; a missing port takes
// fallback_port, which must then be 0 to 65535 (-1: the port is required).
// Outputs are written only on success.
bool ParseHostOptionalPort(absl::string_view hostport, int fallback_port,
                           absl::string_view* host, uint16_t* port);
bool ParseHostOptionalPortString(absl::string_view hostport, int fallback_port,
                                 std::string* host, uint16_t* port);
// The host, bracketed when it holds ":" ("(null)" for a null host).
std::string HostOnlyString(absl::string_view host);
std::string HostPortString(absl::string_view host, uint16_t port);

// Entries separated by blanks, tabs, line feeds or commas, each with a port.
// The number of entries, or 0 (and an empty list) at the first bad one.
int ParseHostPortList(const char* list, std::vector<HostPortPair>* out);
void HostPortPairVectorClear(std::vector<HostPortPair>* v);

// "a.b.c.d" ("*" for any component), "lo-hi" or "a.b.c.d/n" (n from 8 to
// 32) into an address range; components above 255 count as 255.
bool ParseIpRange(const std::string& text, uint32_t* lo, uint32_t* hi);
bool ParseIpQuarduple(absl::string_view text, uint32_t wildcard, uint32_t* ip);
bool ParseIpComponent(absl::string_view text, uint32_t* value);

}  // namespace strings

#endif  // STRINGS_HOSTPORT_H_
