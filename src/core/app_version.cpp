// The running version. Everything reads it through settings::kAppVersion; only this object sees the
// generated header, so a program linked with another definition is that version throughout.
#include "core/settings.h"
#include "core/version.h"

namespace tavelund::settings {

extern const std::string_view kAppVersion = kProjectVersion;

}  // namespace tavelund::settings
