/*
 * Forwards one module call to App and maps the answer to streams and an exit status; the separate
 * installer decides how web pages are opened in this mode.
 */
#include "app/invoke_command.h"

#include "app/serve/open_browser.h"
#include "core/paths.h"
#include "platform/browser_opener.h"
#include "platform/navigation_policy.h"

namespace tavelund::app {

int RunInvokeCommand(const App& app, std::span<const std::string> args, std::ostream& out,
                     std::ostream& err) {
  if (args.size() < 2 || args.size() > 3) {
    err << "사용법: tavelund-editor invoke MODULE OPERATION [PAYLOAD]\n";
    return 2;
  }
  const std::string payload = args.size() == 3 ? args[2] : "{}";
  const core::Partial<std::string> answer = app.InvokeModule(args[0], args[1], payload);
  // Independent of the error check below: a failed call that also produced a text prints both.
  if (!answer.value.empty()) out << answer.value << '\n';
  if (answer.error) {
    err << answer.error.message() << '\n';
    return 1;
  }
  return 0;
}

void InstallInvokeBrowserOpener() {
  platform::SetBrowserOpener([](std::string_view url) -> core::Error {
    if (!platform::IsWebUrl(url)) {
      return core::Errorf("웹 주소가 아니어서 브라우저로 열 수 없습니다: {}", url);
    }
    // Comes before the start of xdg-open, because a successful start alone does not show that a
    // page can be seen.
    if (core::Error err = serve::CheckBrowserReachable([](const char* name) { return core::GetEnv(name); })) {
      return err;
    }
    return serve::OpenWithXdgOpen(std::string(url));
  });
}

}  // namespace tavelund::app
