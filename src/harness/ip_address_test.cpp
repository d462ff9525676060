/*
 * Checks the literal parser and the range test through their public functions, with tables of
 * texts placed mostly at the edges of the grammar and of each range. The expectations do not stop
 * at the first failure, and each table check prints the text that failed.
 */
#include "harness/ip_address.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelund::harness {
namespace {

// The lists pair near misses: "1:2:3:4:5:6:7::" passes because "::" stands for one group, while
// "1:2:3:4:5:6:7:8::" fails because nothing is left for it to replace.
TEST(IpAddressTest, ParsesLiteralsAndRefusesTheRest) {
  const std::string valid[] = {"0.0.0.0",
                               "255.255.255.255",
                               "::",
                               "::1",
                               "1::",
                               "fe80::1",
                               "1:2:3:4:5:6:7:8",
                               "1:2:3:4:5:6:7::",
                               "::ffff:1.2.3.4",
                               "64:ff9b::1.2.3.4",
                               "FD00::ABCD"};
  for (const std::string& text : valid) EXPECT_TRUE(ParseIP(text).has_value()) << text;
  const std::string invalid[] = {"",
                                 "1.2.3",
                                 "1.2.3.4.5",
                                 "256.1.1.1",
                                 "01.2.3.4",
                                 "1.2.3.4 ",
                                 ":",
                                 ":::",
                                 "1:2",
                                 "1::2::3",
                                 "12345::",
                                 "1:2:3:4:5:6:7:8:9",
                                 "::1.2.3",
                                 "1:2:3:4:5:6:7:8::",
                                 "fe80::1%eth0",
                                 "[::1]",
                                 "1.2.3.4::",
                                 "example.com",
                                 "g::1"};
  for (const std::string& text : invalid) EXPECT_FALSE(ParseIP(text).has_value()) << text;
  // The groups 7f00 and 1 are the bytes 127, 0, 0, 1, so equality holds only if both forms are
  // stored alike.
  EXPECT_EQ(ParseIP("::ffff:7f00:1"), ParseIP("127.0.0.1"));
}

TEST(IpAddressTest, PrivateAndLoopbackRanges) {
  struct Case {
    std::string ip;
    bool private_or_loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"172.15.255.255", false},
      {"192.168.0.1", true},
      {"192.169.0.1", false},
      {"169.254.1.1", true},
      {"224.0.0.251", true},
      {"224.0.1.1", false},
      {"0.0.0.0", false},
      {"100.64.0.1", false},
      {"8.8.8.8", false},
      {"::1", true},
      {"::", false},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", false},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"fe00::1", false},
      {"ff02::fb", true},
      {"ff05::2", false},
      {"2001:db8::1", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"::ffff:a9fe:101", true},
      {"not an ip", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPrivateOrLoopbackIP(c.ip), c.private_or_loopback) << c.ip;
  }
  // The typed empty optional calls the overload for parsed addresses directly, without going
  // through ParseIP.
  EXPECT_FALSE(IsPrivateOrLoopbackIP(std::optional<IpAddress>()));
}

}  // namespace
}  // namespace tavelund::harness
