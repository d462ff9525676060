// The preview servers of this process: one loopback static server per project root, started at
// the first preview of that root and kept (with its URL) for as long as the table lives. The
// process-wide table (DefaultServerTable) lives as long as the process; tests make their own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"

namespace tavelund::preview {

class ServerTable {
 public:
  ServerTable();
  // Stops and joins every server (the process-wide table is never destroyed).
  ~ServerTable();
  ServerTable(const ServerTable&) = delete;
  ServerTable& operator=(const ServerTable&) = delete;

  // The preview URL "http://127.0.0.1:PORT/" of `root` made absolute, starting its server when
  // the table holds none. The table's lock is held for the whole call, so two simultaneous
  // previews of one root start one server. Errors: the root cannot be made absolute; "로컬
  // 프리뷰 서버 리스너 생성 실패: <cause>" when no port can be opened (nothing is kept, so the
  // next call tries again).
  core::Result<std::string> GetOrStartServer(const std::string& root);

 private:
  struct Server;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Server>> servers_;
};

// The process-wide table; entries are never removed.
ServerTable& DefaultServerTable();

}  // namespace tavelund::preview
