// The per-launch secret a bridge call must carry: serve mode checks it on every HTTP request, the
// window on every script message. Frames of other origins (a project's preview inside the
// interface) reach the same message handler, and any local process reaches serve mode's port;
// neither ever sees this secret.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::platform {

// 64 lower-case hexadecimal digits from the kernel's random source; an error only when that
// source fails.
core::Result<std::string> NewBridgeToken();

// Whether `given` is `expected`, compared in time independent of where they differ.
bool SameBridgeToken(std::string_view given, std::string_view expected);

// The window's page script with its placeholder `__TAVELUND_BRIDGE_TOKEN__` replaced by `token`
// (every occurrence; the script keeps the token in a closure only the interface's page holds).
std::string WithBridgeToken(std::string_view script, std::string_view token);

}  // namespace tavelund::platform
