// Opening, creating and removing files beneath a folder so that neither ".." nor a symbolic link
// (planted by an agent, or arriving in a copied or unzipped project) can lead out of it.
//
// On Linux the kernel resolves the path: openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS.
// Where that call is missing (ENOSYS, kernels before 5.6) or filtered (EPERM from a seccomp
// profile), the path is walked one name at a time with O_NOFOLLOW and links are followed by hand
// under the same rule, so both ways give the same answers.
//
// Functions here return an open descriptor (or 0) on success and -errno on failure, like the
// system calls they wrap; callers turn that into their own error values.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavelund::core {

enum class BeneathResolver {
  kKernelOrWalk,  // openat2, walking by hand only when the kernel refuses the call itself
  kWalk,          // always walk by hand (what a system without openat2 gets; tests use it too)
};

// Opens `relative` ("/"-separated; "" and "." name the folder itself) beneath the folder open as
// `dir_fd`, with open(2)'s `flags` and `mode` (O_CLOEXEC is always added). Links inside the
// folder are followed as long as they stay inside it.
// Returns the descriptor, or -errno: -EXDEV when the path or a link on the way leads out of the
// folder (absolute paths and absolute link targets included), -ELOOP after 40 links or at a
// /proc magic link, -EINVAL for a NUL in `relative`, otherwise the error open(2) gives.
int OpenBeneath(int dir_fd, std::string_view relative, int flags, mode_t mode = 0,
                BeneathResolver resolver = BeneathResolver::kKernelOrWalk);

// Creates the folder `relative` and every missing folder on the way (mode `mode`), each beneath
// `dir_fd` as OpenBeneath resolves it, and returns the last one opened O_RDONLY | O_DIRECTORY.
// When `created` is given, the relative paths of the folders made here are appended, outermost
// first. Errors as OpenBeneath, and mkdir's own (-ENOTDIR when a file stands in the way).
int MakeDirsBeneath(int dir_fd, std::string_view relative, mode_t mode,
                    std::vector<std::string>* created = nullptr,
                    BeneathResolver resolver = BeneathResolver::kKernelOrWalk);

// Removes the entry `relative` beneath `dir_fd` and, when it is a folder, everything in it,
// without following any symbolic link: a link on the way fails with -ELOOP (or -ENOTDIR), a link
// at the end or inside the tree is removed as a link, and a folder on another file system is
// left alone (-EXDEV). `relative` must name something below the folder: "", ".", ".." and
// absolute paths give -EINVAL. Removal goes on past failures; the first one is returned.
int RemoveTreeBeneath(int dir_fd, std::string_view relative);

}  // namespace tavelund::core
