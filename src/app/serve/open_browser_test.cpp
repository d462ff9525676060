/*
 * Runs CheckBrowserReachable against environments given as maps, so the machine's real variables
 * play no part. Two folders serve as PATH entries. One has an executable xdg-open, the other a
 * plain file of that name.
 */
#include "app/serve/open_browser.h"

#include <sys/stat.h>

#include <map>

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/temp_home.h"

namespace tavelund::app::serve {
namespace {

TEST(CheckBrowserReachableTest, NeedsXdgOpenOnThePathAndSomethingToShowThePage) {
  const std::filesystem::path with = test_support::TestHome() / "with";
  const std::filesystem::path without = test_support::TestHome() / "without";
  ASSERT_FALSE(core::MakeDirs(with));
  ASSERT_FALSE(core::MakeDirs(without));
  ASSERT_FALSE(core::WriteWholeFile(with / "xdg-open", "#!/bin/sh\n", 0755));
  ASSERT_FALSE(core::WriteWholeFile(without / "xdg-open", "not runnable", 0644));
  // The folder with the non-executable file comes first, so the search must go on past it.
  const std::string path_with = without.string() + ":" + with.string();

  const struct {
    std::string name;
    std::map<std::string, std::string> env;
    bool reachable;
  } cases[] = {
      {"X display", {{"DISPLAY", ":0"}, {"PATH", path_with}}, true},
      {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"PATH", path_with}}, true},
      {"a BROWSER command", {{"BROWSER", "lynx"}, {"PATH", path_with}}, true},
      {"no display", {{"PATH", path_with}}, false},
      {"no xdg-open", {{"DISPLAY", ":0"}, {"PATH", without.string()}}, false},
      {"no PATH", {{"DISPLAY", ":0"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A name missing from the map reads as empty text, like an unset variable.
    const core::Error err = CheckBrowserReachable([&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    });
    EXPECT_EQ(!err, c.reachable);
    if (!c.reachable) {
      // The kind of error matters too, since callers can tell this case apart by the sentinel.
      EXPECT_TRUE(core::Is(err, ErrNoBrowserHere));
    }
  }
}

}  // namespace
}  // namespace tavelund::app::serve
