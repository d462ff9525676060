/*
 * Builds header lists by hand and compares the verdict GuardRequest returns for them against
 * kServer's port and token. A case that expects a token or Origin verdict keeps the earlier
 * headers valid, because the guard stops at its first failed check. One test breaks two headers at
 * once to pin that order, and the last one fixes the refusal texts.
 */
#include "app/serve/request_guard.h"

#include <gtest/gtest.h>

namespace tavelund::app::serve {
namespace {

constexpr std::string_view kToken =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const ServerIdentity kServer{.port = 43210, .token = kToken};

// The lists hold views, so the strings behind them must outlive the GuardRequest call. Leaving out
// origin stands for a request with no Origin header at all.
RequestFacts Bridge(std::vector<std::string_view> host, std::vector<std::string_view> token,
                    std::vector<std::string_view> origin = {}) {
  return {.host = std::move(host),
          .origin = std::move(origin),
          .token = std::move(token),
          .bridge = true};
}

RequestFacts Page(std::vector<std::string_view> host) { return {.host = std::move(host)}; }

TEST(RequestGuardTest, PagesNeedOnlyTheServersOwnHost) {
  EXPECT_EQ(GuardRequest(Page({"127.0.0.1:43210"}), kServer), Verdict::kAllow);
  EXPECT_EQ(GuardRequest(Page({"localhost:43210"}), kServer), Verdict::kAllow);
}

TEST(RequestGuardTest, ForeignMissingOrRepeatedHostIsRefused) {
  for (std::string_view host :
       {"evil.example", "evil.example:43210", "127.0.0.1", "localhost", "127.0.0.1:43211",
        "127.0.0.1:432100", "LOCALHOST:43210", "[::1]:43210", "127.0.0.1:43210.evil.example",
        " 127.0.0.1:43210", ""}) {
    EXPECT_EQ(GuardRequest(Page({host}), kServer), Verdict::kBadHost) << host;
    // A correct token must not make up for a bad Host.
    EXPECT_EQ(GuardRequest(Bridge({host}, {kToken}), kServer), Verdict::kBadHost) << host;
  }
  EXPECT_EQ(GuardRequest(Page({}), kServer), Verdict::kBadHost);
  EXPECT_EQ(GuardRequest(Page({"127.0.0.1:43210", "evil.example"}), kServer), Verdict::kBadHost);
}

TEST(RequestGuardTest, BridgeNeedsExactlyTheLaunchToken) {
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {kToken}), kServer), Verdict::kAllow);
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {}), kServer), Verdict::kBadToken);
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {""}), kServer), Verdict::kBadToken);
  std::string wrong(kToken);
  // kToken ends in 'f', so this copy has the same 64 characters except the last; a comparison that
  // stops early would accept it.
  wrong.back() = '0';
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {wrong}), kServer), Verdict::kBadToken);
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {kToken.substr(1)}), kServer),
            Verdict::kBadToken);
  // Both copies are right, yet the repetition alone is refused.
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {kToken, kToken}), kServer),
            Verdict::kBadToken);
}

TEST(RequestGuardTest, AServerWithoutATokenRefusesEveryBridgeCall) {
  const ServerIdentity no_token{.port = 43210, .token = ""};
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {""}), no_token), Verdict::kBadToken);
}

TEST(RequestGuardTest, BridgeOriginWhenPresentMustBeTheServersOwn) {
  EXPECT_EQ(
      GuardRequest(Bridge({"127.0.0.1:43210"}, {kToken}, {"http://127.0.0.1:43210"}), kServer),
      Verdict::kAllow);
  EXPECT_EQ(
      GuardRequest(Bridge({"localhost:43210"}, {kToken}, {"http://localhost:43210"}), kServer),
      Verdict::kAllow);
  for (std::string_view origin : {"http://evil.example", "https://127.0.0.1:43210", "null",
                                  "http://localhost:43210", "http://127.0.0.1:43211", ""}) {
    EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {kToken}, {origin}), kServer),
              Verdict::kBadOrigin)
        << origin;
  }
  // A matching first Origin does not excuse a second one.
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {kToken},
                                {"http://127.0.0.1:43210", "http://evil.example"}),
                         kServer),
            Verdict::kBadOrigin);
}

TEST(RequestGuardTest, TokenIsCheckedBeforeOrigin) {
  EXPECT_EQ(GuardRequest(Bridge({"127.0.0.1:43210"}, {"x"}, {"http://evil.example"}), kServer),
            Verdict::kBadToken);
}

TEST(RequestGuardTest, VerdictTextsNeverEcho) {
  EXPECT_EQ(VerdictText(Verdict::kBadHost), "foreign or missing Host");
  EXPECT_EQ(VerdictText(Verdict::kBadToken), "missing or wrong token");
  EXPECT_EQ(VerdictText(Verdict::kBadOrigin), "foreign Origin");
}

}  // namespace
}  // namespace tavelund::app::serve
