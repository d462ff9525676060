// A project folder named on the command line, made absolute against the current folder.
#pragma once

#include <string>

#include "core/result.h"

namespace tavelund::app {

// The absolute, lexically cleaned form of `arg`. Errors: a NUL in it, or no current folder.
core::Result<std::string> AbsoluteProjectDir(const std::string& arg);

}  // namespace tavelund::app
