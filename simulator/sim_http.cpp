/*
 * Reads fields out of requests, builds the common kinds of answer, and converts text for URLs,
 * forms and HTML. The request accessors return an empty string for something absent, so callers
 * cannot tell a missing value from an empty one. ParseQuery turns a raw query into decoded fields
 * that the accessors then search, while FormEncode does the reverse for addresses being built.
 */
#include "simulator/sim_http.h"

#include "core/json.h"
#include "core/json_writer.h"
#include "market/relay_error_body.h"
#include "core/strings.h"

namespace tavelund::sim {

namespace {

// Compares names exactly, so header names must be given in lower case. With repeated names the
// earliest wins.
std::string First(const Fields& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return {};
}

// Returns -1 for a character that is no hexadecimal digit; PercentDecode depends on that to spot a
// broken escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string SimRequest::Query(std::string_view name) const { return First(query, name); }
std::string SimRequest::Header(std::string_view name) const { return First(headers, name); }

std::string SimRequest::Cookie(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key != "cookie") continue;
    // Walks the pairs between semicolons. In "a=1; tv_session=abc" the second pair starts with a
    // blank, which the trim removes before the name is compared.
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      std::string_view pair = core::TrimSpace(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      const std::size_t eq = pair.find('=');
      // Splits at the first '=', so a value may itself contain '='. A pair without one is skipped.
      if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
        return std::string(pair.substr(eq + 1));
      }
    }
  }
  return {};
}

std::string SimRequest::BearerToken() const {
  const std::string header = Header("authorization");
  const std::string_view value = core::TrimSpace(header);
  // The scheme matches in any letter case. A header of just "Bearer " is trimmed to six characters
  // and fails the length test, which also guards the substr calls.
  if (value.size() < 7 || core::ToLowerAscii(value.substr(0, 7)) != "bearer ") return {};
  return std::string(core::TrimSpace(value.substr(7)));
}

SimResponse JsonResponse(int status, std::string body) {
  return {.status = status,
          .headers = {{"Content-Type", "application/json; charset=utf-8"}},
          .body = std::move(body)};
}

SimResponse HtmlResponse(int status, std::string body) {
  return {.status = status,
          .headers = {{"Content-Type", "text/html; charset=utf-8"}},
          .body = std::move(body)};
}

SimResponse RedirectResponse(std::string location) {
  return {.status = 302, .headers = {{"Location", std::move(location)}}, .body = {}};
}

SimResponse ErrorResponse(int status, std::string_view code, std::string_view message) {
  return JsonResponse(status, json::Write(market::NewRelayErrorBody(code, message)));
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". An incomplete or invalid escape
// such as "%4" or "%zz" stays as it is instead of failing.
std::string PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For example, "%EA" gives 14 * 16 + 10 = 234, one byte of a UTF-8 sequence.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Works byte by byte, so a Hangul syllable in UTF-8 becomes three %XX groups. The unsigned
    // value keeps the digit index within 0 to 15.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '_' || u == '.' || u == '~') {
      out.push_back(c);
    } else if (u == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  return out;
}

// Splits at '&' and '=' before decoding, so an encoded "%26" or "%3D" stays inside its value.
// Empty pieces are dropped and a name without '=' gets an empty value: "a=1&&b" gives a with "1"
// and b with "".
Fields ParseQuery(std::string_view query) {
  Fields fields;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    fields.emplace_back(PercentDecode(pair.substr(0, eq), true),
                        eq == std::string_view::npos ? std::string{}
                                                     : PercentDecode(pair.substr(eq + 1), true));
  }
  return fields;
}

// Each input character is looked at once, so the '&' of an entity written here is not escaped
// again. Both kinds of quote are covered, so the result fits attributes quoted either way.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace tavelund::sim
