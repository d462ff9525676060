/*
 * Turns the command-line process into the window program. The running executable's path gives the
 * folder, the folder gives the program, and execv replaces the process.
 */
#include "app/window_command.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/files.h"
#include "core/settings.h"

namespace tavelund::app {

std::filesystem::path WindowProgramBeside(const std::filesystem::path& executable) {
  return executable.parent_path() / settings::kWindowProgramName;
}

int RunWindowCommand(std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    err << "에디터 창 프로그램을 찾을 수 없습니다: 실행 파일의 위치를 알 수 없습니다 ("
        << ec.message() << ")\n";
    return 1;
  }
  const std::filesystem::path program = WindowProgramBeside(self);
  const std::string path = program.string();
  // The path serves as argv[0] and the null ends the list, so the window program sees argc 1 and
  // does not refuse to start.
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
  // Reached only when execv failed, since a successful call does not return.
  err << "에디터 창 프로그램을 시작할 수 없습니다 ("
      << core::PathError("exec", program, errno).message() << ")\n";
  return 1;
}

}  // namespace tavelund::app
