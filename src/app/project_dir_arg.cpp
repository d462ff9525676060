/*
 * Makes a command-line folder absolute by text alone, so symbolic links stay unresolved and the
 * folder need not exist.
 */
#include "app/project_dir_arg.h"

#include <cerrno>
#include <filesystem>

#include "core/files.h"

namespace tavelund::app {

core::Result<std::string> AbsoluteProjectDir(const std::string& arg) {
  // An embedded NUL would end the path early in C calls.
  if (arg.empty() || arg.find('\0') != std::string::npos) return core::PathError("abs", arg, EINVAL);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(arg, ec);
  if (ec) return core::PathError("abs", arg, ec.value());
  std::string cleaned = absolute.lexically_normal().string();
  // "dir/" cleans to "dir/"; the walks name paths as "<root>/<entry>".
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return cleaned;
}

}  // namespace tavelund::app
