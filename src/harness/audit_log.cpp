/*
 * Appends security events as JSON lines to log files in the audit folder. RecordAuditEvent asks
 * the policy first, then takes the process-wide mutex, finds the folder, checks the slug, masks
 * the detail and hands one finished line to AppendLine. Two locks work together: the mutex orders
 * the threads of this process, and the file lock orders separate processes.
 */
#include "harness/audit_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "core/file_lock.h"
#include "core/paths.h"
#include "core/time.h"
#include "harness/log_file.h"
#include "harness/mask_secret.h"
#include "harness/policy.h"

namespace tavelund::harness {

namespace {

// A function-local static is built on first use, and the language makes that thread-safe.
std::mutex& AuditMutex() {
  static std::mutex mutex;
  return mutex;
}

// Takes the error number as an argument because later calls may change errno.
core::Error SystemError(std::string_view op, const std::filesystem::path& path, int err) {
  return core::Error::New(std::string(op) + " " + path.string() + ": " + std::strerror(err));
}

// Appends `line` with one write call; a short write is reported, never retried, so a line is
// either whole or visibly broken.
core::Error AppendLine(const std::filesystem::path& path, std::string_view line) {
  // O_APPEND places each write at the current end of the file, even after another process has made
  // it longer. O_CLOEXEC keeps the descriptor out of programs this process starts.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return SystemError("open", path, errno);
  // Other editor processes append to the same log; the lock keeps their lines whole.
  if (core::Error err = core::LockWithin(fd, path, std::chrono::seconds(10))) {
    ::close(fd);
    return err;
  }
  ssize_t written;
  // A write interrupted before any byte went out returns -1 with EINTR, so repeating it cannot
  // duplicate text.
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  const int write_errno = errno;
  core::Error err;
  if (written < 0) {
    err = SystemError("write", path, write_errno);
  } else if (static_cast<std::size_t>(written) != line.size()) {
    err = core::Error::New("write " + path.string() + ": short write");
  }
  // A close failure is reported only when the write succeeded, so it never hides the earlier
  // error.
  if (::close(fd) != 0 && !err) err = SystemError("close", path, errno);
  return err;
}

}  // namespace

core::Result<std::filesystem::path> GetAuditLogDir() {
  const std::filesystem::path base = core::LocalAppDataDir();
  // With an empty base the path below would be relative and land in the current working directory.
  if (base.empty()) return core::Error::New("no local application-data folder is known");
  std::filesystem::path dir = base / "TavelundEditor" / "audit";
  if (core::Error err = MakeLogFolder(dir)) return err;
  return dir;
}

core::Error RecordAuditEvent(std::string_view slug, std::string_view event_type,
                             std::string_view detail, bool allowed, std::string_view actor) {
  if (!ReadPolicy([](const PolicyConfig& policy) { return policy.EnableAuditLog; })) return {};

  std::lock_guard lock(AuditMutex());
  core::Result<std::filesystem::path> dir = GetAuditLogDir();
  if (!dir) return core::Errorf("감사 로그 디렉터리 접근 실패: {}", dir.error());

  // A NUL would silently cut the file name short and send the line to another log.
  core::Result<std::string> file_name = LogFileName(slug, kGlobalAuditLog);
  if (!file_name) return file_name.error();
  const std::string name = LogName(slug, kGlobalAuditLog);
  const AuditEvent event{
      .Timestamp = core::FormatRFC3339(std::chrono::system_clock::now()),
      .Slug = name,
      .EventType = std::string(event_type),
      .Detail = MaskFindingsWithNotes(detail),
      .Allowed = allowed,
      .Actor = std::string(actor),
  };
  std::string line = json::Write(event);
  // JSON escapes line feeds inside strings, so this one alone ends the record.
  line.push_back('\n');
  return AppendLine(*dir / *file_name, line);
}

}  // namespace tavelund::harness
