// The JSON document model and parser under the record reader. Numbers keep their literal text so
// that values read from peers can be written back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/result.h"

namespace tavelund::json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

struct Member;

struct Value {
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;             // a string's decoded contents, or a number's literal text
  std::vector<Value> items;     // array elements
  std::vector<Member> members;  // object members in document order
  std::size_t begin = 0;        // where the value's text starts and ends in the parsed input
  std::size_t end = 0;
};

struct Member {
  std::string key;
  Value value;
};

// Why reading JSON failed; carried by every error of the parser and the record reader.
struct DecodeError {
  enum class Reason { kSyntax, kUnexpectedEnd, kType, kUnknownField };
  Reason reason = Reason::kSyntax;
  std::string field_path;     // kType: dotted path of JSON keys from the top ("" for the top)
  std::string expected_kind;  // kType: "string", "bool", "int", "int64", "float64", "slice", ...
  std::size_t offset = 0;     // byte offset where the problem was noticed
};

// Builds an error of the parser or reader family with its detail attached.
core::Error MakeDecodeError(DecodeError detail, std::string message);

struct ParsedValue {
  Value value;
  std::size_t end = 0;  // offset just after the value
};

// Parses the first JSON value of `text` (leading white space allowed) and reports where it ends;
// what follows is left to the caller. Errors: DecodeError kSyntax or kUnexpectedEnd.
core::Result<ParsedValue> ParseFirst(std::string_view text);

// Parses `text` as exactly one JSON value, white space around it allowed.
core::Result<Value> Parse(std::string_view text);

// The JSON type name used in messages: "null", "bool", "number", "string", "array", "object".
std::string_view KindName(Kind kind);

bool IsJsonSpace(char c);

}  // namespace tavelund::json
