// `tavelund-editor --serve [--port N] [--open]`: the interface and the bound calls over a
// loopback HTTP bridge, for any browser. Runs until SIGINT, SIGTERM or SIGHUP.
#include "app/serve_command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/bridge_token.h"
#include "platform/browser_opener.h"
#include "platform/navigation_policy.h"
#include "app/serve/open_browser.h"
#include "app/serve/serve_options.h"
#include "app/serve/serve_server.h"
#include "core/context.h"
#include "core/log.h"

namespace tavelund::app {

namespace {

// The write end of the pipe that turns a stop signal into something a thread can wait for.
// Handlers are process-wide, so this works whichever thread the signal lands on: a mask would
// not, since libraries start threads of their own before main.
int g_stop_pipe_write = -1;

void OnStopSignal(int) {
  const char byte = 's';
  [[maybe_unused]] const ssize_t ignored = ::write(g_stop_pipe_write, &byte, 1);
}

// Installs the handler for SIGINT, SIGTERM and SIGHUP; returns the read end (or -1).
int InstallStopSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  g_stop_pipe_write = fds[1];
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
  return fds[0];
}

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

// The system browser for sign-in and device linking: without it those flows would report a
// browser that never opened and wait their three minutes for nothing. Only web pages go there.
void InstallBrowserOpener() {
  platform::SetBrowserOpener([](std::string_view url) -> core::Error {
    if (!platform::IsWebUrl(url)) {
      return core::Errorf("웹 주소가 아니어서 브라우저로 열 수 없습니다: {}", url);
    }
    return serve::OpenWithXdgOpen(std::string(url));
  });
}

}  // namespace

int RunServeCommand(App& app, std::span<const std::string> args) {
  const core::Result<serve::ServeOptions> options = serve::ParseServeOptions(args);
  if (!options) {
    std::cerr << options.error().message() << '\n' << serve::kServeUsage;
    return 2;
  }

  const int stop_signals = InstallStopSignals();
  if (stop_signals < 0) {
    core::Logf("serve: 종료 신호를 받을 준비를 할 수 없습니다");
    return 1;
  }

  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  InstallBrowserOpener();
  app.Startup(ctx);

  const core::Result<std::string> token = platform::NewBridgeToken();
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

  std::thread signal_waiter([&server, stop_signals] {
    char byte;
    while (::read(stop_signals, &byte, 1) < 0 && errno == EINTR) {
    }
    server.Stop();
  });
  server.Run();
  // Run returns only after Stop; should it ever return on its own, wake the waiter.
  OnStopSignal(0);
  signal_waiter.join();
  cancel();
  if (!redirect_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(redirect_folder, ignored);
  }
  return 0;
}

}  // namespace tavelund::app
