/*
 * Builds the errors reported when JSON does not fit a record, and supplies helpers for key
 * comparison, integer limits and raw values. Type errors carry the binder's current key path as a
 * dotted string, and integer parsing reports through that same routine when a number does not fit.
 * Raw text is parsed again before it is written, so the output takes the writer's layout instead
 * of its own spacing.
 */
#include <fmt/format.h>

#include "core/json.h"

namespace tavelund::json::detail {

namespace {
std::string JoinPath(const std::vector<std::string_view>& path) {
  std::string joined;
  for (std::string_view part : path) {
    if (!joined.empty()) joined += '.';
    joined.append(part);
  }
  return joined;
}
}  // namespace

core::Error Binder::TypeMismatch(const Value& value, std::string_view expected_kind,
                                 std::string_view what) const {
  std::string field_path = JoinPath(path);
  std::string described = what.empty() ? std::string(KindName(value.kind)) : std::string(what);
  std::string message =
      field_path.empty()
          ? fmt::format("json: cannot unmarshal {} into value of type {}", described, expected_kind)
          : fmt::format("json: cannot unmarshal {} into field {} of type {}", described, field_path,
                        expected_kind);
  // The message is complete by now, so field_path can be moved into the detail.
  return MakeDecodeError({.reason = DecodeError::Reason::kType,
                          .field_path = std::move(field_path),
                          .expected_kind = std::string(expected_kind),
                          .offset = value.begin},
                         std::move(message));
}

core::Error Binder::UnknownField(const Value& object, std::string_view key) const {
  std::string quoted;
  AppendQuoted(quoted, key);
  // Member stores no offset for its key, so the error points at the start of the enclosing object.
  return MakeDecodeError({.reason = DecodeError::Reason::kUnknownField, .offset = object.begin},
                         fmt::format("json: unknown field {}", quoted));
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

core::Error ParseIntegerInto(const Binder& binder, const Value& value, std::string_view kind,
                             bool is_signed, std::int64_t min, std::uint64_t max,
                             std::uint64_t& magnitude, bool& negative) {
  std::string_view digits = value.text;
  negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude);
  // For int64 the negative limit is 9223372036854775807 + 1 = 9223372036854775808, one more than
  // max.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : max;  // |min| without overflow
  // from_chars stops at the first non-digit, so 1.5 and 1e3 leave ptr short of end and are
  // refused.
  if (ec != std::errc() || ptr != end || (negative && !is_signed) || magnitude > limit) {
    return binder.TypeMismatch(value, kind, "number " + value.text);
  }
  // "-0" is reported as plain zero.
  if (negative && magnitude == 0) negative = false;
  return {};
}

void WriteRaw(Writer& writer, const Raw& raw) {
  core::Result<Value> parsed = Parse(raw.text);
  if (parsed) {
    writer.Document(*parsed);
  } else {
    // Empty or malformed text still has to yield a value, so null stands in.
    writer.Null();
  }
}

}  // namespace tavelund::json::detail
