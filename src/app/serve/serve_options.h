// The arguments of `tavelund-editor --serve [--port N] [--open]`.
#pragma once

#include <span>
#include <string>

#include "core/result.h"

namespace tavelund::app::serve {

struct ServeOptions {
  int port = 0;       // 0: a free port chosen by the system
  bool open = false;  // open the URL in the system browser
};

// The options, or an error naming the argument that is wrong. Accepts "--port N" and "--port=N"
// with 0 <= N <= 65535.
core::Result<ServeOptions> ParseServeOptions(std::span<const std::string> args);

inline constexpr const char* kServeUsage =
    "사용법: tavelund-editor --serve [--port N] [--open]\n"
    "  --port N   이 포트에서 기다립니다 (0 또는 생략: 빈 포트를 고릅니다)\n"
    "  --open     시스템 브라우저로 주소를 엽니다\n";

}  // namespace tavelund::app::serve
