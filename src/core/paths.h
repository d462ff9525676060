// Per-user locations. The environment variables the product was first written for win when set
// (tests set them); otherwise the Linux desktop's own folders are used.
#pragma once

#include <filesystem>
#include <string>

namespace tavelund::core {

// The local application-data folder: $LOCALAPPDATA; else $USERPROFILE/AppData/Local;
// else $XDG_DATA_HOME; else $HOME/.local/share. Empty when none of them is known.
std::filesystem::path LocalAppDataDir();

// The user's profile folder: $USERPROFILE, else $HOME. Empty when neither is set.
std::filesystem::path UserProfileDir();

// The value of an environment variable, empty when unset.
std::string GetEnv(const char* name);

}  // namespace tavelund::core
