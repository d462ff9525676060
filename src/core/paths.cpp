/*
 * Finds per-user folders by trying environment variables in a fixed order; GetEnv turns an unset
 * variable into an empty string, so unset and empty ones are passed over alike.
 */
#include "core/paths.h"

#include <cstdlib>

namespace tavelund::core {

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  // Building a std::string from a null pointer is undefined, hence the test.
  return value ? std::string(value) : std::string();
}

std::filesystem::path LocalAppDataDir() {
  if (std::string dir = GetEnv("LOCALAPPDATA"); !dir.empty()) return dir;
  if (std::string profile = GetEnv("USERPROFILE"); !profile.empty()) {
    return std::filesystem::path(profile) / "AppData" / "Local";
  }
  if (std::string data_home = GetEnv("XDG_DATA_HOME"); !data_home.empty()) return data_home;
  if (std::string home = GetEnv("HOME"); !home.empty()) {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return {};
}

std::filesystem::path UserProfileDir() {
  if (std::string profile = GetEnv("USERPROFILE"); !profile.empty()) return profile;
  return GetEnv("HOME");
}

}  // namespace tavelund::core
