// Reading and writing fixture files in tests, where a failure should fail the test rather than
// be handled.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavelund::test_support {

// The whole file, or "" when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

// Writes `text`, creating the parent folders.
void WriteText(const std::filesystem::path& path, std::string_view text);

}  // namespace tavelund::test_support
