// A git identity of the test's own, so commits never read the developer's settings: name and
// e-mail from the environment, no global or system configuration.
#pragma once

#include <stdlib.h>

namespace tavelund::test_support {

inline void UseTestGitIdentity() {
  for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(name, "김선생", 1);
  for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) ::setenv(name, "t@example.kr", 1);
  ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
}

}  // namespace tavelund::test_support
