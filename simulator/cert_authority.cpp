/*
 * Makes a short-lived certificate authority and one server certificate under it, entirely in
 * memory. IssueCertificates generates both keys, builds and self-signs the CA, then builds the
 * server certificate with the CA as issuer and signs it with the CA's key. Names, key and
 * extensions go in before X509_sign, because the signature covers them. OpenSSL objects sit in
 * owning pointers, so an early error return frees what was made; the CA key is freed on success
 * too and can sign nothing later.
 */
#include "simulator/cert_authority.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "core/error.h"

namespace tavelund::sim {

namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Name = std::unique_ptr<X509_NAME, Deleter<X509_NAME_free>>;

// Reports the oldest queued OpenSSL error and drops the rest, so a later failure on this thread is
// not blamed on a stale entry.
core::Error OpenSslError(std::string_view step) {
  char text[256] = {};
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  ERR_clear_error();
  return core::Errorf("certificate authority: {}: {}", step, text);
}

Key NewKey() { return Key(EVP_EC_gen("P-256")); }

Name CommonName(std::string_view cn) {
  Name name(X509_NAME_new());
  X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Tavelund platform simulator"),
                             -1, -1, 0);
  // The length is passed because a string_view need not end in a null byte; the -1 given for the
  // literal above makes OpenSSL measure it.
  X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.data()),
                             static_cast<int>(cn.size()), -1, 0);
  return name;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context lets computed values find their input: "hash" reads the subject's public key,
  // "keyid:always" the issuer's key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) return false;
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed whether or not it was added.
  X509_EXTENSION_free(ext);
  return added;
}

// An unsigned certificate for `subject_key`, named as issued by `issuer` (nullptr: self-issued).
Cert NewCertificate(EVP_PKEY* subject_key, const X509_NAME* subject, X509* issuer) {
  Cert cert(X509_new());
  // Versions are encoded from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  serial[0] &= 0x7f;  // a positive serial number
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Starting an hour back lets a client whose clock runs slightly behind accept the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_subject_name(cert.get(), subject);
  // A verifier finds the CA by matching this name with the CA's own subject.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : subject);
  X509_set_pubkey(cert.get(), subject_key);
  return cert;
}

std::string ToPem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // data points into the BIO's own buffer, so the bytes are copied before the BIO is freed on
  // return.
  return std::string(data, static_cast<std::size_t>(size));
}

std::string KeyToPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

core::Result<IssuedCertificates> IssueCertificates(const std::vector<std::string>& dns_names) {
  Key ca_key = NewKey();
  Key server_key = NewKey();
  if (!ca_key || !server_key) return OpenSslError("key generation");

  Name ca_name = CommonName("Tavelund platform simulator CA");
  Cert ca = NewCertificate(ca_key.get(), ca_name.get(), nullptr);
  if (!ca) return OpenSslError("CA certificate");
  X509* ca_raw = ca.get();
  // pathlen:0 allows no further CA below this one. The subject key identifier has to exist before
  // the server certificate is built, since that certificate's authority key identifier is taken
  // from it.
  if (!AddExtension(ca_raw, ca_raw, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !AddExtension(ca_raw, ca_raw, NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(ca_raw, ca_raw, NID_subject_key_identifier, "hash") ||
      X509_sign(ca_raw, ca_key.get(), EVP_sha256()) == 0) {
    return OpenSslError("CA certificate");
  }

  std::string alt_names;
  for (const std::string& name : dns_names) alt_names += "DNS:" + name + ",";
  alt_names += "IP:127.0.0.1";
  Name server_name = CommonName(dns_names.empty() ? "localhost" : dns_names.front());
  Cert server = NewCertificate(server_key.get(), server_name.get(), ca_raw);
  if (!server) return OpenSslError("server certificate");
  X509* raw = server.get();
  if (!AddExtension(raw, ca_raw, NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(raw, ca_raw, NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(raw, ca_raw, NID_ext_key_usage, "serverAuth") ||
      !AddExtension(raw, ca_raw, NID_subject_key_identifier, "hash") ||
      !AddExtension(raw, ca_raw, NID_authority_key_identifier, "keyid:always") ||
      !AddExtension(raw, ca_raw, NID_subject_alt_name, alt_names) ||
      X509_sign(raw, ca_key.get(), EVP_sha256()) == 0) {
    return OpenSslError("server certificate");
  }
  return IssuedCertificates{.ca_certificate_pem = ToPem(ca_raw),
                            .server_certificate_pem = ToPem(raw),
                            .server_key_pem = KeyToPem(server_key.get())};
}

}  // namespace tavelund::sim
