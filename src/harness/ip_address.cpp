/*
 * Turns IP literals into one 16-byte form and tests that form against private and local ranges.
 * ParseIP tries the dotted IPv4 reading first and stores a match as ::ffff:a.b.c.d, then falls
 * back to the IPv6 reading. The range check asks To4 first, so both spellings of an IPv4 address
 * meet the same IPv4 rules, and the IPv6 masks see just what is left. Nothing here resolves names
 * or keeps state.
 */
#include "harness/ip_address.h"

#include <vector>

namespace tavelund::harness {

namespace {

// Must consume the whole text, so a trailing blank or a fifth part fails the length check at the
// end.
std::optional<std::array<std::uint8_t, 4>> ParseIPv4(std::string_view text) {
  std::array<std::uint8_t, 4> out{};
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    unsigned value = 0;
    // Stopping after three digits keeps value at 999 or less, so it cannot overflow. A fourth
    // digit is left in place and fails as a missing dot or as leftover text.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    // Leading zeros are refused: some readers take them as octal.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    out[part] = static_cast<std::uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

// Returns -1 for a character that is not a hex digit; the group scan uses that to find where a
// group ends.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Groups are packed from byte 0 as they are read, and ellipsis remembers the byte where "::"
// stood. The gap is opened only after the scan, when its size is known.
std::optional<IpAddress> ParseIPv6(std::string_view text) {
  IpAddress ip;
  int ellipsis = -1;  // byte index where "::" stands
  std::size_t filled = 0;
  std::size_t pos = 0;
  if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
    ellipsis = 0;
    pos = 2;
    if (pos == text.size()) return ip;
  }
  while (filled < 16) {
    // A group of up to four hex digits, or a trailing dotted IPv4 address.
    std::size_t end = pos;
    unsigned value = 0;
    while (end < text.size() && HexValue(text[end]) >= 0 && end - pos < 4) {
      value = value * 16 + static_cast<unsigned>(HexValue(text[end]));
      ++end;
    }
    if (end == pos) return std::nullopt;
    if (end < text.size() && text[end] == '.') {
      // Without "::", a dotted tail has to follow exactly six groups (12 bytes) to end at byte 16.
      if (ellipsis < 0 && filled != 12) return std::nullopt;
      if (filled + 4 > 16) return std::nullopt;
      auto v4 = ParseIPv4(text.substr(pos));
      if (!v4) return std::nullopt;
      for (int i = 0; i < 4; ++i) ip.bytes[filled++] = (*v4)[i];
      pos = text.size();
      break;
    }
    if (end < text.size() && HexValue(text[end]) >= 0) return std::nullopt;  // five hex digits
    ip.bytes[filled++] = static_cast<std::uint8_t>(value >> 8);
    ip.bytes[filled++] = static_cast<std::uint8_t>(value);
    pos = end;
    if (pos == text.size()) break;
    if (text[pos] != ':') return std::nullopt;
    ++pos;
    if (pos < text.size() && text[pos] == ':') {
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = static_cast<int>(filled);
      ++pos;
      if (pos == text.size()) break;
    } else if (pos == text.size()) {
      return std::nullopt;  // trailing single colon
    }
  }
  // Text left over after 16 bytes, such as a ninth group, ends here.
  if (pos != text.size()) return std::nullopt;
  if (filled < 16) {
    if (ellipsis < 0) return std::nullopt;
    // Slide the groups after "::" to the end and zero the gap.
    const std::size_t tail = filled - static_cast<std::size_t>(ellipsis);
    const std::size_t gap = 16 - filled;
    // Copies from the last byte backwards, because source and target can overlap. For "1::2",
    // filled is 4, ellipsis 2, tail 2 and gap 12: bytes 2 and 3 move to 14 and 15, then bytes 2 to
    // 13 are zeroed.
    for (std::size_t i = 0; i < tail; ++i) {
      ip.bytes[15 - i] = ip.bytes[static_cast<std::size_t>(ellipsis) + tail - 1 - i];
    }
    for (std::size_t i = 0; i < gap; ++i) ip.bytes[static_cast<std::size_t>(ellipsis) + i] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  return ip;
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> IpAddress::To4() const {
  for (int i = 0; i < 10; ++i) {
    if (bytes[i] != 0) return std::nullopt;
  }
  if (bytes[10] != 0xff || bytes[11] != 0xff) return std::nullopt;
  return std::array<std::uint8_t, 4>{bytes[12], bytes[13], bytes[14], bytes[15]};
}

std::optional<IpAddress> ParseIP(std::string_view text) {
  if (auto v4 = ParseIPv4(text)) {
    IpAddress ip;
    ip.bytes[10] = ip.bytes[11] = 0xff;
    for (int i = 0; i < 4; ++i) ip.bytes[12 + i] = (*v4)[i];
    return ip;
  }
  // A shortcut: ParseIPv6 would also refuse text without a colon.
  if (text.find(':') == std::string_view::npos) return std::nullopt;
  return ParseIPv6(text);
}

bool IsPrivateOrLoopbackIP(const std::optional<IpAddress>& ip) {
  if (!ip) return false;
  if (auto v4 = ip->To4()) {
    const auto& a = *v4;
    // The mask 0xf0 keeps the top four bits of the second byte, so 172.16 to 172.31 match and
    // 172.32 does not.
    return a[0] == 127 ||                              // loopback
           (a[0] == 169 && a[1] == 254) ||             // link-local unicast
           (a[0] == 224 && a[1] == 0 && a[2] == 0) ||  // link-local multicast
           a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168);
  }
  const auto& b = ip->bytes;
  bool loopback = b[15] == 1;
  for (int i = 0; i < 15 && loopback; ++i) loopback = b[i] == 0;
  // The mask 0xc0 accepts second bytes 0x80 to 0xbf, so febf:: matches and fec0:: does not. For
  // multicast only the low four bits, the scope, are compared, so ff12:: counts as ff02:: does.
  return loopback || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) ||  // fe80::/10
         (b[0] == 0xff && (b[1] & 0x0f) == 0x02) ||              // link-local multicast
         (b[0] & 0xfe) == 0xfc;                                  // fc00::/7
}

bool IsPrivateOrLoopbackIP(std::string_view text) { return IsPrivateOrLoopbackIP(ParseIP(text)); }

}  // namespace tavelund::harness
