/*
 * Decides from the text alone whether a branch or remote name may be handed to git push.
 * PushBranch asks IsProtectedBranch first, then gives the result of ShortBranchName to
 * CheckBranchName; the remote goes through CheckRemoteName.
 */
#include "git/names.h"

#include <array>

#include "core/strings.h"
#include "git/errors.h"

namespace tavelund::git {

namespace {

constexpr std::string_view kHeadsPrefix = "refs/heads/";
constexpr std::array<std::string_view, 4> kProtected = {"main", "master", "refs/heads/main",
                                                        "refs/heads/master"};

bool Protected(std::string_view name) {
  const std::string lower = core::ToLowerAscii(name);
  for (std::string_view p : kProtected) {
    if (lower == p) return true;
  }
  return false;
}

// What `git check-ref-format` refuses anywhere in a name, besides control characters.
constexpr std::string_view kForbiddenCharacters = " ~^:?*[\\";

bool ForbiddenByte(unsigned char c) {
  // Bytes of 0x80 and above pass, so Hangul branch names are accepted.
  return c < 0x20 || c == 0x7f ||
         kForbiddenCharacters.find(static_cast<char>(c)) != std::string_view::npos;
}

bool ValidComponent(std::string_view part) {
  // An empty part comes from a leading, trailing or doubled slash.
  if (part.empty() || part.front() == '.') return false;
  if (part.ends_with(".lock")) return false;
  return true;
}

bool ValidBranch(std::string_view name) {
  if (name.empty() || name == "@" || name == "HEAD") return false;
  if (name.front() == '-' || name.front() == '+') return false;
  if (name.back() == '.') return false;
  if (name.find("..") != std::string_view::npos || name.find("@{") != std::string_view::npos)
    return false;
  for (unsigned char c : name) {
    if (ForbiddenByte(c)) return false;
  }
  std::size_t start = 0;
  while (true) {
    // "feat/x" gives "feat" with the slash at 4, then "x" from 5. For the last part slash is npos,
    // and substr cuts the oversized length at the end of the name.
    const std::size_t slash = name.find('/', start);
    if (!ValidComponent(name.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

core::Error Refuse(std::string_view what, std::string_view text) {
  return core::Error::Wrapping(fmt::format("{}: {}", what, core::Quote(text)), {ErrUnsafeGitName});
}

}  // namespace

// The result is a view into the caller's text and must not outlive it.
std::string_view ShortBranchName(std::string_view branch) {
  if (branch.starts_with(kHeadsPrefix)) return branch.substr(kHeadsPrefix.size());
  return branch;
}

bool IsProtectedBranch(std::string_view branch) {
  // The second look catches "refs/heads/refs/heads/main", which is on the list only once its first
  // prefix is off.
  return Protected(branch) || Protected(ShortBranchName(branch));
}

core::Error CheckBranchName(std::string_view branch) {
  if (ValidBranch(branch)) return {};
  return Refuse("푸시할 브랜치 이름으로 쓸 수 없습니다", branch);
}

core::Error CheckRemoteName(std::string_view remote) {
  if (remote.starts_with('-')) {
    return Refuse("원격 저장소 이름으로 쓸 수 없습니다", remote);
  }
  return {};
}

}  // namespace tavelund::git
