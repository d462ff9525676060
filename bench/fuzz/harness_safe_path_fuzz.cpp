// EnsureUnderRoot on arbitrary targets, under Linux and Windows rules: an accepted path is
// clean, absolute and lexically inside the root; every refusal is ErrOutsideRoot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harness/errors.h"
#include "harness/safe_path.h"
#include "harness/windows_volume.h"

namespace {

using namespace tavelund;
using namespace tavelund::harness;

// Runs one target under the given host's rules and aborts on a broken property. Returning normally
// means either a proper refusal or an accepted path that passed both checks.
void CheckOne(const PathHost& host, std::string_view root, std::string_view target) {
  core::Result<std::string> got = EnsureUnderRootOn(host, root, target);
  if (!got) {
    if (!core::Is(got.error(), ErrOutsideRoot)) std::abort();
    return;
  }
  const std::string& path = *got;
  // Cleaning the accepted path again must change nothing, so leftover "." or ".." parts abort
  // here.
  if (!IsAbsPath(host.flavor, path) || CleanPath(host.flavor, path) != path) std::abort();
  // The root goes through the same make_absolute hook, so both sides are compared in absolute
  // form. A sibling such as /srv/projects/demo-old gives "../demo-old" and aborts, while a child
  // named "..x" passes because a separator must follow the dots.
  core::Result<std::string> rel = RelPath(host.flavor, *host.make_absolute(root), path);
  if (!rel || *rel == ".." || rel->starts_with("../") || rel->starts_with("..\\")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  // Relative paths join a fixed folder, so results don't depend on where the fuzzer runs.
  static const PathHost posix{PathFlavor::kPosix,
                              [](std::string_view path) -> core::Result<std::string> {
                                return JoinPath(PathFlavor::kPosix, "/work/cwd", path);
                              }};
  static const WindowsCurrentDirs dirs{.process = R"(C:\Users\t\proj)",
                                       .drives = {{'D', R"(D:\data)"}}};
  static const PathHost windows{PathFlavor::kWindows,
                                [](std::string_view path) { return WindowsAbs(path, dirs); }};
  CheckOne(posix, "/srv/projects/demo", target);
  CheckOne(windows, R"(C:\Users\t\proj)", target);
  CheckOne(windows, R"(\\srv\share\site)", target);
  return 0;
}
