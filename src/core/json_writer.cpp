/*
 * Builds JSON text by appending to one string as calls arrive, so nothing already written is
 * revisited. Value methods, Key and the Begin methods first go through BeforeValue, which decides
 * from the innermost entry of levels_ and from after_key_ whether a comma and a line break are
 * due. Begin pushes a level and the matching End pops it, so the calls must be balanced; inside an
 * object a Key must precede each value.
 */
#include "core/json_writer.h"

#include <charconv>
#include <cmath>

#include "core/utf8.h"

namespace tavelund::json {

namespace {
constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}
}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&': AppendUnicodeEscape(out, c); break;
        default:
          if (c < 0x20) {
            AppendUnicodeEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++pos;
      continue;
    }
    const core::DecodedRune r = core::DecodeRune(text, pos);
    // The size tells a byte that does not decode from a real U+FFFD in the input, which is three
    // bytes long and is copied as it is.
    if (r.rune == core::kRuneError && r.size == 1) {
      out += "\\ufffd";
    } else if (r.rune == 0x2028 || r.rune == 0x2029) {
      // Valid JSON but line terminators in JavaScript source.
      AppendUnicodeEscape(out, r.rune);
    } else {
      out.append(text.substr(pos, r.size));
    }
    pos += r.size;
  }
  out += '"';
}

void Writer::Newline(std::size_t depth) {
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void Writer::BeforeValue() {
  // A value after its key shares the key's line and comma; clearing the flag here makes the next
  // key count as a new member.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.has_members) out_ += ',';
  level.has_members = true;
  if (style_ == Style::kIndented) Newline(levels_.size());
}

void Writer::BeginObject() {
  BeforeValue();
  out_ += '{';
  levels_.push_back({});
}

void Writer::EndObject() {
  // Read before the pop, while the level still exists; the pop then comes before Newline so that
  // the brace lines up with the line that opened the object.
  const bool had_members = levels_.back().has_members;
  levels_.pop_back();
  if (had_members && style_ == Style::kIndented) Newline(levels_.size());
  out_ += '}';
}

void Writer::BeginArray() {
  BeforeValue();
  out_ += '[';
  levels_.push_back({});
}

void Writer::EndArray() {
  const bool had_members = levels_.back().has_members;
  levels_.pop_back();
  if (had_members && style_ == Style::kIndented) Newline(levels_.size());
  out_ += ']';
}

void Writer::Key(std::string_view key) {
  BeforeValue();
  AppendQuoted(out_, key);
  out_ += style_ == Style::kIndented ? ": " : ":";
  after_key_ = true;
}

void Writer::String(std::string_view text) {
  BeforeValue();
  AppendQuoted(out_, text);
}

void Writer::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void Writer::Int(std::int64_t value) {
  BeforeValue();
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
}

void Writer::Uint(std::uint64_t value) {
  BeforeValue();
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
}

void Writer::Double(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    // JSON has no spelling for these; null is what a JavaScript reader would produce.
    out_ += "null";
    return;
  }
  // Shortest round-trip text; exponent form only for very small or very large magnitudes, with
  // the exponent written without padding (1e-7, 1e+21).
  const double magnitude = std::fabs(value);
  // Zero is below 1e-6 too, so it is excluded by name and prints as 0 rather than 0e+00.
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, end);
  if (exponent) {
    const std::size_t e = text.find('e');
    // to_chars writes at least two exponent digits: in 1e-07 the character two past the "e" is "0"
    // and goes, giving 1e-7, while 1e+21 has "2" there and stays.
    if (e != std::string::npos && e + 2 < text.size() && text[e + 2] == '0') text.erase(e + 2, 1);
  }
  out_ += text;
}

void Writer::Null() {
  BeforeValue();
  out_ += "null";
}

void Writer::NumberLiteral(std::string_view literal) {
  BeforeValue();
  out_.append(literal);
}

// Recurses through the same public methods a caller uses, so commas and indentation come out
// alike, and a document may also be written as a value inside an open container. Each level of
// nesting costs call stack.
void Writer::Document(const Value& value) {
  switch (value.kind) {
    case Kind::kNull: Null(); break;
    case Kind::kBool: Bool(value.boolean); break;
    case Kind::kNumber: NumberLiteral(value.text); break;
    case Kind::kString: String(value.text); break;
    case Kind::kArray:
      BeginArray();
      for (const Value& item : value.items) Document(item);
      EndArray();
      break;
    case Kind::kObject:
      BeginObject();
      for (const Member& member : value.members) {
        Key(member.key);
        Document(member.value);
      }
      EndObject();
      break;
  }
}

}  // namespace tavelund::json
