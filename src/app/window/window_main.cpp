// tavelund-editor-window: the editor window. `tavelund-editor` without arguments replaces itself
// with this program, found beside it; a program of its own keeps GTK, WebKitGTK and the tray's
// libraries out of the command-line and serve modes, which then start in a few milliseconds.
#include <iostream>

#include "app/app.h"
#include "app/window/window_program.h"
#include "modules/registration.h"
#include "platform/secret_service/secret_service_keyring.h"

int main(int argc, char**) {
  if (argc > 1) {
    std::cerr << "tavelund-editor-window는 인자를 받지 않습니다. 다른 모드는 tavelund-editor로 "
                 "실행해 주세요 (tavelund-editor --help).\n";
    return 2;
  }
  tavelund::modules::RegisterAll();
  // Secrets (the device token, the launcher's account) live in the desktop's Secret Service;
  // libsecret itself is opened only when a secret is first needed.
  tavelund::platform::SetKeyring(tavelund::platform::secret_service::NewSecretServiceKeyring());
  tavelund::app::App app;
  return tavelund::app::RunWindow(app);
}
