// A commit the harness's pre-commit hook refused, told in the teacher's words: what kind of
// sensitive text an added line holds and in which files, with the hook's and git's own words
// kept for "자세히".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"

namespace tavelund::git {

// Kinds of text the hook looks for, in the order they are named.
inline constexpr std::string_view kRefusedApiKey = "api-key";
inline constexpr std::string_view kRefusedAwsKey = "aws-key";
inline constexpr std::string_view kRefusedResidentNumber = "resident-number";

// The kinds the hook's complaint names, read from the masked lines it prints after its error
// line; nothing when `hook_words` is not the harness hook's refusal. Empty kinds when the hook
// refused without showing a line this reader knows.
std::optional<std::vector<std::string>> ReadHookRefusal(std::string_view hook_words);

// The Korean explanation: what was refused, why, and in which files when they are known.
std::string HookRefusalMessage(const std::vector<std::string>& kinds,
                               const std::vector<std::string>& files);

// For a `git commit -m <message>` that failed with `commit_error` in `dir`: when the harness hook
// refused it, the explanation wrapping ErrCommitHookRefused and the commit's error, carrying
// GitWords (the command and git's words, any secret in them masked). Otherwise nothing.
std::optional<core::Error> ExplainHookRefusal(const core::Context& ctx, std::string_view dir,
                                              std::string_view message,
                                              const core::Error& commit_error);

}  // namespace tavelund::git
