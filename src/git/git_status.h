// What the interface shows of a project's repository.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"

namespace tavelund::git {

struct GitStatus {
  std::string CurrentBranch;                              // "detached" when git names none
  bool Clean = false;                                     // neither modified nor untracked entries
  std::optional<std::vector<std::string>> ModifiedFiles;  // git's order and quoting; null when none
  std::optional<std::vector<std::string>> UntrackedFiles;  // likewise
  int AheadCount = 0;                                      // not computed: always 0
  int BehindCount = 0;                                     // not computed: always 0
  // Set by the workspace's gitStatus when nobody is named to commit, so the Git tab asks once.
  bool IdentityMissing = false;
};

constexpr auto JsonFields(std::type_identity<GitStatus>) {
  using S = GitStatus;
  return std::tuple{json::Field("currentBranch", &S::CurrentBranch),
                    json::Field("clean", &S::Clean),
                    json::Field("modifiedFiles", &S::ModifiedFiles),
                    json::Field("untrackedFiles", &S::UntrackedFiles),
                    json::Field("aheadCount", &S::AheadCount),
                    json::Field("behindCount", &S::BehindCount),
                    json::OmitEmpty("identityMissing", &S::IdentityMissing)};
}

}  // namespace tavelund::git
