/*
 * Resolves the folder, asks the deploy library for its verdict, and splits the answer between two
 * streams: JSON on one, text for people on the other.
 */
#include "app/check_command.h"

#include "app/project_dir_arg.h"
#include "core/json.h"
#include "deploy/deploy_check.h"

namespace tavelund::app {

int RunCheckCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "사용법: tavelund-editor check PROJECT_DIR\n";
    return 2;
  }
  core::Result<std::string> root = AbsoluteProjectDir(args[0]);
  if (!root) {
    err << root.error().message() << '\n';
    return 1;
  }
  const deploy::DeployCheck check = deploy::CheckDeploy(*root);
  // Written before the verdict is looked at, so a refused project still yields its JSON.
  out << json::Write(check) << '\n';
  if (check.build && check.build->failure && !check.build->failure->outputTail.empty()) {
    err << "빌드 출력의 마지막 부분:\n" << check.build->failure->outputTail << '\n';
  }
  if (!check.verdict.ok) {
    err << check.verdict.message << '\n';
    return 1;
  }
  return 0;
}

}  // namespace tavelund::app
