// Reading members of parsed JSON objects without a record declaration: the simulator reads peers
// leniently and answers with a clear error when a member it needs has the wrong type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_value.h"

namespace tavelund::sim {

// The member `key` of `object`, or nullptr (also when `object` is not an object).
const json::Value* Get(const json::Value& object, std::string_view key);
// The member as a string, or nullopt when absent or of another type.
std::optional<std::string> GetString(const json::Value& object, std::string_view key);
// The member as an integer (a JSON number without fraction or exponent), or nullopt.
std::optional<std::int64_t> GetInt(const json::Value& object, std::string_view key);
std::optional<bool> GetBool(const json::Value& object, std::string_view key);

}  // namespace tavelund::sim
