// Where an installer is fetched from and the name it is staged under.
#pragma once

#include <string>
#include <string_view>

namespace tavelund::update {

// The last segment of the package URL's path (trailing "/" removed, percent-escapes decoded),
// when it is a plain file name; otherwise "tavelund-editor-%s-linux-ARCH.tar.gz" with
// `version` (the per-user archive's name). Never holds "/", "\\", ":", a control character or
// is "", "." or "..", so the file always lands directly in the staging folder.
std::string InstallerFileName(std::string_view package_url, std::string_view version);

// The release server's public files path for the package, when the manifest came from the
// server's default manifest path over https: scheme://host/api/update/editor-test/files/SEGMENT.
// Otherwise the package URL itself.
std::string PublicPackageURL(std::string_view manifest_url, std::string_view package_url);

// Go's url.PathEscape: everything but unreserved characters and $&+:=@ escaped.
std::string PathEscapeSegment(std::string_view segment);

}  // namespace tavelund::update
