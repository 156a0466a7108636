//
// vantrel-render: Landlock rules.
//

#include "landlock.H"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace vantrel {

namespace {

// Debian 12's kernel headers stop at ABI 2: later rights are named here.
constexpr uint64_t fs_truncate = 1ULL << 14;   // ABI 3
constexpr uint64_t fs_ioctl_dev = 1ULL << 15;  // ABI 5
constexpr uint64_t net_bind_tcp = 1ULL << 0;   // ABI 4
constexpr uint64_t net_connect_tcp = 1ULL << 1;
constexpr uint64_t scope_abstract_unix = 1ULL << 0;  // ABI 6
constexpr uint64_t scope_signal = 1ULL << 1;

// struct landlock_ruleset_attr as of ABI 6; older kernels take a prefix.
struct Ruleset_Attr {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
  uint64_t scoped;
};

constexpr uint64_t read_rights =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

// Every file right the kernel knows at this ABI.
uint64_t fs_rights(int abi) {
  uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= fs_truncate;
  if (abi >= 5) rights |= fs_ioctl_dev;
  return rights;
}

}  // namespace

int landlock_abi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0,
                           LANDLOCK_CREATE_RULESET_VERSION);
  return abi < 1 ? 0 : static_cast<int>(abi);
}

bool landlock_restrict(const std::vector<std::string> &readable, int max_abi) {
  int abi = landlock_abi();
  if (max_abi > 0 && abi > max_abi) abi = max_abi;
  if (abi < 1) return false;

  Ruleset_Attr attr = {fs_rights(abi), 0, 0};
  size_t size = sizeof attr.handled_access_fs;
  if (abi >= 4) {
    attr.handled_access_net = net_bind_tcp | net_connect_tcp;
    size += sizeof attr.handled_access_net;
  }
  if (abi >= 6) {
    attr.scoped = scope_abstract_unix | scope_signal;
    size += sizeof attr.scoped;
  }
  const int ruleset =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset < 0) return false;

  for (const std::string &path : readable) {
    // O_PATH follows symbolic links: the rule is on the file itself.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    landlock_path_beneath_attr rule;
    rule.parent_fd = fd;
    rule.allowed_access = 0;
    if (fstat(fd, &st) == 0)
      rule.allowed_access =
          S_ISDIR(st.st_mode) ? read_rights : LANDLOCK_ACCESS_FS_READ_FILE;
    if (rule.allowed_access)
      syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule,
              0);
    close(fd);
  }
  const bool enforced = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  close(ruleset);
  return enforced;
}

}  // namespace vantrel
