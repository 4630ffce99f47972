/*
 * Tests the user and group caches, the tool log's key-value records, sending to Unix sockets, and
 * the marker directory that limits how often a tool logs. The cache tests put a counting function
 * in the Platform table, so the number of database calls shows whether a cache answered. The
 * socket and marker tests work with real sockets and files under a temporary directory that is
 * removed when its object goes out of scope.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "absl/strings/str_cat.h"
#include "base/nss_cache.h"
#include "base/syslog_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using base::nss_internal::MutablePlatform;

constexpr uid_t kUnknownUid = 3999999901u;
int uid_calls = 0;

// Counts the call and forwards it to the real database. Only lookups by user id are counted; name
// and group queries go unnoticed.
int CountingGetpwuid(uid_t uid, passwd* p, char* b, size_t n, passwd** r) {
  ++uid_calls;
  return getpwuid_r(uid, p, b, n, r);
}

class NssCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = *MutablePlatform();
    MutablePlatform()->getpwuid_r = &CountingGetpwuid;
    // Answers left from an earlier test would otherwise hide calls from the counter.
    base::nss_internal::ClearCachesForTesting();
    uid_calls = 0;
  }
  void TearDown() override {
    *MutablePlatform() = saved_;
    base::FLAGS_nsscache_timeout.Set(base::FLAGS_nsscache_timeout.Default());
    base::nss_internal::ClearCachesForTesting();
  }
  base::nss_internal::Platform saved_;
};

TEST_F(NssCacheTest, UnknownIdIsAskedOncePerTimeout) {
  std::string name = "untouched";
  EXPECT_FALSE(LookupNameByUID(kUnknownUid, &name));
  EXPECT_FALSE(LookupNameByUID(kUnknownUid, &name));
  EXPECT_EQ(LookupUserByUID(kUnknownUid), nullptr);
  // The first miss is cached as "not found" and serves the next two lookups, provided they fall
  // within the timeout.
  EXPECT_EQ(uid_calls, 1);
  EXPECT_EQ(name, "untouched");

  base::FLAGS_nsscache_timeout.Set(0);
  EXPECT_FALSE(LookupNameByUID(kUnknownUid, &name));
  EXPECT_FALSE(LookupNameByUID(kUnknownUid, &name));
  // With a timeout of 0 both lookups reach the database: 1 + 2 = 3.
  EXPECT_EQ(uid_calls, 3);
}

TEST_F(NssCacheTest, KnownEntriesOutliveTheCache) {
  std::shared_ptr<passwd> root = LookupUserByUID(0);
  ASSERT_NE(root, nullptr);
  base::nss_internal::ClearCachesForTesting();
  EXPECT_STREQ(root->pw_name, "root");  // Still owned by the pointer.
  std::string name;
  EXPECT_TRUE(LookupNameByUID(0, &name));
  EXPECT_EQ(name, "root");
  // Starts at a value other than the expected 0, so the check proves that the lookup wrote it.
  uid_t uid = 99;
  EXPECT_TRUE(LookupUIDByName("root", &uid));
  EXPECT_EQ(uid, 0u);
  gid_t gid = 99;
  EXPECT_TRUE(LookupGIDByGroupName("root", &gid));
  EXPECT_EQ(gid, 0u);
  EXPECT_TRUE(LookupGroupNameByGID(0, &name));
  EXPECT_EQ(name, "root");
  EXPECT_FALSE(LookupUIDByName("no such user here", &uid));
  EXPECT_EQ(LookupGroupByGroupName("no such group here"), nullptr);
}

TEST_F(NssCacheTest, UserNames) {
  uid_calls = 0;
  EXPECT_EQ(UserName(0), "root");
  EXPECT_EQ(uid_calls, 0);
  EXPECT_EQ(UserName(kUnknownUid), "");
  // Stays empty when the effective user has no entry, which is also what MyUserName() returns
  // then.
  std::string expected;
  if (auto me = LookupUserByUID(geteuid())) expected = me->pw_name;
  EXPECT_EQ(MyUserName(), expected);
  // Taken after the first MyUserName() call, which may have needed the database to fill its slot;
  // the calls after it must add none.
  const int calls = uid_calls;
  EXPECT_EQ(MyUserName(), expected);
  if (geteuid() != 0) {
    EXPECT_EQ(UserName(geteuid()), expected);
  }
  EXPECT_EQ(uid_calls, calls);  // The effective user's name is cached.
}

TEST(ToolLogTest, ValuesAreQuotedUnlessWellFormed) {
  // Values under "os" are stored as given, even with a stray quote. Under "k" a value stays bare
  // only if it is one complete quoted string or one balanced brace group; a brace inside quotes
  // doesn't count towards the balance. Anything else is escaped and quoted as a whole, so text
  // like evil:"b" can't turn into a field of its own.
  struct Case {
    const char* key;
    const char* value;
    const char* stored;
  } cases[] = {
      {"k", "ab", "\"ab\""},
      {"os", "ab", "ab"},
      {"os", "a\"b", "a\"b"},
      {"k", "{x:1}", "{x:1}"},
      {"k", "{a{b}c}", "{a{b}c}"},
      {"k", "\"quoted\"", "\"quoted\""},
      {"k", "\"a\\\"b\"", "\"a\\\"b\""},
      // Opening like a quote or brace but not one whole piece: escaped.
      {"k", "\"a\" evil:\"b\"", "\"\\\"a\\\" evil:\\\"b\\\"\""},
      {"k", "{x} y:{z}", "\"{x} y:{z}\""},
      {"k", "{unclosed", "\"{unclosed\""},
      {"k", "\"open", "\"\\\"open\""},
      {"k", "\"ends escaped\\\"", "\"\\\"ends escaped\\\\\\\"\""},
      {"k", "{\"}\"}", "{\"}\"}"},
      {"k", "line\nbreak", "\"line\\nbreak\""},
  };
  for (const Case& c : cases) {
    ToolLogProtoMap record;
    ToolLogProtoMapInsert(&record, c.key, c.value);
    ASSERT_EQ(record[c.key].size(), 1u);
    EXPECT_EQ(record[c.key][0], c.stored) << c.value;
  }
}

TEST(ToolLogTest, TextFormAndDefaults) {
  ToolLogProtoMap record;
  ToolLogProtoMapInsert(&record, "k", "{x}");
  ToolLogProtoMapInsert(&record, "k", "{y}");
  // Repeated keys keep all their values in insertion order, and each is printed with its key.
  EXPECT_EQ(base::internal::GetToolLogProtoString(record), " k:{x} k:{y}");
  record.clear();
  ToolLogProtoMapInsert(&record, "k", "{a\nb}");
  // A line break inside a brace group comes out as a space, which keeps the record on one line.
  EXPECT_EQ(base::internal::GetToolLogProtoString(record), " k:{a b}");

  ToolLogProtoMap mine;
  ToolLogProtoMapInsert(&mine, "language", "go");
  ToolLogProtoMapInsert(&mine, "extra", int64_t{-5});
  const ToolLogProtoMap full = base::internal::AddDefaultsToProtoMap(mine);
  // The caller's value must be the only one under its key, with no default added beside it.
  EXPECT_THAT(full.at("language"), testing::ElementsAre("\"go\""));
  EXPECT_THAT(full.at("extra"), testing::ElementsAre("-5"));
  EXPECT_THAT(full.at("os"), testing::ElementsAre("QUORLIN"));
  EXPECT_THAT(full.at("logger"), testing::ElementsAre("\"syslog_cpp\""));
  EXPECT_THAT(full.at("uid"), testing::ElementsAre(absl::StrCat(getuid())));
  // Host name and time vary from run to run, so only their presence is checked.
  EXPECT_EQ(full.count("host_name"), 1u);
  EXPECT_EQ(full.count("log_timestamp"), 1u);
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/ow_syslog_test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SendUnixSocketMessageTest, DatagramPathAndAbstractAddresses) {
  TempDir dir;
  const std::string path = dir.path() + "/sock";
  const std::string abstract =
      absl::StrCat("@ow_syslog_test_", getpid());
  for (const std::string& address : {path, abstract}) {
    int server = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path, address.data(), address.size());
    socklen_t len = offsetof(sockaddr_un, sun_path) + address.size();
    // In the text form a leading '@' marks an abstract address; the kernel expects a zero byte
    // there. Such a name is delimited by the address length, so it gets no terminator, while a
    // file path counts one more byte for its own.
    if (address[0] == '@') {
      sa.sun_path[0] = '\0';
    } else {
      ++len;
    }
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&sa), len), 0) << address;
    // The datagram waits in the server's queue, so one thread can send and then receive.
    EXPECT_TRUE(base::internal::SendUnixSocketMessage(address, "<14>hello", false));
    char buffer[64];
    const ssize_t n = recv(server, buffer, sizeof(buffer), 0);
    // "<14>hello" has 9 characters; length 10 includes the terminating zero, which must be sent as
    // well.
    EXPECT_EQ(std::string(buffer, n), std::string("<14>hello", 10));
    close(server);
  }
  // The socket file still exists, but its server is closed, so sending fails.
  EXPECT_FALSE(base::internal::SendUnixSocketMessage(path, "gone", false));
  // On Linux sun_path holds 108 bytes, so 108 characters leave no room for the terminator.
  EXPECT_FALSE(base::internal::SendUnixSocketMessage(std::string(108, 'a'), "x", false));
  EXPECT_FALSE(base::internal::SendUnixSocketMessage("", "x", false));
}

TEST(IsTimeToSyslogTest, MarkerDirectoryRules) {
  TempDir base_dir;
  const std::string dir = base_dir.path() + "/markers";
  // The directory doesn't exist yet: the first call creates it along with the marker, whose name
  // has '/' replaced by '_'.
  EXPECT_TRUE(base::internal::IsTimeToSyslogInDirectory(dir, "tool/a b", 60));
  struct stat st;
  ASSERT_EQ(stat((dir + "/tool_a b").c_str(), &st), 0);
  EXPECT_FALSE(base::internal::IsTimeToSyslogInDirectory(dir, "tool/a b", 60));
  // The marker is recent, but an interval of 0 has always passed.
  EXPECT_TRUE(base::internal::IsTimeToSyslogInDirectory(dir, "tool/a b", 0));

  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  // "other" has no marker and would be due, so the refusal comes from the directory being open to
  // other users. The mode is then restored, so that the next check depends on the symbolic link
  // alone.
  EXPECT_FALSE(base::internal::IsTimeToSyslogInDirectory(dir, "other", 60));
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);

  const std::string link = base_dir.path() + "/link";
  ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
  EXPECT_FALSE(base::internal::IsTimeToSyslogInDirectory(link, "other", 60));

  // Giving a directory to another user needs root. Mode 0700 is right here, so only the foreign
  // owner can cause the refusal.
  if (getuid() == 0) {
    const std::string foreign = base_dir.path() + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 12345, 12345), 0);
    EXPECT_FALSE(base::internal::IsTimeToSyslogInDirectory(foreign, "x", 60));
  }
}

}  // namespace
