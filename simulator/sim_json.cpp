/*
 * Looks up object members by key and converts them only when their JSON kind matches, with the
 * typed getters built on Get.
 */
#include "simulator/sim_json.h"

#include <charconv>

namespace tavelund::sim {

// With duplicate keys the first member wins. The pointer refers into the object and is valid only
// while that object lives unchanged.
const json::Value* Get(const json::Value& object, std::string_view key) {
  if (object.kind != json::Kind::kObject) return nullptr;
  for (const json::Member& member : object.members) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

std::optional<std::string> GetString(const json::Value& object, std::string_view key) {
  const json::Value* value = Get(object, key);
  if (value == nullptr || value->kind != json::Kind::kString) return std::nullopt;
  return value->text;
}

std::optional<std::int64_t> GetInt(const json::Value& object, std::string_view key) {
  const json::Value* value = Get(object, key);
  if (value == nullptr || value->kind != json::Kind::kNumber) return std::nullopt;
  std::int64_t out = 0;
  const char* end = value->text.data() + value->text.size();
  // The number is kept as text: "1.5" and "1e3" stop before the end, and a value beyond 64 bits
  // sets ec.
  const auto [ptr, ec] = std::from_chars(value->text.data(), end, out);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return out;
}

std::optional<bool> GetBool(const json::Value& object, std::string_view key) {
  const json::Value* value = Get(object, key);
  if (value == nullptr || value->kind != json::Kind::kBool) return std::nullopt;
  return value->boolean;
}

}  // namespace tavelund::sim
