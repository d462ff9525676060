// A real preview server over raw loopback sockets, so that targets no HTTP client would send
// (a raw "#", encoded dots, a foreign Host) reach it as written.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/unique_fd.h"
#include "preview/server_table.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::preview {
namespace {

namespace fs = std::filesystem;
using test_support::TestHome;
using test_support::WriteText;
using ::testing::HasSubstr;
using ::testing::Not;

// Stays at status 0 with empty strings when connecting or sending fails or the answer has no
// complete head, so a check for a real status then fails.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

int PortOf(const std::string& url) {
  return std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
}

// Sends `request` as written and reads the answer until the server closes (Connection: close).
Reply Exchange(int port, const std::string& request) {
  core::UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // A guard against a server that never answers (a FIFO read would hang): the test fails
  // instead of stalling.
  timeval timeout{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port))};
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  // MSG_NOSIGNAL turns a connection already closed by the server into an error return; without it
  // SIGPIPE could end the whole test process.
  if (::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return {};
  std::string raw;
  char buf[65536];
  // Reading ends at 0 when the server closes and at -1 on an error or the timeout; whatever
  // arrived before that is still parsed.
  ssize_t n = 0;
  while ((n = ::recv(sock.get(), buf, sizeof buf, 0)) > 0) raw.append(buf, static_cast<size_t>(n));
  Reply reply;
  const std::size_t end = raw.find("\r\n\r\n");
  // Twelve characters are the least that hold a status: in "HTTP/1.1 200" the code starts at
  // offset 9 and is three digits long.
  if (raw.size() < 12 || end == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  // The cut falls before the blank line, so the last header has no line break left; an expectation
  // ending in \r\n matches only a header that another one follows.
  reply.head = raw.substr(0, end);
  reply.body = raw.substr(end + 4);
  return reply;
}

// Gives each test its own ServerTable and a running server over a small project holding visible
// files, dot-named entries, links of several kinds and a FIFO.
class PreviewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = TestHome() / "project";
    WriteText(root_ / "index.html", "<h1>source</h1>");
    WriteText(root_ / ".env", "SECRET=1");
    WriteText(root_ / ".git" / "config", "[core]");
    WriteText(root_ / "sub" / "<b>&.txt", "x");
    WriteText(root_ / "sub" / ".hidden", "h");
    WriteText(root_ / "sub" / "inner" / "a.css", "b{}");
    WriteText(TestHome() / "outside.txt", "outside");
    // This link has an absolute target outside the project. The three below are relative to the
    // root: two reach dot-named entries and must stay hidden, while style.css reaches a visible
    // file and must be served.
    fs::create_symlink(TestHome() / "outside.txt", root_ / "out.txt");
    fs::create_symlink(".env", root_ / "env.txt");
    fs::create_symlink(".git", root_ / "gitdir");
    fs::create_symlink("sub/inner/a.css", root_ / "style.css");
    // Nothing ever writes to this FIFO, so a server that opened it for blocking reads would wait;
    // its .html name makes it look like a page.
    ASSERT_EQ(::mkfifo((root_ / "pipe.html").c_str(), 0600), 0);
    auto url = table_.GetOrStartServer(root_.string());
    // A fatal failure in SetUp also skips the test body, so no test runs with port_ still 0.
    ASSERT_TRUE(url) << url.error().message();
    url_ = *url;
    port_ = PortOf(url_);
  }

  Reply Get(const std::string& target, const std::string& method = "GET",
            const std::string& host = "") {
    const std::string h = host.empty() ? "127.0.0.1:" + std::to_string(port_) : host;
    return Exchange(port_, method + " " + target + " HTTP/1.1\r\nHost: " + h +
                               "\r\nConnection: close\r\n\r\n");
  }

  fs::path root_;
  ServerTable table_;
  std::string url_;
  int port_ = 0;
};

TEST_F(PreviewServerTest, HostileTargetsNeverReachHiddenOrOutsideFiles) {
  struct Case {
    std::string target;
    int status;
  };
  // Targets that are malformed expect 400: an encoded slash as in "/..%2f", or a raw "#". Those
  // that parse but are hidden, lead outside, are missing or name a FIFO all expect 404.
  // "/index.html/" is 404 as well, because a regular file is asked for as a folder.
  const Case cases[] = {
      {"/.env", 404},          {"/.env/.", 404},        {"/%2e%2e/", 404},
      {"/%2e%2e/outside.txt", 404}, {"/..%2f", 400},    {"/..%2foutside.txt", 400},
      {"/index.html#/../.env", 400}, {"/.git/config", 404}, {"/out.txt", 404},
      {"/env.txt", 404},       {"/gitdir/config", 404}, {"/gitdir/", 404},
      {"/pipe.html", 404},     {"/sub/.hidden", 404},   {"/missing.html", 404},
      {"/index.html/", 404},
  };
  for (const Case& c : cases) {
    const Reply reply = Get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    // These three strings are the contents SetUp wrote to the protected files, so a leak is caught
    // even under an expected status.
    EXPECT_THAT(reply.body, Not(HasSubstr("SECRET"))) << c.target;
    EXPECT_THAT(reply.body, Not(HasSubstr("outside"))) << c.target;
    EXPECT_THAT(reply.body, Not(HasSubstr("[core]"))) << c.target;
  }
  // A link that stays inside the project and out of dot-folders is followed.
  EXPECT_EQ(Get("/style.css").body, "b{}");
}

