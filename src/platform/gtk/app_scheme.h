// Serves the packed interface at app://main/ inside the web view, with its security policy.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/web_host.h"

namespace tavelund::platform::gtk {

// Registers the "app" scheme on `context`: app://main/<path> answers the asset `lookup` finds
// (with `content_security_policy` as a header), anything else a not-found error. The scheme is
// marked secure and CORS-enabled so the page counts as a secure origin of its own. The handler
// keeps copies of `lookup` and the policy for the life of the context.
void RegisterAppScheme(WebKitWebContext* context, AssetLookup lookup,
                       std::string content_security_policy);

}  // namespace tavelund::platform::gtk
