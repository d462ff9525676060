// Process entry: hands over to the front end the arguments ask for. The window is a program of its
// own (tavelund-editor-window, beside this one), so this program links only the core and the
// command-line and serve modes start without loading any desktop library.
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/check_command.h"
#include "app/invoke_command.h"
#include "app/pack_command.h"
#include "app/serve_command.h"
#include "app/window_command.h"
#include "core/context.h"
#include "core/settings.h"
#include "modules/registration.h"
#include "platform/secret_service/secret_service_keyring.h"

namespace {

constexpr const char* kUsage =
    "타벨룬드 에디터\n"
    "\n"
    "사용법:\n"
    "  tavelund-editor                                    에디터 창을 엽니다\n"
    "  tavelund-editor --serve [--port N] [--open]        브라우저용 루프백 서버로 엽니다\n"
    "  tavelund-editor --version                          버전을 출력합니다\n"
    "  tavelund-editor invoke MODULE OPERATION [PAYLOAD]  모듈 동작 하나를 실행합니다\n"
    "  tavelund-editor check PROJECT_DIR                  배포 전 검사 결과를 JSON으로 출력합니다\n"
    "  tavelund-editor pack PROJECT_DIR OUT.zip           배포 압축 파일을 만듭니다\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return tavelund::app::RunWindowCommand(std::cerr);
  if (args[0] == "--version") {
    std::cout << tavelund::settings::kAppVersion << '\n';
    return 0;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return 0;
  }
  // The deploy gate's front ends need no module: the library answers alone.
  if (args[0] == "check") {
    return tavelund::app::RunCheckCommand(std::span(args).subspan(1), std::cout, std::cerr);
  }
  if (args[0] == "pack") return tavelund::app::RunPackCommand(std::span(args).subspan(1), std::cerr);
  if (args[0] != "invoke" && args[0] != "--serve") {
    std::cerr << kUsage;
    return 2;
  }

  tavelund::modules::RegisterAll();
  // Secrets (the device token, the launcher's account) live in the desktop's Secret Service;
  // libsecret itself is opened only when a secret is first needed.
  tavelund::platform::SetKeyring(tavelund::platform::secret_service::NewSecretServiceKeyring());
  tavelund::app::App app;
  if (args[0] == "invoke") {
    tavelund::app::InstallInvokeBrowserOpener();
    app.Startup(tavelund::core::Context::Background());
    return tavelund::app::RunInvokeCommand(app, std::span(args).subspan(1), std::cout, std::cerr);
  }
  return tavelund::app::RunServeCommand(app, std::span(args).subspan(1));
}
