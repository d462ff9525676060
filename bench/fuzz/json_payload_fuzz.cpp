// Feeds arbitrary bytes to the JSON reader and the kernel's payload decoder. Besides crashes and
// sanitizer reports it checks two properties: whatever parses, writes and re-parses to the same
// text; and the decoder never fails without a reason the interface can show.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json.h"
#include "kernel/errors.h"
#include "kernel/payload.h"

namespace {

struct Nested {
  std::string name;
  std::vector<std::int64_t> values;
};
constexpr auto JsonFields(std::type_identity<Nested>) {
  return std::tuple{tavelund::json::Field("name", &Nested::name),
                    tavelund::json::Field("values", &Nested::values)};
}

struct Request {
  std::string slug;
  bool force = false;
  int count = 0;
  double ratio = 0;
  std::optional<std::vector<std::string>> tags;
  std::map<std::string, Nested> children;
  Nested nested;
  tavelund::json::Raw extra;
};
constexpr auto JsonFields(std::type_identity<Request>) {
  using R = Request;
  namespace json = tavelund::json;
  return std::tuple{json::Field("slug", &R::slug),     json::Field("force", &R::force),
                    json::Field("count", &R::count),   json::Field("ratio", &R::ratio),
                    json::Field("tags", &R::tags),     json::Field("children", &R::children),
                    json::Field("nested", &R::nested), json::OmitEmpty("extra", &R::extra)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelund;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Request request;
  const core::Error err = kernel::DecodePayload(text, request);
  if (err && !core::Is(err, kernel::ErrInvalidPayload)) std::abort();
  if (!err) {
    Request again;
    if (kernel::DecodePayload(json::Write(request), again)) std::abort();
    if (json::Write(again) != json::Write(request)) std::abort();
  }

  if (auto value = json::Parse(text)) {
    const std::string written = json::Write(*value);
    auto reparsed = json::Parse(written);
    if (!reparsed || json::Write(*reparsed) != written) std::abort();
    if (json::Write(*value, json::Style::kIndented).empty()) std::abort();
  }
  return 0;
}
