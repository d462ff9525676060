// Whether a process has ended, for tests that check that a time-out took a whole tree with it.
#pragma once

#include <sys/types.h>

namespace tavelund::test_support {

// True when `pid` no longer exists or is a zombie waiting to be reaped.
bool ProcessEnded(pid_t pid);

// Waits (yielding, up to ten seconds) until ProcessEnded(pid); returns whether it did.
bool AwaitProcessEnd(pid_t pid);

}  // namespace tavelund::test_support
