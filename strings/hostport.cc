/*
 * Splits host-and-port texts, joins them again and turns dotted IPv4 notations into address
 * ranges. The list reader cuts its input into entries and passes each to the single-entry parser,
 * and the range reader builds on the quadruple and component parsers. Parsed hosts are views into
 * the caller's text, except in the string form and in lists, which hold copies.
 */
#include "strings/hostport.h"

#include <cstdlib>
#include <cstring>

#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"

namespace strings {

namespace {

// Takes digits only, so "+7" fails while "007" is 7.
bool ParsePort(absl::string_view text, uint16_t* port) {
  if (text.empty()) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checking after each digit keeps value below 655360, so a long run of digits cannot wrap
    // around.
    if (value > 65535) return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

// A host that already starts with "[" is left as it is, so brackets are not doubled.
bool NeedsBrackets(absl::string_view host) {
  return !host.empty() && host[0] != '[' && host.find(':') != absl::string_view::npos;
}

}  // namespace

bool ParseHostOptionalPort(absl::string_view hostport, int fallback_port,
                           absl::string_view* host_out, uint16_t* port_out) {
  absl::string_view host;
  absl::string_view port_text;
  bool has_port = false;
  if (!hostport.empty() && hostport[0] == '[') {
    const size_t close = hostport.rfind(']');
    if (close == absl::string_view::npos) return false;
    host = hostport.substr(1, close - 1);
    // Brackets are accepted only around a host with a colon: "[host]:1" is refused.
    if (host.find(':') == absl::string_view::npos) return false;
    if (close + 1 < hostport.size()) {
      if (hostport[close + 1] != ':') return false;
      port_text = hostport.substr(close + 2);
      if (port_text.empty()) return false;
      has_port = true;
    }
  } else {
    // Exactly one colon separates a port. With two or more, as in "::1", the whole text is the
    // host and the fallback port applies.
    const size_t colon = hostport.find(':');
    if (colon != absl::string_view::npos &&
        hostport.find(':', colon + 1) == absl::string_view::npos) {
      host = hostport.substr(0, colon);
      port_text = hostport.substr(colon + 1);
      if (port_text.empty()) return false;
      has_port = true;
    } else {
      host = hostport;
    }
  }
  uint16_t port;
  if (has_port) {
    if (!ParsePort(port_text, &port)) return false;
  } else {
    if (fallback_port < 0 || fallback_port > 65535) return false;
    port = static_cast<uint16_t>(fallback_port);
  }
  *host_out = host;
  *port_out = port;
  return true;
}

bool ParseHostOptionalPortString(absl::string_view hostport, int fallback_port,
                                 std::string* host, uint16_t* port) {
  absl::string_view h;
  if (!ParseHostOptionalPort(hostport, fallback_port, &h, port)) return false;
  host->assign(h.data(), h.size());
  return true;
}

std::string HostOnlyString(absl::string_view host) {
  // Only a null view gives "(null)"; an empty view with a data pointer gives an empty string.
  if (host.data() == nullptr) return "(null)";
  if (NeedsBrackets(host)) return absl::StrCat("[", host, "]");
  return std::string(host);
}

std::string HostPortString(absl::string_view host, uint16_t port) {
  return absl::StrCat(HostOnlyString(host), ":", port);
}

// With a null out the entries are still checked and counted. A result of 0 can also mean that the
// list had no entries.
int ParseHostPortList(const char* list, std::vector<HostPortPair>* out) {
  if (list == nullptr) return 0;
  int count = 0;
  for (absl::string_view item :
       absl::StrSplit(list, absl::ByAnyChar(" \t\n,"), absl::SkipEmpty())) {
    absl::string_view host;
    uint16_t port;
    if (!ParseHostOptionalPort(item, -1, &host, &port)) {
      // This empties the whole list, including entries it held before the call.
      HostPortPairVectorClear(out);
      return 0;
    }
    if (out != nullptr) {
      // Allocated with malloc to match the free in HostPortPairVectorClear.
      char* copy = static_cast<char*>(std::malloc(host.size() + 1));
      std::memcpy(copy, host.data(), host.size());
      copy[host.size()] = '\0';
      out->push_back({copy, port});
    }
    ++count;
  }
  return count;
}

void HostPortPairVectorClear(std::vector<HostPortPair>* v) {
  if (v == nullptr) return;
  for (HostPortPair& pair : *v) std::free(pair.host);
  v->clear();
}

// 300 becomes 255, but a number too large for int32_t fails.
bool ParseIpComponent(absl::string_view text, uint32_t* value) {
  int32_t v;
  if (!absl::SimpleAtoi(text, &v) || v < 0) return false;
  *value = v > 255 ? 255 : static_cast<uint32_t>(v);
  return true;
}

bool ParseIpQuarduple(absl::string_view text, uint32_t wildcard, uint32_t* ip) {
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t dot = text.find('.');
    // Without a dot, substr with npos takes all the remaining text, as is usual for the last
    // component.
    const absl::string_view part = text.substr(0, dot);
    if (part.empty()) return false;
    uint32_t component;
    if (part == "*") {
      component = wildcard;
    } else if (!ParseIpComponent(part, &component)) {
      return false;
    }
    result = result << 8 | component;
    if (i < 3) {
      if (dot == absl::string_view::npos) return false;
      text.remove_prefix(dot + 1);
    } else {
      // One final "." is accepted.
      if (dot != absl::string_view::npos && dot + 1 != text.size()) return false;
    }
  }
  *ip = result;
  return true;
}

bool ParseIpRange(const std::string& text, uint32_t* lo, uint32_t* hi) {
  const size_t dash = text.find('-');
  if (dash != std::string::npos) {
    uint32_t l, h;
    // "*" becomes 0 at the low end and 255 at the high end, so each side covers its widest range.
    if (!ParseIpQuarduple(absl::string_view(text).substr(0, dash), 0, &l) ||
        !ParseIpQuarduple(absl::string_view(text).substr(dash + 1), 255, &h) || h < l) {
      return false;
    }
    *lo = l;
    *hi = h;
    return true;
  }
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    uint32_t l, bits;
    if (!ParseIpQuarduple(absl::string_view(text).substr(0, slash), 0, &l) ||
        !ParseIpComponent(absl::string_view(text).substr(slash + 1), &bits) ||
        bits < 8 || bits > 32) {
      return false;
    }
    // /24 gives ~0xFF, that is 0xFFFFFF00. A full /32 is handled apart because shifting a 32-bit
    // value by 32 is undefined.
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    *lo = l & mask;
    *hi = *lo | ~mask;
    return true;
  }
  uint32_t l, h;
  if (!ParseIpQuarduple(text, 0, &l) || !ParseIpQuarduple(text, 255, &h)) return false;
  *lo = l;
  *hi = h;
  return true;
}

}  // namespace strings
