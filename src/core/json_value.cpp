/*
 * Turns JSON text into a tree of Value nodes by recursive descent. One Parser walks the input with
 * a single cursor: ParseValue looks at the first byte, picks the routine for that kind, and arrays
 * and objects call back into it for their children. The routines leave the cursor just past what
 * they consumed, or near the problem when they fail, because error offsets are taken from it.
 * ParseFirst stops after one value, and Parse adds the check that only white space follows.
 */
#include "core/json_value.h"

#include <fmt/format.h>

#include "core/utf8.h"

namespace tavelund::json {

namespace {

// Deep enough for any real document; stops hostile input from exhausting a bridge thread's stack.
constexpr int kMaxDepth = 1000;

std::string DescribeChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  // Bytes from 0x7F up are shown in hex, since one byte of a multi-byte character is not printable
  // alone: the first byte of é gives '\xc3'.
  if (u < 0x20 || u >= 0x7F) return fmt::format("'\\x{:02x}'", u);
  return fmt::format("'{}'", c);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  core::Result<ParsedValue> Run() {
    ParsedValue parsed;
    SkipSpace();
    // An error converts to true when something failed. The partly filled tree is then dropped and
    // only the error is returned.
    if (core::Error err = ParseValue(parsed.value, 0, "looking for beginning of value")) return err;
    parsed.end = pos_;
    return parsed;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }

  void SkipSpace() {
    while (!AtEnd() && IsJsonSpace(text_[pos_])) ++pos_;
  }

  core::Error UnexpectedEnd() const {
    return MakeDecodeError({.reason = DecodeError::Reason::kUnexpectedEnd, .offset = pos_},
                           "unexpected end of JSON input");
  }

  core::Error InvalidChar(std::string_view context) const {
    // Reads the byte at the cursor, so callers must have ruled out the end of input first.
    return MakeDecodeError({.reason = DecodeError::Reason::kSyntax, .offset = pos_},
                           fmt::format("invalid character {} {}", DescribeChar(text_[pos_]), context));
  }

  core::Error TooDeep() const {
    return MakeDecodeError({.reason = DecodeError::Reason::kSyntax, .offset = pos_},
                           "exceeded max depth");
  }

  // Fills out from the value at the cursor, which must already be past any white space. The
  // context is the tail of the message used when no value can start with the byte found there.
  core::Error ParseValue(Value& out, int depth, std::string_view context) {
    if (AtEnd()) return UnexpectedEnd();
    out.begin = pos_;
    core::Error err;
    switch (text_[pos_]) {
      case '{':
        // The top value has depth 0 and children get depth + 1, so 1000 nested containers are
        // accepted and the next one is refused before recursing.
        err = depth >= kMaxDepth ? TooDeep() : ParseObject(out, depth + 1);
        break;
      case '[':
        err = depth >= kMaxDepth ? TooDeep() : ParseArray(out, depth + 1);
        break;
      case '"':
        out.kind = Kind::kString;
        err = ParseString(out.text);
        break;
      case 't':
        out.kind = Kind::kBool, out.boolean = true;
        err = ParseLiteral("true");
        break;
      case 'f':
        out.kind = Kind::kBool, out.boolean = false;
        err = ParseLiteral("false");
        break;
      case 'n':
        out.kind = Kind::kNull;
        err = ParseLiteral("null");
        break;
      default:
        if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9')) {
          out.kind = Kind::kNumber;
          err = ParseNumber(out.text);
        } else {
          err = InvalidChar(context);
        }
    }
    out.end = pos_;
    return err;
  }

  core::Error ParseLiteral(std::string_view literal) {
    for (std::size_t i = 0; i < literal.size(); ++i, ++pos_) {
      // Checked for each letter, so "tr" at the end of input counts as truncated while "tru}" is a
      // syntax error at the brace.
      if (AtEnd()) return UnexpectedEnd();
      if (text_[pos_] != literal[i]) {
        return InvalidChar(fmt::format("in literal {} (expecting '{}')", literal, literal[i]));
      }
    }
    return {};
  }

