#include "deploy/zip_writer.h"

#include <libdeflate.h>

#include <limits>
#include <memory>

#include "core/utf8.h"

namespace tavelund::deploy {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDataDescriptor = 0x08074b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
constexpr std::uint16_t kVersion20 = 20;  // what Deflate and data descriptors need
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
// Fixed, so an unchanged build packs to the same bytes; 6 is libdeflate's balanced default.
constexpr int kDeflateLevel = 6;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Whether readers that assume a legacy code page would show `name` wrongly: control bytes, "~"
// and "\" (which East Asian code pages redraw) and anything beyond ASCII.
bool NeedsUtf8Flag(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7d || c == 0x5c) return true;
  }
  return false;
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

core::Error ZipWriter::Add(std::string_view name, std::string_view content) {
  if (closed_) return core::Error::New("zip: write to closed archive");
  if (name.size() > 0xffff) return core::Error::New("zip: name too long");
  if (entries_ + 1 >= 0xffff || content.size() > kMax32 || out_.size() > kMax32) {
    return ErrZipTooLarge;
  }

  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kDeflateLevel));
  if (!compressor) return core::Error::New("zip: cannot allocate the compressor");
  CentralEntry entry;
  entry.name = name;
  entry.flags = kFlagDataDescriptor;
  if (NeedsUtf8Flag(name) && core::IsValidUtf8(name)) entry.flags |= kFlagUtf8;
  entry.crc = libdeflate_crc32(0, content.data(), content.size());
  entry.size = static_cast<std::uint32_t>(content.size());
  entry.offset = static_cast<std::uint32_t>(out_.size());

  // Local header: sizes and CRC are zero here and follow the data in the descriptor.
  const std::size_t start = out_.size();
  Put32(out_, kLocalHeader);
  Put16(out_, kVersion20);
  Put16(out_, entry.flags);
  Put16(out_, kMethodDeflate);
  Put16(out_, 0);  // time
  Put16(out_, 0);  // date
  Put32(out_, 0);
  Put32(out_, 0);
  Put32(out_, 0);
  Put16(out_, static_cast<std::uint16_t>(name.size()));
  Put16(out_, 0);  // extra
  out_.append(name);
  // Compressed straight into the archive, so an entry never exists twice in memory.
  const std::size_t data_at = out_.size();
  out_.resize(data_at + libdeflate_deflate_compress_bound(compressor.get(), content.size()));
  const std::size_t compressed_size = libdeflate_deflate_compress(
      compressor.get(), content.data(), content.size(), out_.data() + data_at, out_.size() - data_at);
  if (compressed_size == 0 || data_at + compressed_size + 16 > kMax32) {
    out_.resize(start);
    return compressed_size == 0 ? core::Error::New("zip: compression failed") : ErrZipTooLarge;
  }
  out_.resize(data_at + compressed_size);
  entry.compressed_size = static_cast<std::uint32_t>(compressed_size);
  Put32(out_, kDataDescriptor);
  Put32(out_, entry.crc);
  Put32(out_, entry.compressed_size);
  Put32(out_, entry.size);

  Put32(central_, kCentralHeader);
  Put16(central_, kVersion20);  // made by: MS-DOS, so no host attributes are implied
  Put16(central_, kVersion20);
  Put16(central_, entry.flags);
  Put16(central_, kMethodDeflate);
  Put16(central_, 0);
  Put16(central_, 0);
  Put32(central_, entry.crc);
  Put32(central_, entry.compressed_size);
  Put32(central_, entry.size);
  Put16(central_, static_cast<std::uint16_t>(name.size()));
  Put16(central_, 0);  // extra
  Put16(central_, 0);  // comment
  Put16(central_, 0);  // disk
  Put16(central_, 0);  // internal attributes
  Put32(central_, 0);  // external attributes
  Put32(central_, entry.offset);
  central_.append(name);
  ++entries_;
  return {};
}

core::Result<std::string> ZipWriter::Finish() {
  if (closed_) return core::Error::New("zip: write to closed archive");
  closed_ = true;
  const std::uint64_t central_offset = out_.size();
  if (central_offset + central_.size() + 22 > kMax32) return ErrZipTooLarge;
  out_.append(central_);
  Put32(out_, kEndOfCentral);
  Put16(out_, 0);
  Put16(out_, 0);
  Put16(out_, static_cast<std::uint16_t>(entries_));
  Put16(out_, static_cast<std::uint16_t>(entries_));
  Put32(out_, static_cast<std::uint32_t>(central_.size()));
  Put32(out_, static_cast<std::uint32_t>(central_offset));
  Put16(out_, 0);  // comment
  central_.clear();
  return std::move(out_);
}

}  // namespace tavelund::deploy
