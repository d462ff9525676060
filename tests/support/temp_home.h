// Every test runs with LOCALAPPDATA, USERPROFILE and HOME pointing at a fresh folder of its own,
// so nothing a test writes can touch (or depend on) the developer's real files.
#pragma once

#include <filesystem>

namespace tavelund::test_support {

// The current test's private folder (created before the test starts, removed after it ends).
const std::filesystem::path& TestHome();

}  // namespace tavelund::test_support
