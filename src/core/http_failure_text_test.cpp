/*
 * Feeds ExplainHttpFailure errors of two origins: ones built by hand around each sentinel, and a
 * real one from a curl client whose connection is refused on loopback. Both tests look for a piece
 * of the Korean sentence and for the absence of the address.
 */
#include "core/http_failure_text.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context.h"
#include "core/http_client.h"
#include "core/unique_fd.h"

namespace tavelund::core {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ExplainHttpFailureTest, TellsEachFailureInKoreanWithoutTheAddressAndKeepsItsIdentity) {
  // The raw literal includes the double quotes, so the wrapped message carries a quoted address,
  // which the Korean text must not repeat.
  const std::string url = R"("https://relay.example/api?token=x")";
  const struct {
    Error cause;
    std::string text;
  } cases[] = {
      {ErrCanceled, "요청을 취소했습니다"},
      {Errorf("{} (Client.Timeout exceeded)", ErrDeadlineExceeded), "서버가 제한 시간 안에 답하지 않았습니다"},
      {ErrHttpBodyTooLarge, "서버의 응답이 너무 커서 읽지 않았습니다"},
      {ErrHttpTooManyRedirects, "너무 여러 번 넘겨"},
  };
  for (const auto& c : cases) {
    const Error sent = Errorf("Post {}: {}", url, c.cause);
    const Error told = ExplainHttpFailure(sent);
    EXPECT_THAT(told.message(), HasSubstr(c.text));
    EXPECT_THAT(told.message(), Not(HasSubstr("relay.example")));
    // Identity has to survive two wrappings, the Errorf above and the one inside
    // ExplainHttpFailure.
    EXPECT_TRUE(Is(told, c.cause));
  }
  // A failure already told in Korean stays as it is.
  const Error refused = Error::New("허용되지 않은 주소입니다");
  EXPECT_EQ(ExplainHttpFailure(refused).message(), refused.message());
}

TEST(ExplainHttpFailureTest, CurlsOwnFailureIsToldByItsKind) {
  // A loopback port nobody listens on: bound, never listened to, so connecting is refused.
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(fd.valid());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  // The bind asked for port 0, which lets the kernel choose a free port; getsockname reads the
  // choice back for the URL.
  ASSERT_EQ(::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

  // The socket stays open during the request, so no other process can take the port and start
  // answering on it.
  Result<HttpResponse> reply = NewCurlHttpClient()->Do(Context::Background(), {.url = url});
  ASSERT_FALSE(reply);
  ASSERT_NE(As<HttpTransportFailure>(reply.error()), nullptr);
  const Error told = ExplainHttpFailure(reply.error());
  EXPECT_THAT(told.message(), HasSubstr("서버에 연결하지 못했습니다"));
  EXPECT_THAT(told.message(), Not(HasSubstr("127.0.0.1")));
}

}  // namespace
}  // namespace tavelund::core
