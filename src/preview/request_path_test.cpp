/*
 * Runs ParseRequestPath over a table of targets and ContentTypeFor over sample names. Each row
 * holds a target and the status expected for it, and for accepted targets also the path and the
 * trailing-slash flag. A new rule of the parser is best pinned by a new row.
 */
#include "preview/request_path.h"

#include <gtest/gtest.h>

namespace tavelund::preview {
namespace {

TEST(ParseRequestPathTest, DecodesOnceAndRefusesWhatCouldLeadElsewhere) {
  struct Case {
    std::string_view target;
    int status;
    std::string_view relative;
    bool trailing_slash = false;
  };
  // The order of the parser's passes decides some rows: "/..%2f" and "/a#/../.env" hold dot
  // segments, yet give 400 and not 404, because a bad byte ends the decoding before any segment is
  // looked at.
  const Case cases[] = {
      {"/", 0, "", true},
      {"/index.html?v=2", 0, "index.html"},
      {"/sub//a%20b.js", 0, "sub/a b.js"},
      {"/%ED%95%9C.html", 0, "\xED\x95\x9C.html"},
      {"/%252e%252e/", 0, "%2e%2e", true},  // decoded once: a name with a percent sign
      {"/sub/", 0, "sub", true},
      // Dot segments, dot-files and dot-folders, however spelled.
      {"/.env", 404, ""},
      {"/.env/.", 404, ""},
      {"/.git/config", 404, ""},
      {"/a/../b", 404, ""},
      {"/%2e%2e/", 404, ""},
      {"/%2E%2E/%2E%2E/etc/passwd", 404, ""},
      {"/.", 404, ""},
      // Unreadable or two-faced targets.
      {"/..%2f", 400, ""},
      {"/a%2Fb", 400, ""},
      {"/a%5cb", 400, ""},
      {"/a\\..\\b", 400, ""},
      {"/a%00.html", 400, ""},
      {"/a#/../.env", 400, ""},
      {"/a%", 400, ""},
      {"/a%2", 400, ""},
      {"/a%zz", 400, ""},
      {"*", 400, ""},
      {"http://127.0.0.1/x", 400, ""},
      {"", 400, ""},
  };
  for (const Case& c : cases) {
    const RequestPath got = ParseRequestPath(c.target);
    EXPECT_EQ(got.status, c.status) << c.target;
    // A refused target promises nothing but its status, so the other two fields are compared for
    // accepted ones only.
    if (c.status == 0) {
      EXPECT_EQ(got.relative, c.relative) << c.target;
      EXPECT_EQ(got.trailing_slash, c.trailing_slash) << c.target;
    }
  }
}

TEST(ContentTypeForTest, KnownExtensionsAnyCaseElseOctetStream) {
  EXPECT_EQ(ContentTypeFor("index.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(ContentTypeFor("a/app.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(ContentTypeFor("m.wasm"), "application/wasm");
  EXPECT_EQ(ContentTypeFor("f.woff2"), "font/woff2");
  EXPECT_EQ(ContentTypeFor("p.svg"), "image/svg+xml");
  // No dot at all here, and in the next name the only dot belongs to the folder.
  EXPECT_EQ(ContentTypeFor("Makefile"), "application/octet-stream");
  EXPECT_EQ(ContentTypeFor("v1.2/README"), "application/octet-stream");
}

}  // namespace
}  // namespace tavelund::preview
