// tavelund-sign-manifest: fills a release manifest's sha256, size, publishedAt and keyId from the
// installer and signs its canonical bytes with an Ed25519 private key (a PEM file as
// `openssl genpkey -algorithm ed25519` writes it, kept outside the repository, readable by its
// owner only). The signed manifest goes to standard output.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "core/base64.h"
#include "core/files.h"
#include "core/json_value.h"
#include "core/time.h"
#include "update/manifest.h"
#include "update/signature.h"
#include "update/staged_file.h"

namespace {

using namespace tavelund;

constexpr std::string_view kUsage =
    R"(usage: tavelund-sign-manifest --key KEY.pem --installer FILE --manifest IN.json
                              [--key-id ID] [--package-url URL] [--published-at RFC3339]
Fills sha256, size, publishedAt (now, UTC, unless given) and keyId (default: the manifest's, else
p1-2026) and signs the manifest; writes it to standard output. KEY.pem must be a regular file
readable by its owner only.
)";

// Gives exit status 1, so that main can return the call itself; mistakes in the arguments exit
// with 2.
int Fail(std::string_view message) {
  std::cerr << "tavelund-sign-manifest: " << message << "\n";
  return 1;
}

// The 32-byte seed of the private key in `path`; refuses a key file others may read.
core::Result<std::string> ReadPrivateSeed(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a link. The checks below ask
  // the open descriptor, not the path, so they judge the very file that is read afterwards.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return core::PathError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return core::PathError("stat", path, errno);
  if (!S_ISREG(info.st_mode)) return core::Error::New(path + " is not a regular file");
  if (info.st_uid != ::geteuid()) return core::Error::New(path + " belongs to another user");
  // Any permission bit for group or others refuses the key: 0600 & 077 is 0 and passes, 0640 & 077
  // is 040 and does not.
  if ((info.st_mode & 077) != 0) {
    return core::Error::New(
        path + " is readable by others: chmod 600 it (and keep it outside the repository)");
  }
  std::string pem = TRY(core::ReadUpTo(fd.get(), 16384, path));
  // The BIO reads pem's own memory without copying it, so pem may be wiped only after the key is
  // parsed. A failed BIO leaves key null, which the check below reports together with text that is
  // no key.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  sodium_memzero(pem.data(), pem.size());
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    return core::Error::New(path + " holds no Ed25519 private key");
  }
  // For Ed25519 the raw private key is the 32-byte seed, the form crypto_sign_seed_keypair
  // expects. length goes in as the room available and comes back as the bytes written.
  std::string seed(32, '\0');
  std::size_t length = seed.size();
  const bool ok = EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char*>(seed.data()),
                                               &length) == 1 &&
                  length == 32;
  // Freed before ok is looked at, so both ways out release it.
  EVP_PKEY_free(key);
  if (!ok) return core::Error::New("cannot read the private key's bytes");
  // The caller has to wipe the returned seed.
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  // Keyed without the dashes: "--key k.pem" is stored as flags["key"] = "k.pem". The argument
  // after a flag is always taken as its value, and a repeated flag keeps the last one.
  std::map<std::string, std::string> flags;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (!flag.starts_with("--") || i + 1 >= argc) {
      std::cerr << kUsage;
      return 2;
    }
    flags[flag.substr(2)] = argv[++i];
  }
  for (const char* needed : {"key", "installer", "manifest"}) {
    if (!flags.contains(needed)) {
      std::cerr << kUsage;
      return 2;
    }
  }
  // Has to come before the signing calls below. A repeated initialisation returns 1, so only a
  // negative result is a failure.
  if (sodium_init() < 0) return Fail("libsodium could not be initialised");

  core::Result<std::string> text = core::ReadWholeFile(flags["manifest"]);
  if (!text) return Fail(text.error().message());
  core::Result<update::Manifest> manifest = update::ParseManifest(*text);
  if (!manifest) return Fail("manifest: " + manifest.error().message());
  if (!update::ValidSemVer(manifest->Version))
    return Fail("manifest version must be MAJOR.MINOR.PATCH");

  core::Result<std::string> digest = update::HashStagedFile(flags["installer"]);
  if (!digest) return Fail(digest.error().message());
  struct stat installer {};
  if (::stat(flags["installer"].c_str(), &installer) != 0) return Fail("cannot stat the installer");
  // The fields have to be filled before CanonicalSigningBytes is called; changing one that those
  // bytes cover afterwards would make the signature wrong.
  manifest->SHA256 = *digest;
  manifest->Size = installer.st_size;
  manifest->PublishedAt = flags.contains("published-at")
                              ? flags["published-at"]
                              : core::FormatRFC3339UTC(std::chrono::system_clock::now());
  // The time is signed as text, so a malformed --published-at has to be caught here.
  if (!core::ParseRFC3339(manifest->PublishedAt)) return Fail("--published-at is not RFC 3339");
  if (flags.contains("key-id")) manifest->KeyID = flags["key-id"];
  // Runs after the flag is applied, so an empty --key-id also ends at the default.
  if (manifest->KeyID.empty()) manifest->KeyID = update::kDefaultKeyID;
  if (flags.contains("package-url")) manifest->PackageURL = flags["package-url"];

  // Read last, so the seed enters memory only once the other inputs have been accepted.
  core::Result<std::string> seed = ReadPrivateSeed(flags["key"]);
  if (!seed) return Fail(seed.error().message());
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(public_key, secret_key,
                           reinterpret_cast<const unsigned char*>(seed->data()));
  // The secret key now holds all that signing needs, so the seed is wiped at once.
  sodium_memzero(seed->data(), seed->size());
  const std::string canonical = manifest->CanonicalSigningBytes();
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(canonical.data()),
                       canonical.size(), secret_key);
  // Wiped before the check below, so that its early return cannot leave the key on the stack.
  sodium_memzero(secret_key, sizeof secret_key);
  manifest->Signature =
      core::Base64Encode({reinterpret_cast<const char*>(signature), sizeof signature});

  const std::string public_text =
      core::Base64Encode({reinterpret_cast<const char*>(public_key), sizeof public_key});
  // Checks the result with the public half derived from the same seed, so a signature that does
  // not verify is never written out.
  if (!update::VerifyEd25519({reinterpret_cast<const char*>(public_key), sizeof public_key},
                             canonical,
                             {reinterpret_cast<const char*>(signature), sizeof signature})) {
    return Fail("the signature does not verify");
  }
  // Only the manifest goes to standard output, so it can be redirected to a file; the note about
  // the key goes to standard error.
  std::cout << json::Write(*manifest, json::Style::kIndented) << "\n";
  std::cerr << "signed with the key whose public half is " << public_text << " (keyId "
            << manifest->KeyID << ")\n";
  return 0;
}
