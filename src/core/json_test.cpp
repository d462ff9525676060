/*
 * Exercises the JSON writer, the lenient and strict record readers and the bare parser through two
 * sample records. Inner and Outer list their members in JsonFields tuples, which fix the key
 * names, the output order and which fields vanish when empty. The tests compare exact output text,
 * or pull the DecodeError out of a returned error to check its reason, path and kind. An error
 * that converts to false means success, hence the ASSERT_FALSE around reads.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavelund::json_test {

struct Inner {
  int count = 0;
  std::vector<std::string> tags;
};
constexpr auto JsonFields(std::type_identity<Inner>) {
  return std::tuple{json::Field("count", &Inner::count), json::Field("tags", &Inner::tags)};
}

struct Outer {
  std::string name;
  std::string note;
  bool enabled = false;
  std::int64_t size = 0;
  double ratio = 0;
  std::optional<std::vector<std::string>> caps;
  std::vector<Inner> items;
  std::map<std::string, int> counts;
  Inner inner;
  json::Raw extra;
};
constexpr auto JsonFields(std::type_identity<Outer>) {
  return std::tuple{json::Field("name", &Outer::name),         json::OmitEmpty("note", &Outer::note),
                    json::OmitEmpty("enabled", &Outer::enabled), json::OmitEmpty("size", &Outer::size),
                    json::OmitEmpty("ratio", &Outer::ratio),     json::Field("caps", &Outer::caps),
                    json::Field("items", &Outer::items),         json::OmitEmpty("counts", &Outer::counts),
                    json::Field("inner", &Outer::inner),         json::OmitEmpty("extra", &Outer::extra)};
}

namespace {

using json::DecodeError;

TEST(JsonWriteTest, DeclarationOrderOmitEmptyAndNilVersusEmpty) {
  Outer outer;
  outer.name = "a";
  // Only the OmitEmpty fields disappear at their defaults. An optional without a value prints
  // null, while an empty vector prints [].
  EXPECT_EQ(json::Write(outer), R"({"name":"a","caps":null,"items":[],"inner":{"count":0,"tags":[]}})");
  outer.caps.emplace();
  outer.note = "n";
  outer.size = -5;
  outer.ratio = 0.5;
  outer.counts = {{"z", 1}, {"b", 2}};
  outer.extra.text = R"( { "k" : 1.50 } )";
  // The engaged but empty optional now prints []. Map keys come out sorted, b before z, and the
  // raw value loses its spacing but keeps the literal 1.50. enabled is still false and stays out.
  EXPECT_EQ(json::Write(outer),
            R"({"name":"a","note":"n","size":-5,"ratio":0.5,"caps":[],"items":[],)"
            R"("counts":{"b":2,"z":1},"inner":{"count":0,"tags":[]},"extra":{"k":1.50}})");
}

TEST(JsonWriteTest, IndentedFormUsesTwoSpacesAndCompactEmptyContainers) {
  Inner inner{3, {"x", "y"}};
  std::vector<Inner> list = {inner, Inner{}};
  EXPECT_EQ(json::Write(list, json::Style::kIndented),
            "[\n  {\n    \"count\": 3,\n    \"tags\": [\n      \"x\",\n      \"y\"\n    ]\n  },\n"
            "  {\n    \"count\": 0,\n    \"tags\": []\n  }\n]");
  EXPECT_EQ(json::Write(std::vector<int>{}, json::Style::kIndented), "[]");
}

TEST(JsonWriteTest, StringEscaping) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"line\u2028sep\u2029", R"("line\u2028sep\u2029")"},
      {"tab\tnl\ncr\rbs\\ctl\x01\x1f", R"("tab\tnl\ncr\rbs\\ctl\u0001\u001f")"},
      {"\b\f", R"("\b\f")"},
      {"bad\xff\xc3(end", R"("bad\ufffd\ufffd(end")"},
      {"한국어 ✓ 😀", "\"한국어 ✓ 😀\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json::Write(c.input), c.expected) << c.input;
}

TEST(JsonWriteTest, Numbers) {
  // Whole doubles print without a fraction. Exponents appear at 1e21 and 1e-7, but 0.000001 is
  // still written out in full.
  EXPECT_EQ(json::Write(std::vector<double>{1, 0.1, 1e21, 1e-7, 123456789.0, -0.000001}),
            "[1,0.1,1e+21,1e-7,123456789,-0.000001]");
  EXPECT_EQ(json::Write(std::vector<std::int64_t>{INT64_MIN, INT64_MAX}),
            "[-9223372036854775808,9223372036854775807]");
}

TEST(JsonReadTest, RoundTripsWhatItWrites) {
  Outer outer;
  outer.name = "이름 <tag>";
  outer.caps = std::vector<std::string>{"a"};
  outer.items = {Inner{2, {"t"}}};
  outer.counts = {{"k", 4}};
  outer.size = 1LL << 40;
  Outer back;
  ASSERT_FALSE(json::ReadStrict(json::Write(outer), back));
  // Outer has no equality operator, so the two records are compared by their written form. Fields
  // left out of the text match because back starts from the same defaults.
  EXPECT_EQ(json::Write(back), json::Write(outer));
}

TEST(JsonReadTest, MissingFieldsKeepDefaultsAndNullLeavesScalars) {
  Outer outer;
  outer.name = "default";
  outer.caps = std::vector<std::string>{"kept?"};
  // A null leaves the string at its earlier value but clears the optional, which can represent
  // absence.
  ASSERT_FALSE(json::Read(R"({"note":null,"name":null,"caps":null,"enabled":true})", outer));
  EXPECT_EQ(outer.name, "default");
  EXPECT_FALSE(outer.caps.has_value());
  EXPECT_TRUE(outer.enabled);
}

TEST(JsonReadTest, KeysMatchExactlyFirstThenIgnoringAsciiCase) {
  Inner inner;
  ASSERT_FALSE(json::ReadStrict(R"({"COUNT":4})", inner));
  EXPECT_EQ(inner.count, 4);
}

TEST(JsonReadTest, LenientReaderIgnoresUnknownKeysStrictRefusesThemAtAnyDepth) {
  Outer outer;
  EXPECT_FALSE(json::Read(R"({"name":"x","other":{"deep":[1]}})", outer));
  // The unknown key sits one level down, so this fails if strictness is applied to the top object
  // alone.
  const core::Error err = json::ReadStrict(R"({"inner":{"count":1,"bogus":2}})", outer);
  ASSERT_NE(core::As<DecodeError>(err), nullptr);
  EXPECT_EQ(core::As<DecodeError>(err)->reason, DecodeError::Reason::kUnknownField);
  EXPECT_EQ(err.message(), R"(json: unknown field "bogus")");
}

TEST(JsonReadTest, TypeMismatchReportsDottedPathAndKind) {
  struct Case {
    std::string text;
    std::string path;
    std::string kind;
  };
  // Array positions do not appear in the path, so a bad element of tags inside items gives
  // items.tags, and the kind is that of the element, not of the list. 9223372036854775808 is one
  // above the int64 maximum: it still fits the unsigned magnitude and is refused by the limit
  // check. A mismatch at the top has an empty path.
  const Case cases[] = {
      {R"({"name":1})", "name", "string"},
      {R"({"enabled":"yes"})", "enabled", "bool"},
      {R"({"size":1.5})", "size", "int64"},
      {R"({"size":9223372036854775808})", "size", "int64"},
      {R"({"ratio":"1"})", "ratio", "float64"},
      {R"({"caps":{}})", "caps", "slice"},
      {R"({"counts":[]})", "counts", "map"},
      {R"({"inner":[]})", "inner", "struct"},
      {R"({"inner":{"count":"3"}})", "inner.count", "int"},
      {R"({"items":[{"tags":[true]}]})", "items.tags", "string"},
      {R"([])", "", "struct"},
  };
  for (const Case& c : cases) {
    Outer outer;
    const core::Error err = json::ReadStrict(c.text, outer);
    const auto* detail = core::As<DecodeError>(err);
    ASSERT_NE(detail, nullptr) << c.text;
    EXPECT_EQ(detail->reason, DecodeError::Reason::kType) << c.text;
    EXPECT_EQ(detail->field_path, c.path) << c.text;
    EXPECT_EQ(detail->expected_kind, c.kind) << c.text;
  }
}

TEST(JsonReadTest, SyntaxErrorsAndTruncation) {
  struct Case {
    std::string text;
    DecodeError::Reason reason;
  };
  // Input that merely stops early must be told apart from input that is wrong. The key n is no
  // field of Outer, yet these cases expect kSyntax, so malformed text has to be reported ahead of
  // unknown fields. The 5000 open brackets give kSyntax because the depth limit is hit before the
  // input runs out.
  const Case cases[] = {
      {"", DecodeError::Reason::kUnexpectedEnd},
      {R"({"name":"x")", DecodeError::Reason::kUnexpectedEnd},
      {R"({"name":"x)", DecodeError::Reason::kUnexpectedEnd},
      {R"({"name":tr)", DecodeError::Reason::kUnexpectedEnd},
      {R"([1,)", DecodeError::Reason::kUnexpectedEnd},
      {R"({"name":"x",})", DecodeError::Reason::kSyntax},
      {R"({name:1})", DecodeError::Reason::kSyntax},
      {R"({"n":01})", DecodeError::Reason::kSyntax},
      {R"({"n":"a)" "\n" R"("})", DecodeError::Reason::kSyntax},
      {R"({"n":tru})", DecodeError::Reason::kSyntax},
      {R"({} {})", DecodeError::Reason::kSyntax},
      {std::string(5000, '['), DecodeError::Reason::kSyntax},
  };
  for (const Case& c : cases) {
    Outer outer;
    const core::Error err = json::ReadStrict(c.text, outer);
    const auto* detail = core::As<DecodeError>(err);
    ASSERT_NE(detail, nullptr) << c.text.substr(0, 40);
    EXPECT_EQ(detail->reason, c.reason) << c.text.substr(0, 40) << ": " << err.message();
  }
}

TEST(JsonReadTest, StringsDecodeEscapesSurrogatesAndInvalidBytes) {
  std::string text;
  ASSERT_FALSE(json::Read(R"("a\u00e9\ud83d\ude00\ud800x\/\n")", text));
  EXPECT_EQ(text, "aé😀\uFFFDx/\n");
  // Reading into the same string replaces its old contents.
  ASSERT_FALSE(json::Read("\"\xff\"", text));
  EXPECT_EQ(text, "\uFFFD");
}

TEST(JsonReadTest, ParseFirstStopsAfterOneValue) {
  const auto parsed = json::ParseFirst(R"(  {"a":1}  [2])");
  ASSERT_TRUE(parsed);
  // Two leading spaces plus the seven bytes of the object put the end at 9, before the space that
  // precedes [2].
  EXPECT_EQ(parsed->end, 9u);
  EXPECT_EQ(parsed->value.members.at(0).value.text, "1");
}

}  // namespace
}  // namespace tavelund::json_test
