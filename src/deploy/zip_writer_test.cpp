/*
 * Packs small archives in memory and checks them by reading them back with ReadZip, which parses
 * the bytes and inflates them independently of the writer. One test compares each entry with the
 * case it came from, relying on entries keeping the order they were added in. The other packs the
 * same input with two separate writers and compares the raw bytes.
 */
#include "deploy/zip_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deploy/testing/read_zip.h"

namespace tavelund::deploy {
namespace {

TEST(ZipWriterTest, EntriesCarryOnlyNameContentAndTheFlagsTheyNeed) {
  ZipWriter zip;
  const std::string big(100000, 'a');
  struct Case {
    std::string name;
    std::string content;
    bool utf8_flag;
  };
  const std::vector<Case> cases = {
      {"index.html", "<h1>안녕</h1>", false},
      {"empty.txt", "", false},
      {"이미지/설명.txt", big, true},
      {"a~b.txt", "tilde", true},
      {std::string("bad\xff.txt"), "not utf-8: stored as given, no flag", false},
  };
  for (const Case& c : cases) ASSERT_FALSE(zip.Add(c.name, c.content));
  auto bytes = zip.Finish();
  ASSERT_TRUE(bytes);
  EXPECT_LT(bytes->size(), big.size() / 10) << "entries are compressed";
  EXPECT_EQ(bytes->substr(0, 4), std::string("PK\x03\x04", 4));

  const auto entries = testing::ReadZip(*bytes);
  // Must be an ASSERT, since the loop below indexes entries by the position in cases.
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(entries[i].name, cases[i].name);
    EXPECT_EQ(entries[i].content, cases[i].content);
    EXPECT_TRUE(entries[i].crc_ok);
    EXPECT_EQ(entries[i].method, 8);
    // 0x0008 is bit 3, the data descriptor flag each entry has; 0x0808 adds bit 11, the UTF-8
    // flag.
    EXPECT_EQ(entries[i].flags, cases[i].utf8_flag ? 0x0808 : 0x0008);
    EXPECT_EQ(entries[i].time, 0);
    EXPECT_EQ(entries[i].date, 0);
    EXPECT_EQ(entries[i].extra_length, 0);
    EXPECT_EQ(entries[i].external_attributes, 0u);
  }
  EXPECT_TRUE(zip.Add("late.txt", "x")) << "a finished archive takes no more entries";
}

TEST(ZipWriterTest, SameEntriesGiveTheSameBytes) {
  auto pack = [] {
    ZipWriter zip;
    EXPECT_FALSE(zip.Add("a.js", "console.log(1)"));
    EXPECT_FALSE(zip.Add("b/c.css", "body{}"));
    return *zip.Finish();
  };
  EXPECT_EQ(pack(), pack());
}

}  // namespace
}  // namespace tavelund::deploy
