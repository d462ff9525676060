// The command-line front end `check PROJECT_DIR`: the deploy gate's answer without the window.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace tavelund::app {

// Prints the project's copyright status and the inspection's verdict as one JSON object (the
// answer of workspace/inspectDeploy) to `out`. Returns 0 when publishing would be allowed; 1
// when it would be refused (the refusal's text on `err`); 2 for a wrong argument count.
int RunCheckCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tavelund::app
