/*
 * Turns a starter text into a project file in two replacement passes, first the name and then the
 * slug. The extension of the path picks one escaping, which is applied to both values before they
 * go in, while the text around the placeholders is copied unchanged. Everything works on its
 * arguments alone, with no state kept between calls.
 */
#include "templates/placeholders.h"

#include <array>

#include <fmt/format.h>

#include "core/strings.h"

namespace tavelund::templates {

namespace {

constexpr std::string_view kNamePlaceholder = "{{PROJECT_NAME}}";
constexpr std::string_view kSlugPlaceholder = "{{PROJECT_SLUG}}";

enum class Escaping { kNone, kHtml, kQuotedString };

// Only a dot after the last slash starts an extension: in "dir.json/file" the dot is at 3 and the
// slash at 8, so the file gets no escaping. The extension is lowercased first, so "Page.HTM"
// counts as HTML.
Escaping EscapingFor(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return Escaping::kNone;
  }
  const std::string ext = core::ToLowerAscii(path.substr(dot));
  if (ext == ".html" || ext == ".htm") return Escaping::kHtml;
  constexpr std::array<std::string_view, 9> kQuoted = {".json", ".js",  ".mjs", ".cjs", ".jsx",
                                                       ".ts",   ".tsx", ".mts", ".go"};
  for (std::string_view quoted : kQuoted) {
    if (ext == quoted) return Escaping::kQuotedString;
  }
  return Escaping::kNone;
}

// Works in one pass over the input, so the ampersand of an escape is never escaped again: "<"
// gives "&lt;", not "&amp;lt;".
std::string EscapeHtml(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Escapes that mean the same in JSON, JavaScript and Go double-quoted strings.
std::string EscapeQuoted(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Where char is signed, the bytes of UTF-8 text are negative and would pass the
    // control-character test below.
    const auto c = static_cast<unsigned char>(value[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else if (c == 0xE2 && i + 2 < value.size() && value[i + 1] == '\x80' &&
                   (value[i + 2] == '\xA8' || value[i + 2] == '\xA9')) {
          // U+2028 and U+2029 end a string literal in older JavaScript engines.
          out += value[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          // The separator takes three bytes; this skips two and the loop's own step the third.
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string Escape(Escaping escaping, std::string_view value) {
  switch (escaping) {
    case Escaping::kHtml: return EscapeHtml(value);
    case Escaping::kQuotedString: return EscapeQuoted(value);
    case Escaping::kNone: break;
  }
  return std::string(value);
}

// The search goes on after each match in the source text, so a placeholder inside `to` is not
// expanded in the same pass. `from` must not be empty, or the position would never advance.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t found; (found = text.find(from, pos)) != std::string_view::npos;
       pos = found + from.size()) {
    out.append(text.substr(pos, found - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string FillPlaceholders(std::string_view path, std::string_view text, std::string_view name,
                             std::string_view slug) {
  const Escaping escaping = EscapingFor(path);
  // Neither escaping changes braces, letters or underscores, so a slug placeholder inside the name
  // survives for the second pass. The reverse does not hold: a name placeholder inside the slug
  // stays as written.
  const std::string named = ReplaceAll(text, kNamePlaceholder, Escape(escaping, name));
  return ReplaceAll(named, kSlugPlaceholder, Escape(escaping, slug));
}

}  // namespace tavelund::templates
