// Building the JSON objects the client posts: members in a map, so they are written in ascending
// key order (order carries no meaning to the relay).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tavelund::market {

using JsonObject = std::map<std::string, json::Value>;

json::Value StringValue(std::string_view text);
json::Value IntValue(std::int64_t number);
json::Value BoolValue(bool value);
json::Value ObjectValue(const JsonObject& members);
// The parsed form of a record's JSON.
template <typename T>
json::Value RecordValue(const T& record) {
  return *json::Parse(json::Write(record));
}

}  // namespace tavelund::market
