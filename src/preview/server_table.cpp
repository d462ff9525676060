/*
 * Starts a loopback server for a folder when it is first asked for and returns the same URL
 * afterwards. GetOrStartServer reduces the folder's spelling to a map key and looks it up under
 * the mutex; on a miss it binds, tells the handler its port, starts the thread and only then
 * stores the entry.
 */
#include "preview/server_table.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "net/loopback_server.h"
#include "preview/preview_handler.h"

namespace tavelund::preview {

struct ServerTable::Server {
  explicit Server(const std::filesystem::path& root)
      : handler(root), server(handler, {.log_name = "preview"}) {}
  // Stop comes first because join waits for Run to return. An entry whose Bind failed has no
  // thread, hence the joinable test.
  ~Server() {
    server.Stop();
    if (thread.joinable()) thread.join();
  }

  // Declared before server, which is constructed with it and destroyed before it.
  PreviewHandler handler;
  net::LoopbackServer server;
  std::thread thread;
  std::string url;
};

// Defined here, where Server is complete, as unique_ptr needs that to delete it.
ServerTable::ServerTable() = default;
ServerTable::~ServerTable() = default;

core::Result<std::string> ServerTable::GetOrStartServer(const std::string& root) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(root, ec);
  if (ec || root.empty()) {
    return core::Error::New(fmt::format("프로젝트 경로를 절대 경로로 바꿀 수 없습니다: {}", root));
  }
  // One entry per folder, however it is spelled ("p", "p/", "p/.").
  std::filesystem::path normal = absolute.lexically_normal();
  // "/home/p/" has an empty filename and becomes "/home/p"; the root "/" has no relative path and
  // stays.
  if (normal.filename().empty() && normal.has_relative_path()) normal = normal.parent_path();
  const std::string key = normal.string();
  std::lock_guard lock(mutex_);
  if (const auto found = servers_.find(key); found != servers_.end()) return found->second->url;
  auto server = std::make_unique<Server>(key);
  if (core::Error error = server->server.Bind(0)) {
    return core::Errorf("로컬 프리뷰 서버 리스너 생성 실패: {}", error);
  }
  // Port 0 lets the system choose, so the number is known only after Bind; the handler gets it
  // before the thread can serve a request.
  server->handler.set_port(server->server.port());
  server->url = fmt::format("http://127.0.0.1:{}/", server->server.port());
  // The raw pointer stays valid when the unique_ptr moves into the map, since the Server itself
  // does not move.
  server->thread = std::thread([s = server.get()] { s->server.Run(); });
  const std::string url = server->url;
  servers_.emplace(key, std::move(server));
  return url;
}

ServerTable& DefaultServerTable() {
  // Never destroyed: its servers answer until the process ends, also while it exits.
  static ServerTable* const table = new ServerTable();
  return *table;
}

}  // namespace tavelund::preview
