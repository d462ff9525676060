// IP address literals and the ranges the outbound policy refuses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavelund::harness {

// An IPv4 or IPv6 address in its 16-byte form; IPv4 addresses are stored IPv4-mapped
// (::ffff:a.b.c.d), so "::ffff:127.0.0.1" and "127.0.0.1" are the same address.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};

  // The IPv4 address this one carries (plain or IPv4-mapped), if any.
  std::optional<std::array<std::uint8_t, 4>> To4() const;
  bool operator==(const IpAddress&) const = default;
};

// A dotted-decimal IPv4 literal ("192.168.0.1", no leading zeros) or an IPv6 literal
// ("fd00::1", "::ffff:10.0.0.1"; no zone, no brackets); nothing for any other text.
std::optional<IpAddress> ParseIP(std::string_view text);

// True for loopback, link-local unicast and link-local multicast addresses (IPv4 and IPv6),
// and inside 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 and fc00::/7. IPv4-mapped IPv6 forms are
// judged as the IPv4 address they carry. False for no address, 0.0.0.0 and 100.64.0.0/10.
bool IsPrivateOrLoopbackIP(const std::optional<IpAddress>& ip);

// The same for a literal; false when `text` is not an IP address.
bool IsPrivateOrLoopbackIP(std::string_view text);

}  // namespace tavelund::harness
