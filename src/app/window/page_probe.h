// Measurements on the real window: opens it as the window front end does, runs a script in the
// loaded page and closes it again. For benchmarks, which must not touch desktop headers.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "core/result.h"

namespace tavelund::app {

// Opens the window on `app` (with its tray), runs `body` as an async function in the page once
// it has loaded, and gives the settled value as JSON text. `after_result`, when given, runs on
// another thread with that value before the window closes (the window stays up meanwhile).
// Errors: no display, the page never loaded, or the script threw.
core::Result<std::string> RunPageProbe(App& app, const std::string& body,
                                       std::function<void(const std::string&)> after_result = {});

}  // namespace tavelund::app
