// Test helper: one editor process writing one of the per-user files that editor processes share.
// Usage: shared_file_worker KIND PLACE WORKER COUNT
//   waits until standard input closes (the start signal for all workers together), then writes
//   COUNT entries named "w<WORKER>-<i>" in order:
//     profiles FILE  saves the profile of "w<WORKER>-<i>@school.kr"
//     usage ROOT     records a usage of the file "w<WORKER>-<i>" in the project ROOT
//     chat DIR       appends a chat message "w<WORKER>-<i>" (with a long tail) to conversation "shared"
//     audit -        records an audit event "w<WORKER>-<i>" in the log "shared"
// Any failure is printed and ends it with status 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "agents/session_manager.h"
#include "auth/shared_profiles.h"
#include "harness/audit_log.h"
#include "workspace/copyright/usage_history.h"

namespace {

namespace core = tavelund::core;

core::Error WriteOne(std::string_view kind, const std::string& place, const std::string& name) {
  if (kind == "profiles") {
    tavelund::auth::SharedProfileStore store(place);
    return store.Save({.IsLoggedIn = true, .Email = name + "@school.kr", .Name = name});
  }
  if (kind == "usage") {
    return tavelund::workspace::copyright::RecordUsage(place, name, "check", "", "");
  }
  if (kind == "chat") {
    tavelund::agents::SessionManager sessions(place);
    // Long enough that a line may take several writes.
    return sessions.AppendMessage(
        "shared", {.ID = name, .Slug = "shared", .Sender = "agent", .Content = name + " " + std::string(20000, 'x')});
  }
  if (kind == "audit") return tavelund::harness::RecordAuditEvent("shared", "test", name, true, "user");
  return core::Error::New(fmt::format("unknown kind {}", kind));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fmt::print(stderr, "usage: shared_file_worker KIND PLACE WORKER COUNT\n");
    return 2;
  }
  char ignored;
  while (::read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  const int count = std::atoi(argv[4]);
  for (int i = 0; i < count; ++i) {
    const std::string name = fmt::format("w{}-{}", argv[3], i);
    if (core::Error err = WriteOne(argv[1], argv[2], name)) {
      fmt::print(stderr, "{}: {}\n", name, err.message());
      return 1;
    }
  }
  return 0;
}
