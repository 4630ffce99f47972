/*
 * Builds usage records, turns them into one line of text, sends text to a Unix-domain socket and
 * limits how often a named report is made. Values are quoted when they are inserted, so the
 * formatter only joins what is stored. The steps are not chained here: a caller adds the defaults,
 * formats the record and sends the line itself. The one state kept between calls is a marker file
 * per report name, whose modification time tells when the last report was allowed.
 */
#include "base/syslog_util.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"

namespace base {

RuntimeFlag<std::string> FLAGS_syslog_util_log_sockaddr("/dev/log");
RuntimeFlag<std::string> FLAGS_syslog_util_vestry_sockaddr(
    "@zandro_tool_usage");
RuntimeFlag<bool> FLAGS_syslog_util_force_corp_for_testing(false);

namespace {

// One double-quoted string with well-formed backslash escapes, nothing
// after its closing quote.
bool IsOneQuotedString(const std::string& v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return false;
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    if (v[i] == '\\') {
      // In the four characters "a\" the backslash sits just before the last quote, which would
      // then be escaped and leave the string open.
      if (i + 2 >= v.size()) return false;  // Would escape the closing quote.
      ++i;
    } else if (v[i] == '"') {
      return false;
    }
  }
  return true;
}

// One brace group whose braces balance (braces inside quoted strings do not
// count) and close only at the last character.
bool IsOneBraceGroup(const std::string& v) {
  if (v.empty() || v.front() != '{') return false;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (quoted) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote does not end the string and let later
        // braces count.
        if (++i >= v.size()) return false;
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // For {a}{b} the depth is back to 0 at the third of six characters: two groups, not one.
      if (--depth == 0 && i + 1 != v.size()) return false;
      if (depth < 0) return false;
    }
  }
  return depth == 0 && !quoted;
}

// Counts failed sends over the whole message; progress in between does not reset it.
constexpr int kMaxSendRetries = 1000;

}  // namespace

namespace internal {

bool SendUnixSocketMessage(const std::string& address, const char* message,
                           bool retry) {
  sockaddr_un sa;
  memset(&sa, 0, sizeof(sa));
  sa.sun_family = AF_UNIX;
  const bool abstract = !address.empty() && address[0] == '@';
  // A path needs room for its terminating zero byte.
  if (address.empty() ||
      address.size() > sizeof(sa.sun_path) - (abstract ? 0 : 1)) {
    return false;
  }
  memcpy(sa.sun_path, address.data(), address.size());
  if (abstract) sa.sun_path[0] = '\0';
  // The length marks where the name ends. "/dev/log" counts 9 bytes with its zero, while an
  // abstract name such as "@abc" counts exactly 4, because a further zero would become part of the
  // name.
  const socklen_t sa_len = static_cast<socklen_t>(
      offsetof(sockaddr_un, sun_path) + address.size() + (abstract ? 0 : 1));

  int fd = -1;
  int type = 0;
  // A connect with the wrong socket type fails, so a datagram socket is tried first and then a new
  // stream socket.
  for (int t : {SOCK_DGRAM, SOCK_STREAM}) {
    fd = socket(AF_UNIX, t | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sa_len) == 0) {
      type = t;
      break;
    }
    close(fd);
    fd = -1;
  }
  if (fd < 0) return false;
  // Set after connecting, so connect itself may still wait, but a full peer makes send return at
  // once and the retry limit can work.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  size_t remaining = strlen(message) + (type == SOCK_DGRAM ? 1 : 0);
  const char* p = message;
  int retries = 0;
  while (remaining > 0) {
    // Without MSG_NOSIGNAL, writing to a stream whose peer has closed would raise SIGPIPE and by
    // default end the process.
    const ssize_t n = send(fd, p, remaining, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      remaining -= static_cast<size_t>(n);
      continue;
    }
    // An interrupted send is repeated even without `retry` and does not count towards the limit.
    if (n < 0 && errno == EINTR) continue;
    // A peer that never drains would hold a retrying sender for ever.
    if (!retry || ++retries > kMaxSendRetries) break;
    sched_yield();
  }
  close(fd);
  // False can also mean that a stream peer got the beginning of the message, so sending it again
  // would repeat that part.
  return remaining == 0;
}

