/*
 * Makes what updater tests feed in: an Ed25519 key pair, a manifest signed with it, and
 * gzip-compressed tar archives built in memory. PerUserArchive sends a list of entries through
 * TarBytes and Gzip. StoreTrusting and SignedManifest share one key id, so a test must give both
 * the same key for the signature to verify. Entry names and types are written without checks,
 * which is how a test gets hostile archives.
 */
#include "update/testing/release_fixture.h"

#include <sodium.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "core/base64.h"
#include "core/time.h"

namespace tavelund::update::testing {

// The seed is one byte repeated, so the same byte gives the same key pair in every run and another
// byte gives a foreign key.
TestSigningKey::TestSigningKey(unsigned char seed_byte) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  unsigned char seed[crypto_sign_SEEDBYTES];
  std::memset(seed, seed_byte, sizeof seed);
  public_key_.resize(crypto_sign_PUBLICKEYBYTES);
  secret_key_.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(public_key_.data()),
                           reinterpret_cast<unsigned char*>(secret_key_.data()), seed);
}

std::string TestSigningKey::PublicKeyBase64() const { return core::Base64Encode(public_key_); }

// Returns the raw signature bytes; Sign adds the Base64 form that a manifest carries.
std::string TestSigningKey::SignBytes(std::string_view message) const {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(secret_key_.data()));
  return signature;
}

// Writes only Signature. KeyID must already be set, and a signed field changed later needs another
// call.
void TestSigningKey::Sign(Manifest& manifest) const {
  manifest.Signature = core::Base64Encode(SignBytes(manifest.CanonicalSigningBytes()));
}

std::shared_ptr<KeyStore> StoreTrusting(const TestSigningKey& key) {
  auto store = std::make_shared<KeyStore>();
  (void)store->RegisterKey("p1-2026", key.public_key());
  return store;
}

Manifest SignedManifest(const TestSigningKey& key, std::string_view installer,
                        std::string package_url) {
  // Size and digest both come from `installer`, which may be any bytes; serving different ones
  // gives a mismatch.
  Manifest m{.SchemaVersion = "1",
             .Version = "0.1.97",
             .MinSecureVersion = "0.1.0",
             .Channel = "buildtest",
             .Platform = "linux/amd64",
             .SHA256 = CalculateSHA256(installer),
             .KeyID = "p1-2026",
             .PublishedAt = core::FormatRFC3339UTC(std::chrono::system_clock::now()),
             .PackageURL = std::move(package_url),
             .Size = static_cast<std::int64_t>(installer.size()),
             .ReleaseNotes = "시험용"};
  key.Sign(m);
  return m;
}

namespace {

// Octal digits filling all but the field's last byte, which stays NUL.
void PutOctal(char* field, std::size_t size, std::uint64_t value) {
  // Works from the lowest digit backwards: 0644 in an 8-byte field becomes "0000644" and the NUL.
  // Digits that do not fit are dropped.
  for (std::size_t i = size - 1; i-- > 0;) {
    field[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
}

std::string Header(std::string_view name, char type, std::uint64_t size, std::uint32_t mode,
                   std::string_view link) {
  std::string h(512, '\0');
  // Longer names are cut to 100 bytes here; Append puts the full name in a record before this
  // header.
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
  PutOctal(h.data() + 100, 8, mode);
  PutOctal(h.data() + 108, 8, 0);
  PutOctal(h.data() + 116, 8, 0);
  PutOctal(h.data() + 124, 12, size);
  PutOctal(h.data() + 136, 12, 0);
  h[156] = type;
  std::memcpy(h.data() + 157, link.data(), std::min<std::size_t>(link.size(), 100));
  std::memcpy(h.data() + 257, "ustar  ", 8);  // GNU, as scripts/package writes
  // The field must hold spaces while the sum is taken, so this comes after all other fields are
  // filled.
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  // Six digits always suffice, as 512 bytes of 255 add up to 130560, or 377000 in octal. The NUL
  // lands in the seventh byte and the eighth stays a space.
  std::snprintf(h.data() + 148, 8, "%06o", sum);
  return h;
}

void Append(std::string& out, std::string_view name, char type, std::string_view content,
            std::uint32_t mode, std::string_view link) {
  // Exactly 100 bytes still fit the header. The recursion goes one level deep, since the record's
  // own name is short.
  if (name.size() > 100) {
    const std::string long_name = std::string(name) + '\0';
    Append(out, "././@LongLink", 'L', long_name, 0644, {});
  }
  out += Header(name, type, content.size(), mode, link);
  out += content;
  // The outer remainder stops a full block from gaining another: 17 bytes get 495 of padding, 512
  // get none.
  out.append((512 - content.size() % 512) % 512, '\0');
}

}  // namespace

std::string TarBytes(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const TarEntry& e : entries) {
    // Content is written for type '0' alone, so links and folders always declare size 0.
    Append(out, e.name, e.type, e.type == '0' ? std::string_view(e.content) : "", e.mode, e.link);
  }
  // Two zero blocks mark the end of a tar stream.
  out.append(1024, '\0');
  return out;
}

std::string Gzip(std::string_view bytes) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single deflate call with Z_FINISH complete the stream.
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The "share" folders have no entries of their own, so unpacking must create them as parents. A
// different `reported_version` gives a program whose answer disagrees with its folder name.
std::string PerUserArchive(std::string_view version, std::string_view reported_version) {
  const std::string top = "tavelund-editor-" + std::string(version) + "-linux-amd64";
  const std::string answer(reported_version.empty() ? version : reported_version);
  return Gzip(TarBytes({
      {.name = top + "/", .type = '5', .mode = 0755},
      {.name = top + "/install.sh", .content = "#!/bin/sh\nexit 0\n", .mode = 0755},
      {.name = top + "/lib/", .type = '5', .mode = 0755},
      {.name = top + "/lib/tavelund-editor",
       .content = "#!/bin/sh\necho " + answer + "\n",
       .mode = 0755},
      {.name = top + "/lib/tavelund-editor-window", .content = "#!/bin/sh\nexit 0\n", .mode = 0755},
      {.name = top + "/share/applications/tavelund-editor.desktop",
       .content = "[Desktop Entry]\nExec=@EXEC@\n"},
  }));
}

}  // namespace tavelund::update::testing
