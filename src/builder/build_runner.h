// Finding, running and checking a project's build.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "builder/results.h"
#include "core/context.h"
#include "core/result.h"

namespace tavelund::builder {

inline constexpr std::chrono::seconds kBuildTimeLimit{180};

// Copies every entry of the project folder except dist, node_modules and dot-names into dist.
inline constexpr std::string_view kStaticCopyCommand =
    "node -e \"const fs=require('fs'),path=require('path'); function cp(s,d){if(!fs.existsSync(d))"
    "fs.mkdirSync(d,{recursive:true});for(const f of fs.readdirSync(s)){if(f==='dist'||"
    "f==='node_modules'||f.startsWith('.'))continue;const sp=path.join(s,f),dp=path.join(d,f);"
    "if(fs.statSync(sp).isDirectory()){cp(sp,dp);}else{fs.copyFileSync(sp,dp);}}}; "
    "cp('.','dist');\"";

// The build command a project suggests: go.mod, then a package.json build script, then an
// index.html (the static copy); "" when nothing fits.
std::string DetectBuildCommand(const std::string& root);

// Runs `command` (or the detected one when blank) under the command policy in `root` and checks
// its dist folder. A failed or refused build returns its result and the error together
// (ErrBuildRefused, the run's error, or the artifact check's error); no result comes back when
// there is no command at all or the root cannot be made absolute (the value is then empty). A
// root holding a NUL is refused without a result; a command holding one is refused like a denied
// one, its error wrapping both ErrBuildRefused and harness::ErrNulInInput.
// A build the policy lets run only with the teacher's approval returns ErrBuildApprovalRequired
// (failure code "needs-approval", the policy's reason as its explanation) unless `approved` says
// the teacher gave it; it then runs, confined as every build is.
struct BuildOptions {
  bool approved = false;
};
core::Partial<std::optional<BuildResult>> ExecuteBuild(const core::Context& ctx, const std::string& root,
                                                       std::string_view command, BuildOptions options = {});

// The files below root/dist, depth first in lexical order. Errors: ErrNoBuildOutput when dist is
// missing or not a folder, a walk failure, a root holding a NUL (harness::ErrNulInInput).
core::Result<ArtifactSummary> VerifyArtifacts(const std::string& root);

}  // namespace tavelund::builder
