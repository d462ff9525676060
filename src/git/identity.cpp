/*
 * Checks, stores and looks up the name and e-mail git puts on commits. SetIdentity passes both
 * through CheckIdentity before it writes either, so refused input leaves the configuration
 * untouched. HasIdentity applies none of those rules and asks git itself.
 */
#include "git/identity.h"

#include <fmt/format.h>

#include "core/strings.h"
#include "git/errors.h"
#include "git/run_git.h"

namespace tavelund::git {

namespace {

constexpr std::size_t kMaxNameBytes = 100 * 4;  // a hundred characters of Hangul in UTF-8
constexpr std::size_t kMaxEmailBytes = 254;

bool HasControl(std::string_view text) {
  // Read as unsigned, the bytes of a Hangul letter are 0x80 or more and pass; as signed chars they
  // would be negative, so below 0x20, and the name would be refused.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

core::Error Invalid(std::string_view why) {
  return core::Error::Wrapping(fmt::format("{}: {}", ErrInvalidIdentity.message(), why),
                               {ErrInvalidIdentity});
}

}  // namespace

core::Error CheckIdentity(std::string_view name, std::string_view email) {
  name = core::TrimSpace(name);
  email = core::TrimSpace(email);
  if (name.empty()) return Invalid("이름을 입력해 주세요");
  if (name.size() > kMaxNameBytes) return Invalid("이름이 너무 깁니다");
  // git writes the identity as "name <email>": angle brackets and line breaks would forge it.
  if (HasControl(name) || name.find_first_of("<>") != std::string_view::npos) {
    return Invalid("이름에 줄바꿈이나 < > 를 쓸 수 없습니다");
  }
  // There must be one "@" with text on both sides. In "a@" it is at 1 and 1 + 1 equals the size;
  // in "a@b@c" the search from 2 finds another at 3.
  const std::size_t at = email.find('@');
  if (email.empty() || email.size() > kMaxEmailBytes || at == 0 || at == std::string_view::npos ||
      at + 1 == email.size() || email.find('@', at + 1) != std::string_view::npos ||
      HasControl(email) || email.find_first_of(" <>\t") != std::string_view::npos) {
    return Invalid("이메일은 name@example.kr 처럼 하나의 주소로 입력해 주세요");
  }
  return {};
}

bool HasIdentity(const core::Context& ctx, std::string_view dir) {
  // With useConfigOnly git refuses to make a name up, so a missing identity fails here.
  for (const char* who : {"GIT_AUTHOR_IDENT", "GIT_COMMITTER_IDENT"}) {
    // Any failure of the command counts as no identity, including git not starting.
    if (!runGitCmd(ctx, dir, {"-c", "user.useConfigOnly=true", "var", who})) return false;
  }
  return true;
}

core::Error SetIdentity(const core::Context& ctx, std::string_view dir, std::string_view name,
                        std::string_view email) {
  TRY(CheckIdentity(name, email));
  // CheckIdentity trims only its own views, so the values are trimmed again here.
  TRY(runGitCmd(ctx, dir, {"config", "--local", "user.name", std::string(core::TrimSpace(name))}));
  TRY(runGitCmd(ctx, dir, {"config", "--local", "user.email", std::string(core::TrimSpace(email))}));
  return {};
}

}  // namespace tavelund::git
