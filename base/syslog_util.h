// Tool-usage reports to a local log collector over a Unix-domain socket: a
// key/value record with default fields, its one-line text form, sending,
// and a per-user marker directory that rate-limits reports.
#ifndef BASE_SYSLOG_UTIL_H_
#define BASE_SYSLOG_UTIL_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/runtime_flag.h"

namespace base {
extern RuntimeFlag<std::string> FLAGS_syslog_util_log_sockaddr;
// "@" names the abstract namespace.
extern RuntimeFlag<std::string> FLAGS_syslog_util_vestry_sockaddr;
extern RuntimeFlag<bool> FLAGS_syslog_util_force_corp_for_testing;
}  // namespace base

// Key -> values, in key order.
using ToolLogProtoMap = std::map<std::string, std::vector<std::string>>;

// Appends `value` to the key's list. Values are stored C-escaped between
// double quotes, except under "os" and except a value that is exactly one
// well-formed quoted string or one balanced brace group, stored unchanged.
void ToolLogProtoMapInsert(ToolLogProtoMap* record, const std::string& key,
                           const std::string& value);
void ToolLogProtoMapInsert(ToolLogProtoMap* record, const std::string& key,
                           int64_t value);

// Sends `message` to the syslog socket (FLAGS_syslog_util_log_sockaddr).
bool SendSyslog(const char* message, bool retry);

// True when no report named `name` was made in the last `interval_seconds`
// (and marks one now).
bool IsTimeToSyslog(const std::string& name, int interval_seconds);

// Start-up reports: no effect in this build.
void SyslogOnStart(const ToolLogProtoMap& record);
void SyslogOnStartWithRateLimit(const ToolLogProtoMap& record, int interval);
void SyslogOnStart(const char* log_path, const char* language);

namespace base {
namespace internal {

// Sends `message` over a datagram (with its terminating zero byte) or
// stream socket at `address` ("@name" for the abstract namespace). True when
// the whole message was sent.
bool SendUnixSocketMessage(const std::string& address, const char* message,
                           bool retry);
// The default fields, then `record`'s keys replacing them.
ToolLogProtoMap AddDefaultsToProtoMap(const ToolLogProtoMap& record);
// " key:value" for every value, newlines turned into blanks.
std::string GetToolLogProtoString(const ToolLogProtoMap& record);
// IsTimeToSyslog with the marker directory `dir`.
bool IsTimeToSyslogInDirectory(const std::string& dir, const std::string& name,
                               int interval_seconds);

}  // namespace internal
}  // namespace base

#endif  // BASE_SYSLOG_UTIL_H_
