/*
 * Builds the deploy archive in memory, then writes it to the named file; a step that fails prints
 * its message and ends with status 1 before the next begins.
 */
#include "app/pack_command.h"

#include "app/project_dir_arg.h"
#include "builder/build_failure.h"
#include "core/files.h"
#include "deploy/package.h"

namespace tavelund::app {

int RunPackCommand(std::span<const std::string> args, std::ostream& err) {
  if (args.size() != 2) {
    err << "사용법: tavelund-editor pack PROJECT_DIR OUT.zip\n";
    return 2;
  }
  core::Result<std::string> root = AbsoluteProjectDir(args[0]);
  if (!root) {
    err << root.error().message() << '\n';
    return 1;
  }
  core::Result<std::string> archive = deploy::PackageDistToZip(*root);
  if (!archive) {
    // A failed automatic build shows the program's own last words before the explanation.
    if (const builder::BuildFailure* failure = builder::FailureOf(archive.error());
        failure && !failure->outputTail.empty()) {
      err << "빌드 출력의 마지막 부분:\n" << failure->outputTail << '\n';
    }
    err << archive.error().message() << '\n';
    return 1;
  }
  // The archive is complete by now, so a failed packing step leaves an existing output file as it
  // was. The output path is used as given, unlike the project folder, which was made absolute.
  if (core::Error written = core::WriteFileAtomic(args[1], *archive, 0644)) {
    err << written.message() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace tavelund::app
