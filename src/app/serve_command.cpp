// `tavelund-editor --serve [--port N] [--open]`: the interface and the bound calls over a
// loopback HTTP bridge, for any browser. Runs until SIGINT, SIGTERM or SIGHUP.
#include "app/serve_command.h"

#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "app/serve/launch_token.h"
#include "app/serve/open_browser.h"
#include "app/serve/serve_options.h"
#include "app/serve/serve_server.h"
#include "core/context.h"
#include "core/log.h"

namespace tavelund::app {

namespace {

// Opens the address in the system browser through a private redirect page; returns the page's
// folder, to be removed at exit (empty when nothing was written).
std::filesystem::path OpenInBrowser(const std::string& url) {
  const core::Result<std::filesystem::path> page = serve::WriteRedirectPage(url);
  if (!page) {
    core::Logf("serve: 브라우저를 열 수 없습니다: {}", page.error().message());
    return {};
  }
  if (core::Error err = serve::OpenWithXdgOpen(page->string())) {
    core::Logf("serve: 브라우저를 열 수 없습니다: {}", err.message());
  }
  return page->parent_path();
}

}  // namespace

int RunServeCommand(App& app, std::span<const std::string> args) {
  const core::Result<serve::ServeOptions> options = serve::ParseServeOptions(args);
  if (!options) {
    std::cerr << options.error().message() << '\n' << serve::kServeUsage;
    return 2;
  }

  // The signals are taken by a waiting thread; every thread started from here inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  app.Startup(ctx);

  const core::Result<std::string> token = serve::NewLaunchToken();
  if (!token) {
    core::Logf("serve: 접속 토큰을 만들 수 없습니다: {}", token.error().message());
    cancel();
    return 1;
  }
  serve::ServeServer server(app, *token);
  if (core::Error err = server.Bind(options->port)) {
    core::Logf("serve: {}", err.message());
    cancel();
    return 1;
  }

  const std::string url = server.Url();
  std::cout << "타벨룬드 에디터를 브라우저 모드로 실행했습니다. 브라우저에서 이 주소를 여세요:\n"
            << "  " << url << "\n"
            << "끝내려면 Ctrl+C를 누르세요.\n"
            << std::flush;
  const std::filesystem::path redirect_folder =
      options->open ? OpenInBrowser(url) : std::filesystem::path();

  std::thread signal_waiter([&server, &stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.Stop();
  });
  server.Run();
  // Run returns only after Stop; should it ever return on its own, wake the waiter.
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  cancel();
  if (!redirect_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(redirect_folder, ignored);
  }
  return 0;
}

}  // namespace tavelund::app
