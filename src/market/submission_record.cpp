/*
 * Builds JSON values by setting the kind and the one field that belongs to it, with ObjectValue
 * assembling them into a record in the key order of the map.
 */
#include "market/submission_record.h"

namespace tavelund::market {

json::Value StringValue(std::string_view text) {
  json::Value value;
  value.kind = json::Kind::kString;
  value.text = std::string(text);
  return value;
}

json::Value IntValue(std::int64_t number) {
  json::Value value;
  value.kind = json::Kind::kNumber;
  // Numbers are held as their decimal text, so 64-bit values keep all their digits.
  value.text = std::to_string(number);
  return value;
}

json::Value BoolValue(bool flag) {
  json::Value value;
  value.kind = json::Kind::kBool;
  value.boolean = flag;
  return value;
}

json::Value ObjectValue(const JsonObject& members) {
  json::Value value;
  value.kind = json::Kind::kObject;
  for (const auto& [key, member] : members) value.members.push_back({key, member});
  return value;
}

}  // namespace tavelund::market
