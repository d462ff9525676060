/*
 * Turns a gzip stream into folders and regular files beneath an open folder descriptor, without
 * holding the whole archive in memory. ExtractTarGz hashes each compressed piece, inflates it and
 * passes the output to TarWriter::Feed, which keeps its place between calls, so a header, body or
 * padding may be split anywhere. Each header sets how many data and padding bytes follow and
 * whether the data goes to a file, into a name record or nowhere. A name record changes the name
 * of the next header parsed. Finish must come after the last piece, since only then can a
 * half-read entry be told from a pause.
 */
#include "update/tar_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "core/beneath.h"
#include "core/files.h"
#include "core/strings.h"
#include "core/unique_fd.h"
#include "update/signature.h"

namespace tavelund::update {

namespace {

using core::Errorf;
using core::Quote;

constexpr std::size_t kBlock = 512;

// Reads optional spaces, octal digits, then only spaces or NULs: "0000644" plus a NUL gives 420.
// `ok` is cleared on bad input but never set, so the caller must start it as true. A size in tar's
// binary form fails here, as its first byte is no octal digit.
std::uint64_t ParseOctal(const char* field, std::size_t size, bool& ok) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < size && field[i] == ' ') ++i;
  bool any = false;
  for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Tested before multiplying: a larger value would lose its top bits. Adding the digit cannot
    // overflow, because the product's low three bits are zero.
    if (value > (UINT64_MAX >> 3)) {
      ok = false;
      return 0;
    }
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < size; ++i) {
    if (field[i] != ' ' && field[i] != '\0') ok = false;
  }
  // A blank field is an error, not zero.
  if (!any) ok = false;
  return value;
}

// A tar text field that fills its whole width has no closing NUL, hence the bounded length.
std::string FieldText(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

bool ChecksumMatches(const unsigned char* header) {
  bool ok = true;
  const std::uint64_t stored = ParseOctal(reinterpret_cast<const char*>(header) + 148, 8, ok);
  if (!ok) return false;
  std::uint64_t sum = 0;
  // The checksum field counts as eight spaces, since its own value was not known when the sum was
  // made. Bytes are summed unsigned, so a name with bytes above 127 still matches.
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum == stored;
}

// The entry's name made relative and plain ("./a//b/" becomes "a/b"); empty when it is absolute,
// climbs with "..", or holds nothing but "." parts.
std::string CleanName(std::string_view name, bool& refused) {
  // The verdict is in `refused`, not in the returned text: "a/../b" comes back unchanged with the
  // flag set, so the flag must be tested before the name is used.
  refused = name.starts_with('/');
  std::string out;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") refused = true;
    if (!out.empty()) out += '/';
    out += part;
  }
  if (out.empty()) refused = true;
  return out;
}

// The "path" record of a pax extended header, if any.
std::optional<std::string> PaxPath(std::string_view records) {
  // Each record is "LENGTH key=value" and a newline, with LENGTH covering the whole record, its
  // own digits included. For "12 path=a/b" the space is at 2, so the text starts at 3 and runs 12
  // - 2 - 2 = 8 bytes.
  while (!records.empty()) {
    const std::size_t space = records.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::size_t length = 0;
    for (char c : records.substr(0, space)) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + static_cast<std::size_t>(c - '0');
      // Stopping as soon as the length passes the input also keeps a long run of digits from
      // overflowing.
      if (length > records.size()) return std::nullopt;
    }
    // A length that does not reach past the space would make the subtraction below wrap, and a
    // zero length would never advance the loop.
    if (length <= space + 1 || length > records.size()) return std::nullopt;
    std::string_view record = records.substr(space + 1, length - space - 2);  // without "\n"
    if (record.starts_with("path=")) return std::string(record.substr(5));
    records.remove_prefix(length);
  }
  return std::nullopt;
}

// A tar stream fed in arbitrary pieces.
class TarWriter {
 public:
  // Borrows all three arguments: the descriptor stays the caller's to close, and `limits` and
  // `result` must outlive the writer.
  TarWriter(int dest_fd, const TarLimits& limits, TarResult& result)
      : dest_fd_(dest_fd), limits_(limits), result_(result) {}