ToolLogProtoMap AddDefaultsToProtoMap(const ToolLogProtoMap& record) {
  ToolLogProtoMap out;
  char host[1024];
  if (gethostname(host, sizeof(host) - 1) != 0) host[0] = '\0';
  // A host name cut to fit may come back without its terminating zero.
  host[sizeof(host) - 1] = '\0';
  ToolLogProtoMapInsert(&out, "host_name", host);
  ToolLogProtoMapInsert(&out, "log_timestamp", static_cast<int64_t>(time(nullptr)));
  ToolLogProtoMapInsert(&out, "uid", static_cast<int64_t>(getuid()));
  ToolLogProtoMapInsert(&out, "language", "cpp");
  ToolLogProtoMapInsert(&out, "tool_type", "cmdline");
  ToolLogProtoMapInsert(&out, "logger", "syslog_cpp");
  ToolLogProtoMapInsert(&out, "os", "QUORLIN");
  // Assigns the whole list, so a record's "language" replaces "cpp" instead of joining it. The
  // values were quoted on insertion and are copied as they are.
  for (const auto& entry : record) out[entry.first] = entry.second;
  return out;
}

std::string GetToolLogProtoString(const ToolLogProtoMap& record) {
  std::string out;
  for (const auto& entry : record) {
    for (const std::string& value : entry.second) {
      // A record with os QUORLIN and uid 7 gives " os:QUORLIN uid:7", with a blank in front. A key
      // with an empty list adds nothing.
      absl::StrAppend(&out, " ", entry.first, ":", value);
    }
  }
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

bool IsTimeToSyslogInDirectory(const std::string& dir, const std::string& name,
                               int interval_seconds) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // A directory that already existed is accepted only if it belongs to this user with mode exactly
  // 0700. lstat does not follow links, so a link to a directory is refused too.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != getuid() || (st.st_mode & 07777) != 0700) {
    return false;
  }
  std::string marker = name;
  for (char& c : marker) {
    const unsigned char u = static_cast<unsigned char>(c);
    // A slash would point into another directory, so "a/b c" becomes "a_b c". Names that differ
    // only in replaced characters share one marker.
    if (!isalnum(u) && !isspace(u) && c != '-' && c != '.') c = '_';
  }
  const std::string path = dir + "/" + marker;
  // The clock time() reads may trail the one that stamped the marker by a
  // tick, so a marker written this second can look a second in the future:
  // without an interval nothing is held back, whatever the stamps say.
  if (interval_seconds > 0 && stat(path.c_str(), &st) == 0 &&
      time(nullptr) - st.st_mtime < interval_seconds) {
    return false;
  }
  // Nothing is written to the marker: opening it with O_CREAT and O_TRUNC creates it or renews its
  // modification time, which the next call compares. If that fails the answer is false, so no
  // report goes unmarked.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
           0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace internal
}  // namespace base

void ToolLogProtoMapInsert(ToolLogProtoMap* record, const std::string& key,
                           const std::string& value) {
  std::vector<std::string>& values = (*record)[key];
  // A value that is already quoted or a brace group would otherwise be quoted twice. Plain text
  // such as a"b is stored as "a\"b".
  if (key == "os" || base::IsOneQuotedString(value) ||
      base::IsOneBraceGroup(value)) {
    values.push_back(value);
  } else {
    values.push_back(absl::StrCat("\"", absl::CEscape(value), "\""));
  }
}

void ToolLogProtoMapInsert(ToolLogProtoMap* record, const std::string& key,
                           int64_t value) {
  (*record)[key].push_back(absl::StrCat(value));
}

bool SendSyslog(const char* message, bool retry) {
  return base::internal::SendUnixSocketMessage(
      base::FLAGS_syslog_util_log_sockaddr.Get(), message, retry);
}

bool IsTimeToSyslog(const std::string& name, int interval_seconds) {
  // The user id in the path gives each user a directory of their own; a shared one would pass the
  // owner test for its creator only.
  return base::internal::IsTimeToSyslogInDirectory(
      absl::StrCat("/tmp/initzandro_syslog_dir.", getuid()), name,
      interval_seconds);
}

void SyslogOnStart(const ToolLogProtoMap&) {}

void SyslogOnStartWithRateLimit(const ToolLogProtoMap&, int) {}

void SyslogOnStart(const char* log_path, const char* language) {
  ToolLogProtoMap record;
  ToolLogProtoMapInsert(&record, "log_path", log_path);
  ToolLogProtoMapInsert(&record, "language", language);
}
