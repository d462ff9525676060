#include "workspace/copyright/provenance_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/strings.h"
#include "harness/errors.h"
#include "harness/safe_path_fs.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/manifest.h"
#include "workspace/copyright/provenance.h"

namespace tavelund::workspace::copyright {

namespace {

constexpr std::string_view kLockFile = ".oskaro/provenance.json.lock";
// Writing the file takes milliseconds; a holder that keeps it longer is stuck or hostile.
constexpr std::chrono::seconds kLockWait{10};
// Each field is a line or two of text; more is no record a teacher typed.
constexpr std::size_t kMaxFieldBytes = 2000;
// A list of records a teacher keeps is far smaller; a bigger file is not one to rewrite.
constexpr std::size_t kMaxProvenanceFileBytes = 16u << 20;

constexpr std::array<std::string_view, 22> kPlaceholders = {
    "todo", "tbd",  "unknown", "none",  "n/a", "na",   "-",    "--",  "?",    "??",   "x",
    "xxx",  "null", "license", "licence", "없음", "모름", "미정", "미상", "확인 필요", "라이선스", "tbc"};

std::string Trimmed(std::string_view text) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The record's path must be a regular file of the project, spelt exactly as the manifest names
// it, outside the folders the checker never looks into.
core::Error CheckFileOfProject(const harness::RootedFolder& folder, const std::string& file) {
  if (file.empty() || file.find('\0') != std::string::npos) return ErrProvenanceFileUnknown;
  auto located = folder.Locate(file);
  if (!located || located->IsRoot() || located->relative != file) return ErrProvenanceFileUnknown;
  std::string_view rest = located->relative;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) break;
    if (IsSkippedFolder(rest.substr(0, slash))) return ErrProvenanceFileUnknown;
    rest.remove_prefix(slash + 1);
  }
  auto fd = folder.OpenAt(*located, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (!fd || ::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode)) return ErrProvenanceFileUnknown;
  return {};
}

core::Result<core::UniqueFd> LockProvenance(const harness::RootedFolder& folder) {
  const harness::RootedPath path = TRY(folder.Locate(kLockFile));
  core::UniqueFd fd = TRY(folder.OpenAt(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  std::chrono::milliseconds nap(1);
  // Polling, since a blocked flock cannot be given a deadline.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return core::PathError("lock", path.absolute, errno);
    if (std::chrono::steady_clock::now() >= deadline) return ErrProvenanceBusy;
    std::this_thread::sleep_for(nap);
    nap = std::min(nap * 2, std::chrono::milliseconds(50));
  }
  return fd;
}

// The records already in the file; none when there is no file yet.
core::Result<std::vector<ProvenanceRecord>> ReadRecords(const harness::RootedFolder& folder) {
  const harness::RootedPath path = TRY(folder.Locate(kProvenanceFile));
  struct stat info {};
  auto fd = folder.OpenAt(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!fd) {
    // Only a file that is not there counts as empty; anything else must not be overwritten.
    if (core::Is(fd.error(), harness::ErrOutsideRoot)) return ErrProvenanceFileDamaged;
    if (::fstatat(AT_FDCWD, path.absolute.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
      return std::vector<ProvenanceRecord>{};
    }
    return ErrProvenanceFileDamaged;
  }
  if (::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode)) return ErrProvenanceFileDamaged;
  const std::string text = TRY(core::ReadUpTo(fd->get(), kMaxProvenanceFileBytes, path.absolute));
  if (text.size() > kMaxProvenanceFileBytes) return ErrProvenanceFileDamaged;
  std::vector<ProvenanceRecord> records;
  if (Trimmed(text).empty()) return records;
  if (json::Read(text, records)) return ErrProvenanceFileDamaged;
  return records;
}

}  // namespace

bool IsPlaceholderLicence(std::string_view licence) {
  const std::string lowered = AsciiLower(Trimmed(licence));
  if (lowered.empty()) return true;
  return std::find(kPlaceholders.begin(), kPlaceholders.end(), lowered) != kPlaceholders.end();
}

core::Result<ProvenanceRecord> SaveProvenanceRecord(const std::string& root, ProvenanceRecord record,
                                                    core::SystemTime now) {
  for (std::string* field : {&record.FilePath, &record.Source, &record.Author, &record.License,
                             &record.Attribution, &record.Notes}) {
    *field = Trimmed(*field);
    if (field->size() > kMaxFieldBytes) field->resize(kMaxFieldBytes);
  }
  if (IsPlaceholderLicence(record.License)) return ErrProvenanceLicenceMissing;
  if (record.Source.empty()) return ErrProvenanceSourceMissing;

  const harness::RootedFolder folder = TRY(harness::RootedFolder::Open(root));
  TRY(CheckFileOfProject(folder, record.FilePath));
  const harness::RootedPath metadata = TRY(folder.Locate(".oskaro"));
  TRY(folder.MakeDirs(metadata));
  const core::UniqueFd lock = TRY(LockProvenance(folder));

  std::vector<ProvenanceRecord> records = TRY(ReadRecords(folder));
  record.UpdatedAt = core::FormatRFC3339(now);
  // A record for the same file is replaced where it stands, so the file's order stays the
  // teacher's; duplicates left by hand are folded into the one kept.
  bool placed = false;
  std::vector<ProvenanceRecord> kept;
  kept.reserve(records.size() + 1);
  for (ProvenanceRecord& existing : records) {
    if (existing.FilePath != record.FilePath) {
      kept.push_back(std::move(existing));
    } else if (!placed) {
      kept.push_back(record);
      placed = true;
    }
  }
  if (!placed) kept.push_back(record);
  const harness::RootedPath target = TRY(folder.Locate(kProvenanceFile));
  TRY(folder.ReplaceFile(target, json::Write(kept, json::Style::kIndented), 0644));
  return record;
}

}  // namespace tavelund::workspace::copyright