  bool ConsumeDigits() {
    const std::size_t start = pos_;
    while (!AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    // False means the cursor did not move, so the caller's error names the offending byte.
    return pos_ > start;
  }

  core::Error ParseNumber(std::string& out) {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (AtEnd()) return UnexpectedEnd();
    // A leading zero stands alone. In 01 the number ends after 0, and the enclosing array, object
    // or Parse then rejects the 1.
    if (text_[pos_] == '0') {
      ++pos_;
    } else if (!ConsumeDigits()) {
      return InvalidChar("in numeric literal");
    }
    if (!AtEnd() && text_[pos_] == '.') {
      ++pos_;
      if (AtEnd()) return UnexpectedEnd();
      if (!ConsumeDigits()) return InvalidChar("after decimal point in numeric literal");
    }
    if (!AtEnd() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (!AtEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (AtEnd()) return UnexpectedEnd();
      if (!ConsumeDigits()) return InvalidChar("in exponent of numeric literal");
    }
    // The literal is kept as written, so 1.50 stays 1.50 and no precision is lost here.
    out.assign(text_.substr(start, pos_ - start));
    return {};
  }

  // Reads four hex digits after "\u"; -1 when they are not hex.
  long ReadHex4() {
    // The caller must make sure four bytes remain, as there is no end check in the loop. On
    // failure the cursor rests on the bad digit, ready for InvalidChar.
    long value = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      const char c = text_[pos_];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  core::Error ParseString(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      if (AtEnd()) return UnexpectedEnd();
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return {};
      }
      // Raw control characters, including a line break, must be escaped inside a string.
      if (static_cast<unsigned char>(c) < 0x20) return InvalidChar("in string literal");
      if (c == '\\') {
        if (core::Error err = ParseEscape(out)) return err;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x80) {
        out += c;
        ++pos_;
        continue;
      }
      // Invalid UTF-8 becomes U+FFFD, as readers of our files expect valid text.
      const core::DecodedRune r = core::DecodeRune(text_, pos_);
      // Size 1 marks an undecodable byte. A genuine U+FFFD in the input takes three bytes and is
      // copied like other text.
      if (r.rune == core::kRuneError && r.size == 1) {
        core::AppendRune(out, core::kRuneError);
      } else {
        out.append(text_.substr(pos_, r.size));
      }
      pos_ += r.size;
    }
  }

  core::Error ParseEscape(std::string& out) {
    ++pos_;  // backslash
    if (AtEnd()) return UnexpectedEnd();
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return {};
      case '\\': out += '\\'; return {};
      case '/': out += '/'; return {};
      case 'b': out += '\b'; return {};
      case 'f': out += '\f'; return {};
      case 'n': out += '\n'; return {};
      case 'r': out += '\r'; return {};
      case 't': out += '\t'; return {};
      case 'u': break;
      default:
        // The cursor has already passed the letter; step back so that the error points at it.
        --pos_;
        return InvalidChar("in string escape code");
    }
    // The cursor is at most text_.size() here, so the unsigned subtraction cannot wrap.
    if (text_.size() - pos_ < 4) return UnexpectedEnd();
    long unit = ReadHex4();
    if (unit < 0) return InvalidChar("in \\u hexadecimal character escape");
    char32_t rune = static_cast<char32_t>(unit);
    if (rune >= 0xD800 && rune <= 0xDBFF) {
      // A high surrogate counts only with a low one right after it; alone it is U+FFFD.
      const std::size_t save = pos_;
      if (text_.size() - pos_ >= 6 && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
        pos_ += 2;
        const long low = ReadHex4();
        if (low >= 0xDC00 && low <= 0xDFFF) {
          rune = 0x10000 + ((rune - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        } else {
          // Rewind so that the second escape is parsed again by itself. It may be an ordinary
          // character, another high surrogate, or bad hex that then gets its own error.
          pos_ = save;
          rune = core::kRuneError;
        }
      } else {
        rune = core::kRuneError;
      }
    } else if (rune >= 0xDC00 && rune <= 0xDFFF) {
      rune = core::kRuneError;
    }
    core::AppendRune(out, rune);
    return {};
  }

  core::Error ParseArray(Value& out, int depth) {
    out.kind = Kind::kArray;
    ++pos_;
    SkipSpace();
    if (AtEnd()) return UnexpectedEnd();
    if (text_[pos_] == ']') {
      ++pos_;
      return {};
    }
    while (true) {
      SkipSpace();
      // The reference stays valid during the recursive call, which grows the item's own vectors
      // and not out.items.
      Value& item = out.items.emplace_back();
      if (core::Error err = ParseValue(item, depth, "looking for beginning of value")) return err;
      SkipSpace();
      if (AtEnd()) return UnexpectedEnd();
      if (text_[pos_] == ',') {
        // Going round again demands another value, so [1,] fails at the bracket.
        ++pos_;
        continue;
      }
      if (text_[pos_] == ']') {
        ++pos_;
        return {};
      }
      return InvalidChar("after array element");
    }
  }

  core::Error ParseObject(Value& out, int depth) {
    out.kind = Kind::kObject;
    ++pos_;
    SkipSpace();
    if (AtEnd()) return UnexpectedEnd();
    if (text_[pos_] == '}') {
      ++pos_;
      return {};
    }
    while (true) {
      SkipSpace();
      if (AtEnd()) return UnexpectedEnd();
      // This also rejects a trailing comma, since after one the loop expects a key and finds the
      // brace.
      if (text_[pos_] != '"') return InvalidChar("looking for beginning of object key string");
      // Members are appended without looking for an equal key, so duplicates are all kept in
      // document order.
      Member& member = out.members.emplace_back();
      if (core::Error err = ParseString(member.key)) return err;
      SkipSpace();
      if (AtEnd()) return UnexpectedEnd();
      if (text_[pos_] != ':') return InvalidChar("after object key");
      ++pos_;
      SkipSpace();
      if (core::Error err = ParseValue(member.value, depth, "looking for beginning of value")) {
        return err;
      }
      SkipSpace();
      if (AtEnd()) return UnexpectedEnd();
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        return {};
      }
      return InvalidChar("after object key:value pair");
    }
  }

  // Not owned: the text must outlive the parser. Keys and values are copied into strings, so the
  // finished tree does not refer to it.
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

core::Error MakeDecodeError(DecodeError detail, std::string message) {
  return core::Error::WithDetail(std::move(message), std::move(detail));
}

core::Result<ParsedValue> ParseFirst(std::string_view text) { return Parser(text).Run(); }

core::Result<Value> Parse(std::string_view text) {
  core::Result<ParsedValue> parsed = ParseFirst(text);
  if (!parsed) return parsed.error();
  // Continuing from the end of the first value keeps the reported offset relative to the whole
  // text.
  std::size_t pos = parsed->end;
  while (pos < text.size() && IsJsonSpace(text[pos])) ++pos;
  if (pos < text.size()) {
    return MakeDecodeError({.reason = DecodeError::Reason::kSyntax, .offset = pos},
                           fmt::format("invalid character {} after top-level value",
                                       DescribeChar(text[pos])));
  }
  // Moving hands over the whole tree without copying its nested vectors.
  return std::move(parsed->value);
}

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "bool";
    case Kind::kNumber: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  // Reached only if kind holds a number outside the enumerators.
  return "value";
}

}  // namespace tavelund::json