  // The order of the tests is the order of the bytes in an entry: data, then padding, then the
  // next header. Whatever follows the end marker is dropped.
  core::Error Feed(std::string_view bytes) {
    while (!bytes.empty() && !ended_) {
      if (data_left_ > 0) {
        const std::size_t take = std::min<std::uint64_t>(data_left_, bytes.size());
        TRY(Data(bytes.substr(0, take)));
        bytes.remove_prefix(take);
        data_left_ -= take;
        if (data_left_ == 0) TRY(EndData());
        continue;
      }
      if (padding_left_ > 0) {
        const std::size_t take = std::min<std::size_t>(padding_left_, bytes.size());
        bytes.remove_prefix(take);
        padding_left_ -= take;
        continue;
      }
      const std::size_t take = std::min(kBlock - header_.size(), bytes.size());
      header_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (header_.size() == kBlock) {
        TRY(Header());
        header_.clear();
      }
    }
    return {};
  }

  // A missing end marker is tolerated when the stream stops exactly between entries and at least
  // one entry was seen.
  core::Error Finish() const {
    if (!ended_ && (data_left_ > 0 || !header_.empty() || padding_left_ > 0)) {
      return core::Error::New("archive ends in the middle of an entry");
    }
    if (!ended_ && result_.entries == 0) return core::Error::New("archive holds no entries");
    return {};
  }

 private:
  enum class Kind { kFile, kLongName, kPax, kSkip };

  core::Error Header() {
    const auto* h = reinterpret_cast<const unsigned char*>(header_.data());
    if (std::all_of(h, h + kBlock, [](unsigned char c) { return c == 0; })) {
      ended_ = true;  // the end marker
      return {};
    }
    if (!ChecksumMatches(h)) return core::Error::New("archive header checksum mismatch");
    // Name records count too, so a file with a long name uses up two entries.
    if (++result_.entries > limits_.max_entries)
      return core::Error::New("archive has too many entries");
    const char* c = header_.data();
    bool ok = true;
    const std::uint64_t size = ParseOctal(c + 124, 12, ok);
    if (!ok) return core::Error::New("archive entry size unreadable");
    // An unreadable mode has its own flag because it is no reason to fail: the file just gets
    // 0644.
    bool mode_ok = true;
    const std::uint64_t mode = ParseOctal(c + 100, 8, mode_ok);
    std::string name = FieldText(c, 100);
    // The NUL is part of the comparison. GNU headers have a space there and use the bytes at 345
    // for other things, so joining them as a prefix would spoil the name.
    const bool posix = std::memcmp(c + 257, "ustar\0", 6) == 0;
    if (posix && c[345] != '\0') name = FieldText(c + 345, 155) + "/" + name;
    // Taken and cleared in one step, so the name applies to a single header. It replaces the
    // prefix and name fields together.
    if (next_name_) name = *std::exchange(next_name_, std::nullopt);

    const char type = c[156];
    data_left_ = size;
    // A 700-byte body fills one block and 188 bytes of the next, leaving 512 - 188 = 324 bytes to
    // skip.
    padding_left_ = size % kBlock == 0 ? 0 : kBlock - size % kBlock;
    if (type == 'L' || type == 'x') {
      // Name records are collected in memory, so their size is capped before any of it is read.
      if (size > 65536) return core::Error::New("archive name record too long");
      kind_ = type == 'L' ? Kind::kLongName : Kind::kPax;
      record_.clear();
    } else if (type == 'g') {
      kind_ = Kind::kSkip;  // global pax settings: nothing we use
    } else if (type == '5') {
      TRY(MakeFolder(name));
    } else if (type == '0' || type == '\0' || type == '7') {
      TRY(OpenFile(name, mode_ok && (mode & 0111) != 0 ? 0755 : 0644, size));
    } else {
      return Errorf("archive entry {} is a link or special file (type {}), which is refused",
                    Quote(name), Quote(std::string_view(&type, 1)));
    }
    // Feed calls EndData only after consuming data, so an empty file has to be closed here.
    if (data_left_ == 0) TRY(EndData());
    return {};
  }

  core::Error Data(std::string_view piece) {
    switch (kind_) {
      case Kind::kFile:
        return core::WriteAllTo(file_.get(), piece, file_name_);
      case Kind::kLongName:
      case Kind::kPax:
        record_.append(piece);
        return {};
      case Kind::kSkip:
        return {};
    }
    return {};
  }