TEST_F(PreviewServerTest, ForeignHostIsRefusedAndOwnNamesServe) {
  EXPECT_EQ(Get("/", "GET", "evil.example").status, 403);
  // The right port does not excuse a foreign name, and the next case has the right name with the
  // wrong port: both parts must match.
  EXPECT_EQ(Get("/", "GET", "evil.example:" + std::to_string(port_)).status, 403);
  EXPECT_EQ(Get("/", "GET", "127.0.0.1:1").status, 403);
  EXPECT_EQ(Get("/", "GET", "localhost:" + std::to_string(port_)).body, "<h1>source</h1>");
  const Reply no_host =
      Exchange(port_, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(no_host.status, 403);
  // The Host is valid here, so the refusal comes from the method check that follows the Host
  // check.
  EXPECT_EQ(Get("/", "POST").status, 405);
}

TEST_F(PreviewServerTest, HeadersAllowOnlyTheOwnOriginAndForbidCaching) {
  const Reply reply = Get("/");
  EXPECT_EQ(reply.status, 200);
  EXPECT_THAT(reply.head, HasSubstr("Access-Control-Allow-Origin: http://127.0.0.1:" +
                                    std::to_string(port_) + "\r\n"));
  EXPECT_THAT(reply.head, HasSubstr("Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"));
  EXPECT_THAT(reply.head, HasSubstr("Cache-Control: no-cache, no-store, must-revalidate\r\n"));
  EXPECT_THAT(reply.head, HasSubstr("Pragma: no-cache\r\n"));
  EXPECT_THAT(reply.head, HasSubstr("Expires: 0\r\n"));
  EXPECT_THAT(reply.head, HasSubstr("Cross-Origin-Resource-Policy: same-origin\r\n"));
  EXPECT_THAT(reply.head, HasSubstr("Content-Type: text/html; charset=utf-8\r\n"));

  // OPTIONS is answered before the target is parsed, so a hidden path, a missing one and "*" all
  // get the same 200.
  for (const std::string target : {"/", "/.env", "/nowhere/at/all", "*"}) {
    const Reply options = Get(target, "OPTIONS");
    EXPECT_EQ(options.status, 200) << target;
    EXPECT_EQ(options.body, "") << target;
    EXPECT_THAT(options.head, HasSubstr("Access-Control-Allow-Methods: GET, HEAD, OPTIONS"));
  }
  const Reply head = Get("/index.html", "HEAD");
  EXPECT_EQ(head.status, 200);
  // The length is that of the body a GET would send: "<h1>source</h1>" has 15 characters, though
  // none of them are sent.
  EXPECT_THAT(head.head, HasSubstr("Content-Length: 15\r\n"));
  EXPECT_EQ(head.body, "");
}

TEST_F(PreviewServerTest, FoldersRedirectThenServeIndexOrAnEscapedListing) {
  // The redirect matters for relative links: from "/sub" the listing's "inner/" would resolve to
  // "/inner/", from "/sub/" it resolves to "/sub/inner/".
  const Reply redirect = Get("/sub");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_THAT(redirect.head, HasSubstr("Location: /sub/\r\n"));
  const Reply listing = Get("/sub/");
  EXPECT_EQ(listing.status, 200);
  EXPECT_THAT(listing.body, HasSubstr("&lt;b&gt;&amp;.txt"));
  EXPECT_THAT(listing.body, HasSubstr("href=\"inner/\""));
  EXPECT_THAT(listing.body, Not(HasSubstr("<b>")));
  EXPECT_THAT(listing.body, Not(HasSubstr("hidden")));
  const Reply root_listing = Get("/sub/inner/");
  EXPECT_THAT(root_listing.body, HasSubstr("a.css"));
  EXPECT_EQ(Get("/sub/inner/a.css").body, "b{}");
}

TEST_F(PreviewServerTest, DistIsChosenPerRequestOnceItHasAnIndex) {
  fs::create_directories(root_ / "dist");
  WriteText(root_ / "dist" / "app.js", "built");
  // A dist without index.html: the project's own files.
  EXPECT_EQ(Get("/").body, "<h1>source</h1>");
  // index.html as a folder does not count either.
  fs::create_directories(root_ / "dist" / "index.html");
  EXPECT_EQ(Get("/").body, "<h1>source</h1>");
  // The folder has to go before a regular file can take its name.
  fs::remove(root_ / "dist" / "index.html");

  WriteText(root_ / "dist" / "index.html", "<h1>built</h1>");
  auto again = table_.GetOrStartServer(root_.string());
  ASSERT_TRUE(again);
  // The unchanged URL shows that the same server is still in use, so the new page below comes from
  // the choice made per request and not from a restart.
  EXPECT_EQ(*again, url_);
  EXPECT_EQ(Get("/").body, "<h1>built</h1>");
  EXPECT_EQ(Get("/app.js").body, "built");
  // dist's files only: the project's own are no longer reachable, nor is dist by its name.
  EXPECT_EQ(Get("/sub/inner/a.css").status, 404);
}

TEST(ServerTableTest, OneServerPerRootWithTheLoopbackUrl) {
  ServerTable table;
  const fs::path a = TestHome() / "a";
  fs::create_directories(a);
  auto first = table.GetOrStartServer(a.string());
  ASSERT_TRUE(first);
  EXPECT_THAT(*first, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/"));
  // "a/." is another spelling of the same folder and must find the existing entry instead of
  // starting a second server.
  EXPECT_EQ(*table.GetOrStartServer((a / "." ).string()), *first);
  // Folder "b" is not created in this test, yet a URL is expected: a server can start before its
  // root exists.
  auto other = table.GetOrStartServer((TestHome() / "b").string());
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *first);
  EXPECT_FALSE(table.GetOrStartServer(""));
}

}  // namespace
}  // namespace tavelund::preview
