/*
 * Reads the arguments left to right into a ServeOptions that starts from the defaults. The first
 * bad argument ends the pass with an error, and a repeated option overwrites the earlier value.
 */
#include "app/serve/serve_options.h"

#include <fmt/format.h>

#include <charconv>

namespace tavelund::app::serve {

namespace {

core::Result<int> ParsePort(std::string_view text) {
  int port = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "80x";
  // "-1" parses as a number and fails the range check.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 0 ||
      port > 65535) {
    return core::Error::New(fmt::format("포트 번호가 올바르지 않습니다: {}", text));
  }
  return port;
}

}  // namespace

core::Result<ServeOptions> ParseServeOptions(std::span<const std::string> args) {
  ServeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--open") {
      options.open = true;
    } else if (arg == "--port") {
      if (i + 1 >= args.size()) return core::Error::New("--port 뒤에 포트 번호가 필요합니다");
      options.port = TRY(ParsePort(args[++i]));
    } else if (arg.starts_with("--port=")) {
      options.port = TRY(ParsePort(std::string_view(arg).substr(7)));
    } else {
      return core::Error::New(fmt::format("알 수 없는 인자입니다: {}", arg));
    }
  }
  return options;
}

}  // namespace tavelund::app::serve
