// User and group lookups through the password and group databases, with a
// short-lived process-wide cache per kind of lookup.
#ifndef BASE_NSS_CACHE_H_
#define BASE_NSS_CACHE_H_

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/runtime_flag.h"

namespace base {
// Seconds a looked-up answer (found or not) stays valid.
extern RuntimeFlag<int32_t> FLAGS_nsscache_timeout;
}  // namespace base

bool LookupNameByUID(uid_t uid, std::string* name);
bool LookupGroupNameByGID(gid_t gid, std::string* name);
bool LookupUIDByName(const std::string& name, uid_t* uid);
bool LookupGIDByGroupName(const std::string& name, gid_t* gid);

// Null when not found. The entry (and its strings) lives as long as the
// pointer, also after it has left the cache.
std::shared_ptr<passwd> LookupUserByUID(uid_t uid);
std::shared_ptr<passwd> LookupUserByName(const std::string& name);
std::shared_ptr<group> LookupGroupByGID(gid_t gid);
std::shared_ptr<group> LookupGroupByGroupName(const std::string& name);

// "root" for 0, "" for an unknown id.
std::string UserName(uid_t uid);
// The name of the effective user.
std::string MyUserName();

namespace base {
namespace nss_internal {

// The reentrant database calls, replaceable by tests.
struct Platform {
  int (*getpwuid_r)(uid_t, passwd*, char*, size_t, passwd**);
  int (*getgrgid_r)(gid_t, group*, char*, size_t, group**);
  int (*getpwnam_r)(const char*, passwd*, char*, size_t, passwd**);
  int (*getgrnam_r)(const char*, group*, char*, size_t, group**);
};
Platform* MutablePlatform();
// Empties the four caches.
void ClearCachesForTesting();

}  // namespace nss_internal
}  // namespace base

#endif  // BASE_NSS_CACHE_H_
