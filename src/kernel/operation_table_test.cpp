/*
 * Checks how an operation table turns an operation name and a payload into a method call, and the
 * method's result into JSON text. Greeter lists its private methods in a static table, with a
 * required capability and a reading policy per row, and Call sends a name and a payload through
 * that table to one Greeter. The cases of the second test share that object, so its call counter
 * carries over from case to case and their order matters.
 */
#include "kernel/operation_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/errors.h"

namespace tavelund::kernel {
namespace {

using ::testing::ElementsAre;

struct Greeting {
  std::string name = "기본";
  int times = 1;
};
constexpr auto JsonFields(std::type_identity<Greeting>) {
  return std::tuple{json::Field("name", &Greeting::name), json::OmitEmpty("times", &Greeting::times)};
}

struct Echo {
  std::string text;
};
constexpr auto JsonFields(std::type_identity<Echo>) { return std::tuple{json::Field("text", &Echo::text)}; }

class Greeter {
 public:
  // The table is a function-local static, built once on the first call and shared by all Greeter
  // objects, which is why Invoke is handed the object to act on. "lenient" and "forgiving" name
  // the same method, so a difference between their answers comes from the reading policy alone.
  static const OperationTable<Greeter>& Operations() {
    static const OperationTable<Greeter> table{
        "모르는 동작",
        {
            Row<&Greeter::Strictly>("strict", "greet:read", Strict()),
            Row<&Greeter::Leniently>("lenient", "", Lenient("잘못된 요청 형식")),
            Row<&Greeter::Count>("count", "", Unread()),
            Row<&Greeter::Leniently>("forgiving", "", Forgiving()),
            Row<&Greeter::HalfDone>("halfDone", "", Unread()),
            Row<&Greeter::Nothing>("nothing", "", Unread()),
        }};
    return table;
  }

  int calls = 0;

 private:
  core::Result<Echo> Strictly(const core::Context&, const Greeting& g) {
    ++calls;
    return Echo{g.name + std::to_string(g.times)};
  }
  core::Result<Echo> Leniently(const core::Context&, const Greeting& g) const { return Echo{g.name}; }
  core::Result<int> Count(const core::Context&) { return ++calls; }
  // A result that comes with an error, as a failed run's output does.
  core::Partial<Echo> HalfDone(const core::Context&) {
    return {Echo{"출력"}, core::Error::New("실패")};
  }
  // The failure alone, through TRY: no result text at all.
  core::Partial<Echo> Nothing(const core::Context&) {
    // TRY leaves the method with the error, so the expected answer has "" as its value, not an
    // encoded empty Echo.
    TRY(core::Error::New("아무것도 없음"));
    return {Echo{}};
  }
};

core::Partial<std::string> Call(Greeter& g, std::string_view op, std::string_view payload) {
  return Greeter::Operations().Invoke(g, core::Context::Background(), op, payload);
}

TEST(OperationTableTest, TheTableIsTheManifestListAndTheCapabilityMap) {
  const auto& table = Greeter::Operations();
  EXPECT_THAT(table.Names(), ElementsAre("strict", "lenient", "count", "forgiving", "halfDone", "nothing"));
  EXPECT_EQ(table.RequiredCapability("strict"), "greet:read");
  EXPECT_EQ(table.RequiredCapability("count"), "");
  // An unknown name gives the same "" as an operation that needs no capability; the two cannot be
  // told apart here.
  EXPECT_EQ(table.RequiredCapability("nosuch"), "");
}

TEST(OperationTableTest, EachRowReadsItsPayloadItsOwnWay) {
  Greeter g;
  struct Case {
    std::string_view op, payload, value, error;
    bool invalid_payload = false;
  };
  // After the two good strict calls the counter is 2; the third is refused before Strictly runs,
  // so count answers 3. An empty payload gives strict its defaults, "기본" and 1, but is an error
  // for lenient. With "times":"셋" forgiving also drops the readable name and answers "기본".
  const Case cases[] = {
      {"strict", "", R"({"text":"기본1"})", ""},
      {"strict", R"( {"name":"가","times":3} )", R"({"text":"가3"})", ""},
      {"strict", R"({"name":"가","extra":1})", "",
       R"(invalid_operation_payload: 선언되지 않은 항목이 있습니다 (unknown field "extra"))", true},
      {"lenient", R"({"name":"가","extra":1})", R"({"text":"가"})", ""},
      {"lenient", "", "", "잘못된 요청 형식: ", false},
      {"count", "this is not JSON", "3", ""},  // unread; the two strict calls above counted
      // Whatever cannot be read counts as no payload, and a half-read one leaves nothing set.
      {"forgiving", R"({"name":"가","extra":1})", R"({"text":"가"})", ""},
      {"forgiving", "", R"({"text":"기본"})", ""},
      {"forgiving", "this is not JSON", R"({"text":"기본"})", ""},
      {"forgiving", R"({"name":"가","times":"셋"})", R"({"text":"기본"})", ""},
      {"forgiving", "[1,2]", R"({"text":"기본"})", ""},
      {"halfDone", "", R"({"text":"출력"})", "실패"},
      {"nothing", "", "", "아무것도 없음"},
      {"nosuch", "{}", "", "모르는 동작: nosuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::string(c.payload));
    auto answer = Call(g, c.op, c.payload);
    EXPECT_EQ(answer.value, c.value);
    // An empty expected prefix would match any message, so success needs its own check.
    if (c.error.empty()) {
      EXPECT_FALSE(answer.error) << answer.error.message();
    } else {
      EXPECT_TRUE(answer.error.message().starts_with(c.error)) << answer.error.message();
    }
    // The lenient failure carries the label from its row and must not match ErrInvalidPayload.
    EXPECT_EQ(Is(answer.error, ErrInvalidPayload), c.invalid_payload);
  }
}

}  // namespace
}  // namespace tavelund::kernel