  core::Error EndData() {
    if (kind_ == Kind::kFile) {
      // A delayed write failure may show up only on close, so its result counts.
      if (file_.Close() != 0) return core::PathError("close", file_name_, errno);
    } else if (kind_ == Kind::kLongName) {
      next_name_ = FieldText(record_.data(), record_.size());
    } else if (kind_ == Kind::kPax) {
      if (auto path = PaxPath(record_)) next_name_ = std::move(*path);
    }
    // Folder entries do not set a kind; this reset makes any body they declare get skipped instead
    // of written to the previous file.
    kind_ = Kind::kSkip;
    return {};
  }

  // Duplicates are compared after cleaning, so "a/b" and "./a//b/" collide. Parents made on the
  // way to a file are not recorded, which lets a folder's own entry come after its files.
  core::Result<std::string> Checked(const std::string& raw) {
    bool refused = false;
    std::string name = CleanName(raw, refused);
    if (refused) return Errorf("archive entry {} leads outside the folder", Quote(raw));
    if (!seen_.insert(name).second) return Errorf("archive entry {} appears twice", Quote(raw));
    return name;
  }

  core::Error MakeFolder(const std::string& raw) {
    const std::string name = TRY(Checked(raw));
    const int fd = core::MakeDirsBeneath(dest_fd_, name, 0755);
    if (fd < 0) return core::PathError("mkdir", name, -fd);
    ::close(fd);
    return {};
  }

  core::Error OpenFile(const std::string& raw, mode_t mode, std::uint64_t size) {
    const std::string name = TRY(Checked(raw));
    // The declared size is charged before the file is created, so an archive over the limit fails
    // without writing that entry.
    total_ += size;
    if (total_ > limits_.max_total_bytes) return core::Error::New("archive unpacks too large");
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
      const int dir = core::MakeDirsBeneath(dest_fd_, name.substr(0, slash), 0755);
      if (dir < 0) return core::PathError("mkdir", name.substr(0, slash), -dir);
      ::close(dir);
    }
    // O_EXCL turns a name that already exists on disk into an error, even one `seen_` knows
    // nothing about.
    const int fd =
        core::OpenBeneath(dest_fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0) return core::PathError("open", name, -fd);
    file_.Reset(fd);
    ::fchmod(fd, mode);  // the umask must not take the execute bits away
    file_name_ = name;
    kind_ = Kind::kFile;
    return {};
  }

  int dest_fd_;
  const TarLimits& limits_;
  TarResult& result_;
  std::string header_;
  std::uint64_t data_left_ = 0;
  std::size_t padding_left_ = 0;
  bool ended_ = false;
  Kind kind_ = Kind::kSkip;
  std::string record_;
  std::optional<std::string> next_name_;
  core::UniqueFd file_;
  std::string file_name_;
  std::set<std::string> seen_;
  std::uint64_t total_ = 0;
};

}  // namespace

core::Error ExtractTarGz(int archive_fd, int dest_fd, TarResult& result, const TarLimits& limits) {
  result = {};
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return core::Error::New("gzip: cannot start inflating");
  // Frees the inflate state on every return below, those inside TRY included.
  struct ZEnd {
    z_stream* z;
    ~ZEnd() { inflateEnd(z); }
  } z_end{&z};

  TarWriter tar(dest_fd, limits, result);
  Sha256Stream hash;
  std::vector<unsigned char> in(1 << 16), out(1 << 17);
  bool stream_end = false;
  while (true) {
    const ssize_t n = ::read(archive_fd, in.data(), in.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::Error::New(std::string("read archive: ") + std::strerror(errno));
    if (n == 0) break;
    hash.Update({reinterpret_cast<const char*>(in.data()), static_cast<std::size_t>(n)});
    if (stream_end) continue;  // bytes after the gzip stream count for the digest only
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    // Inflate until this piece is used up and zlib holds no more output for it.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        return core::Error::New(std::string("gzip: ") + (z.msg ? z.msg : "corrupt data"));
      }
      const std::size_t produced = out.size() - z.avail_out;
      TRY(tar.Feed({reinterpret_cast<const char*>(out.data()), produced}));
      if (rc == Z_STREAM_END) stream_end = true;
      // No output and no progress means zlib needs more input, so go back to reading. This happens
      // when the last output filled the buffer exactly.
      if (rc == Z_BUF_ERROR && produced == 0) break;
    } while (!stream_end && (z.avail_in > 0 || z.avail_out == 0));
  }
  // Set even for a truncated stream, but left empty when an earlier step fails.
  result.sha256 = hash.Finish();
  if (!stream_end) return core::Error::New("gzip: archive is cut short");
  return tar.Finish();
}

}  // namespace tavelund::update
