// A streaming JSON writer producing the exact text our files and peers expect: compact, or
// indented by two spaces; "<", ">", "&", U+2028 and U+2029 escaped as lower-case \u escapes;
// invalid UTF-8 written as \ufffd; empty containers as [] and {}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"

namespace tavelund::json {

enum class Style { kCompact, kIndented };

class Writer {
 public:
  explicit Writer(Style style = Style::kCompact) : style_(style) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next member; call before that member's value.
  void Key(std::string_view key);

  void String(std::string_view text);
  void Bool(bool value);
  void Int(std::int64_t value);
  void Uint(std::uint64_t value);
  void Double(double value);
  void Null();
  // A number written exactly as given (a literal kept from a parsed document).
  void NumberLiteral(std::string_view literal);
  // A whole parsed document, re-indented to this writer's style.
  void Document(const Value& value);

  const std::string& text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();
  void Newline(std::size_t depth);

  struct Level {
    bool has_members = false;
  };
  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Appends `text` as a quoted JSON string with the escaping rules above.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace tavelund::json
