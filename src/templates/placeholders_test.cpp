/*
 * Runs one table of paths, texts and names through FillPlaceholders and compares the whole result,
 * so both the choice of escaping by path and the escapes themselves are covered.
 */
#include "templates/placeholders.h"

#include <gtest/gtest.h>

namespace tavelund::templates {
namespace {

TEST(PlaceholdersTest, NameFirstThenSlugEscapedForTheFileKind) {
  const struct {
    std::string path;
    std::string text;
    std::string name;
    std::string expected;
  } cases[] = {
      {"README.txt", "{{PROJECT_NAME}}/{{PROJECT_SLUG}}", "우리 반", "우리 반/quiz"},
      // A name holding the slug placeholder gets the slug there: names go in first.
      {"notes.md", "# {{PROJECT_NAME}}", "앱 {{PROJECT_SLUG}}", "# 앱 quiz"},
      {"index.html", "<h1>{{PROJECT_NAME}}</h1>", "A & <B> \"C\" 'D'",
       "<h1>A &amp; &lt;B&gt; &#34;C&#34; &#39;D&#39;</h1>"},
      {"Page.HTM", "{{PROJECT_NAME}}", "<x>", "&lt;x&gt;"},
      {"edu-spec.json", R"("appTitle": "{{PROJECT_NAME}}")", "say \"hi\" \\ \n\t\x01",
       R"("appTitle": "say \"hi\" \\ \n\t\u0001")"},
      {"app.js", R"(t: "{{PROJECT_NAME}}")", "a\u2028b\u2029c", R"(t: "a\u2028b\u2029c")"},
      {"main.go", R"(const s = "{{PROJECT_NAME}}")", "\"", R"(const s = "\"")"},
      // Double braces that are not placeholders stay as written (JSX inline styles).
      {"src/App.tsx", R"(<p style={{ margin: 0 }}>{"{{PROJECT_NAME}}"}</p>)", "{ok}",
       R"(<p style={{ margin: 0 }}>{"{ok}"}</p>)"},
      {"style.css", "/* {{PROJECT_NAME}} */", "<b>", "/* <b> */"},
      {"dir.json/file", "{{PROJECT_NAME}}", "\"", "\""},
      {"a.html", "{{PROJECT_NAME}}{{PROJECT_NAME}}", "x", "xx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A failed EXPECT lets the loop go on, and the trace tells which path the failure belongs to.
    EXPECT_EQ(FillPlaceholders(c.path, c.text, c.name, "quiz"), c.expected);
  }
}

}  // namespace
}  // namespace tavelund::templates
