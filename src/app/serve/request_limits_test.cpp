#include "app/serve/request_limits.h"

#include <gtest/gtest.h>

namespace tavelund::app::serve {
namespace {

TEST(CheckRequestHeadTest, RoutesAndRefusalsInOrder) {
  struct Case {
    RequestHead head;
    int status;
    Route route = Route::kAsset;
  };
  const Case cases[] = {
      {{.method = "GET", .target = "/"}, 0, Route::kAsset},
      {{.method = "HEAD", .target = "/assets/index.js?v=1"}, 0, Route::kAsset},
      {{.method = "GET", .target = "/", .content_length = 0}, 0, Route::kAsset},
      {{.method = "POST", .target = "/__bridge/call", .content_length = 40}, 0, Route::kBridgeCall},
      {{.method = "POST", .target = "/__bridge/call?x=1", .chunked = true}, 0, Route::kBridgeCall},
      {{.method = "POST", .target = "/__bridge/call", .content_length = kMaxBodyBytes}, 0,
       Route::kBridgeCall},
      // Header count first, whatever else is wrong.
      {{.method = "PUT", .target = "/__bridge/x", .field_count = kMaxHeaderFields + 1}, 431},
      {{.method = "GET", .target = "/", .field_count = kMaxHeaderFields}, 0},
      // Methods per route.
      {{.method = "POST", .target = "/"}, 405},
      {{.method = "OPTIONS", .target = "/__bridge/call"}, 405},
      {{.method = "GET", .target = "/__bridge/call"}, 405},
      {{.method = "get", .target = "/"}, 405},
      // Only the call path lives under the bridge prefix (the old per-method paths included).
      {{.method = "POST", .target = "/__bridge/InvokeModule"}, 404},
      {{.method = "POST", .target = "/__bridge/call/more"}, 404},
      // Declared bodies over the route's limit, before a byte of them is read.
      {{.method = "POST", .target = "/__bridge/call", .content_length = kMaxBodyBytes + 1}, 413},
      {{.method = "GET", .target = "/", .content_length = 1}, 413},
  };
  for (const Case& c : cases) {
    const HeadDecision decision = CheckRequestHead(c.head);
    EXPECT_EQ(decision.status, c.status) << c.head.method << " " << c.head.target;
    if (c.status == 0) {
      EXPECT_EQ(decision.route, c.route) << c.head.target;
    } else {
      EXPECT_FALSE(decision.reason.empty());
    }
  }
}

TEST(CheckRequestHeadTest, BodyLimitsFollowTheRoute) {
  // The limit also bounds chunked bodies, whose length nobody declares.
  EXPECT_EQ(CheckRequestHead({.method = "POST", .target = "/__bridge/call", .chunked = true})
                .body_limit,
            kMaxBodyBytes);
  EXPECT_EQ(CheckRequestHead({.method = "GET", .target = "/", .chunked = true}).body_limit, 0u);
}

TEST(TargetPathTest, DropsQueryAndFragment) {
  EXPECT_EQ(TargetPath("/a/b?c=d#e"), "/a/b");
  EXPECT_EQ(TargetPath("/a#b?c"), "/a");
  EXPECT_EQ(TargetPath("/"), "/");
  EXPECT_EQ(TargetPath(""), "");
}

}  // namespace
}  // namespace tavelund::app::serve
