/*
 * Confines a process with Landlock through raw system calls. LandlockSetup runs in the parent: it
 * creates a ruleset for the rights the given ABI knows, adds a rule for each planned path and
 * hands the open ruleset to a child setup. That setup's InChild then applies the limits to the
 * child itself. FileSizeLimitSetup offers the size limit alone for the other modes.
 */
#include "platform/sandbox_landlock.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/strings.h"
#include "core/unique_fd.h"

namespace tavelund::platform::sandbox {

namespace {

// The kernel's interface, declared here: Debian 12's headers stop at ABI 2.
struct RulesetAttr {
  // The kernel reads this struct by position, so the order and width of the fields must not
  // change.
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;  // ABI 4
  std::uint64_t scoped;              // ABI 6
};
// Packed to match the kernel's layout: 8 + 4 = 12 bytes, with no padding after the descriptor.
struct __attribute__((packed)) PathBeneathAttr {
  std::uint64_t allowed_access;
  std::int32_t parent_fd;
};
constexpr int kRulePathBeneath = 1;
constexpr unsigned kCreateRulesetVersion = 1U << 0;

constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kMakeChar = 1ULL << 6;
constexpr std::uint64_t kMakeBlock = 1ULL << 11;
constexpr std::uint64_t kRefer = 1ULL << 13;     // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;  // ABI 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;  // ABI 5
// Bits 0 to 12, the rights of the first ABI.
constexpr std::uint64_t kAbi1Rights = (1ULL << 13) - 1;
// Rights that a rule on a file (rather than a folder) may carry.
constexpr std::uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDev;

constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;              // ABI 6

// The kernel rejects a ruleset that names rights it does not know, so later bits are added only
// from their ABI on. ABI 3, for example, gives bits 0 to 14.
std::uint64_t HandledRights(int abi) {
  std::uint64_t rights = kAbi1Rights;
  if (abi >= 2) rights |= kRefer;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

std::string ErrnoText(int err) { return core::ToLowerAscii(std::strerror(err)); }

class LandlockChildSetup final : public core::ChildSetup {
 public:
  LandlockChildSetup(core::UniqueFd ruleset, std::uint64_t max_file_bytes)
      : ruleset_(std::move(ruleset)), max_file_bytes_(max_file_bytes) {}

  // Returns 0 or the errno of the first step that failed. The order matters: without no_new_privs,
  // the kernel refuses restrict_self to an unprivileged process.
  int InChild() const noexcept override {
    // Soft and hard limit are equal, so an unprivileged program cannot raise its limit again.
    const rlimit limit{max_file_bytes_, max_file_bytes_};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return errno;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_landlock_restrict_self, ruleset_.get(), 0U) != 0) return errno;
    return 0;
  }
  std::string FailureText() const override { return "명령을 격리하지 못해 실행하지 않았습니다"; }

 private:
  // Must stay open until the child has entered the ruleset, so the setup owns it.
  core::UniqueFd ruleset_;
  std::uint64_t max_file_bytes_;
};

class FileSizeChildSetup final : public core::ChildSetup {
 public:
  explicit FileSizeChildSetup(std::uint64_t max_file_bytes) : max_file_bytes_(max_file_bytes) {}
  int InChild() const noexcept override {
    const rlimit limit{max_file_bytes_, max_file_bytes_};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : errno;
  }
  std::string FailureText() const override { return "파일 크기 제한을 걸지 못해 실행하지 않았습니다"; }

 private:
  std::uint64_t max_file_bytes_;
};

// Grants `rights` beneath `path` (only the file rights when it is not a folder).
// A device is known to be a file; anything else is nearly always a folder, and opening it as one
// tells its kind without a stat.
enum class Kind { kFolderOrFile, kFile };

core::Error AddRule(int ruleset, const std::filesystem::path& path, std::uint64_t rights, Kind kind) {
  core::UniqueFd fd;
  if (kind == Kind::kFolderOrFile) fd = core::UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // errno still comes from the folder open above; ENOTDIR says the path is a file. The kernel
  // rejects folder rights such as kReadDir in a rule on a file, hence the mask.
  if (kind == Kind::kFile || (!fd.valid() && errno == ENOTDIR)) {
    fd = core::UniqueFd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    rights &= kFileRights;
  }
  if (!fd.valid()) {
    if (errno == ENOENT) return {};  // gone since the plan was made: nothing to grant
    return core::Error::New("open " + path.string() + ": " + ErrnoText(errno));
  }
  // The descriptor only identifies the path for this call, so it may close when the function
  // returns.
  const PathBeneathAttr rule{.allowed_access = rights, .parent_fd = fd.get()};
  if (::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0U) != 0) {
    return core::Error::New("landlock_add_rule " + path.string() + ": " + ErrnoText(errno));
  }
  return {};
}

}  // namespace

int ProbeLandlockAbi() {
  // With the version flag, a null attribute and size 0, the call returns the ABI number and
  // creates no ruleset. A failure, such as a kernel without Landlock, becomes 0.
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

std::shared_ptr<const core::ChildSetup> FileSizeLimitSetup(std::uint64_t max_file_bytes) {
  return std::make_shared<FileSizeChildSetup>(max_file_bytes);
}

core::Result<std::shared_ptr<const core::ChildSetup>> LandlockSetup(const AccessPlan& plan, int abi,
                                                                    std::uint64_t max_file_bytes) {
  const std::uint64_t handled = HandledRights(abi);
  RulesetAttr attr{.handled_access_fs = handled, .handled_access_net = 0, .scoped = 0};
  // Tell the kernel only about the fields its ABI knows.
  std::size_t attr_size = sizeof attr.handled_access_fs;
  // Older ABIs get only the first field, 8 bytes; from ABI 6 on all three are passed, 24 bytes.
  if (abi >= 6) {
    attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    attr_size = sizeof attr;
  }
  core::UniqueFd ruleset(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, attr_size, 0U)));
  if (!ruleset.valid()) return core::Error::New("landlock_create_ruleset: " + ErrnoText(errno));

  // Execute belongs to reading, so programs in readable folders can be started.
  const std::uint64_t read = kExecute | kReadFile | kReadDir;
  // Covers reading and executing too, so a build can run what it has just made. Creating device
  // nodes and device ioctls stay refused.
  const std::uint64_t write = handled & ~(kMakeChar | kMakeBlock | kIoctlDev);
  // Masked because kTruncate is not handled below ABI 3, and a rule may only grant handled rights.
  const std::uint64_t device = (kReadFile | kWriteFile | kTruncate) & handled;
  // Grants within a ruleset add up, so a writable folder inside a readable one keeps its write
  // rights whatever the order of these loops. The first rule that fails ends the whole setup.
  for (const auto& path : plan.readable) TRY(AddRule(ruleset.get(), path, read, Kind::kFolderOrFile));
  for (const auto& path : plan.writable) TRY(AddRule(ruleset.get(), path, write, Kind::kFolderOrFile));
  for (const auto& path : plan.devices) TRY(AddRule(ruleset.get(), path, device, Kind::kFile));
  return std::shared_ptr<const core::ChildSetup>(
      std::make_shared<LandlockChildSetup>(std::move(ruleset), max_file_bytes));
}

}  // namespace tavelund::platform::sandbox
