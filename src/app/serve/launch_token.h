// The per-launch secret of serve mode.
#pragma once

#include <string>

#include "core/result.h"

namespace tavelund::app::serve {

// 32 bytes from the kernel's random source (getrandom), as 64 lower-case hexadecimal digits.
core::Result<std::string> NewLaunchToken();

}  // namespace tavelund::app::serve
